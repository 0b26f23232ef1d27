#pragma once

// The datagrams of a bound IPv4 UDP socket, read and written on its
// descriptor: one system call reads every datagram waiting (up to a batch),
// one call sends one, with none of the per-datagram work of a Qt socket.

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TZARNDatagramIO {
public:
    static constexpr int Batch = 4;
    // Above the largest UDP payload, so that no datagram is cut.
    static constexpr std::size_t MaxDatagramSize = 65536;

    explicit TZARNDatagramIO(int Descriptor);
    TZARNDatagramIO(const TZARNDatagramIO&) = delete;
    TZARNDatagramIO& operator=(const TZARNDatagramIO&) = delete;

    // Reads what is waiting into the batch: the number of datagrams read, 0
    // when none was waiting, or minus the system error code. Fewer than Batch
    // means the socket is empty.
    int Receive();
    std::string_view Datagram(int Index) const;
    const sockaddr_in& Sender(int Index) const { return m_senders[Index]; }

    // 0, or the system error code.
    int Send(std::string_view Datagram, const sockaddr_in& To) const;

private:
    int m_descriptor;
    std::unique_ptr<char[]> m_buffers;
    std::array<iovec, Batch> m_pieces {};
    std::array<sockaddr_in, Batch> m_senders {};
    std::array<mmsghdr, Batch> m_headers {};
};

// An IPv4 address and port in the system's form.
sockaddr_in IPv4Endpoint(in_addr Address, int Port);
// Dotted form of an IPv4 address.
std::string IPv4Text(in_addr Address);
