/*
 * Wraps a raw UDP descriptor. The constructor carves one buffer into Batch slots of
 * MaxDatagramSize bytes and points each mmsghdr at its own slot and sender address, so Receive
 * fills every slot with a single recvmmsg call. Datagram and Sender then read slot Index, for
 * indexes below the count Receive returned.
 */
#include "zarndatagramio.h"

#include <arpa/inet.h>

#include <cerrno>

TZARNDatagramIO::TZARNDatagramIO(int Descriptor)
    : m_descriptor(Descriptor)
    , m_buffers(std::make_unique_for_overwrite<char[]>(Batch * MaxDatagramSize))
{
    for (int i = 0; i < Batch; ++i) {
        m_pieces[i].iov_base = m_buffers.get() + i * MaxDatagramSize;
        m_pieces[i].iov_len = MaxDatagramSize;
        m_headers[i].msg_hdr.msg_iov = &m_pieces[i];
        m_headers[i].msg_hdr.msg_iovlen = 1;
        m_headers[i].msg_hdr.msg_name = &m_senders[i];
    }
}

int TZARNDatagramIO::Receive()
{
    // recvmmsg overwrites msg_namelen with each sender's length, so it is reset before every call.
    for (auto& header : m_headers)
        header.msg_hdr.msg_namelen = sizeof(sockaddr_in);
    int count = 0;
    do
        count = recvmmsg(m_descriptor, m_headers.data(), Batch, MSG_DONTWAIT, nullptr);
    while (count < 0 && errno == EINTR);
    if (count >= 0)
        return count;
    // A nonblocking socket with nothing waiting reports EAGAIN or EWOULDBLOCK, which counts as
    // zero datagrams.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
}

std::string_view TZARNDatagramIO::Datagram(int Index) const
{
    return { static_cast<const char*>(m_pieces[Index].iov_base), m_headers[Index].msg_len };
}

int TZARNDatagramIO::Send(std::string_view Datagram, const sockaddr_in& To) const
{
    ssize_t sent = 0;
    do
        sent = sendto(m_descriptor, Datagram.data(), Datagram.size(), 0,
            reinterpret_cast<const sockaddr*>(&To), sizeof To);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errno;
    return static_cast<std::size_t>(sent) == Datagram.size() ? 0 : EMSGSIZE;
}

sockaddr_in IPv4Endpoint(in_addr Address, int Port)
{
    sockaddr_in endpoint {};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr = Address;
    // Port is truncated to 16 bits before conversion to network order, so 65537 becomes port 1.
    endpoint.sin_port = htons(static_cast<in_port_t>(Port));
    return endpoint;
}

std::string IPv4Text(in_addr Address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &Address, text, sizeof text);
    return text;
}
