/*
 * Implements the lifecycle every connection shares: it opens on demand, closes for good, and posts
 * deliveries or reports errors only while it is not closed. Subclasses supply DoOpen, DoClose and
 * the local and detail texts for Dump. Close clears the pending deliveries before DoClose, so
 * nothing still queued reaches the client afterwards.
 */
#include "zarnconnection.h"

#include "zarneventsink.h"

TZARNConnection::TZARNConnection(TZARNEventSink& Sink, const TConnectionInfo& Info)
    : m_sink(Sink)
    , m_info(Info)
    , m_deliveries(new TZARNDeliveryQueue)
{
}

TConnectionInfo TZARNConnection::Info() const
{
    TConnectionInfo info = m_info;
    // Active follows the live open state, not the declared info.
    info.Active = m_open;
    return info;
}

bool TZARNConnection::EnsureOpen()
{
    // Once Close has run, m_closed keeps the connection from reopening, so EnsureOpen returns
    // false from then on.
    if (!m_open && !m_closed) {
        // Opening may connect to the declared remote host, which asks for the
        // connection to be open: it counts as open while it opens.
        m_open = true;
        m_open = DoOpen();
    }
    return m_open;
}

void TZARNConnection::Close()
{
    if (m_closed)
        return;
    // Set first so that any ReportError or Post made during DoClose does nothing.
    m_closed = true;
    m_open = false;
    m_deliveries->Clear();
    DoClose();
}

void TZARNConnection::Post(TZARNDeliveryQueue::TDelivery Delivery)
{
    if (!m_closed)
        m_deliveries->Post(std::move(Delivery));
}

void TZARNConnection::LeaveGroup(const std::string& Group)
{
    ReportError(0, "cannot leave group " + Group + ": not a multicast connection");
}

std::string TZARNConnection::Dump() const
{
    // An empty remote host prints as '*'; the lines from DetailLines follow the CRLF-terminated
    // main line.
    std::string remote = m_info.RemoteHost.empty() ? "*" : m_info.RemoteHost;
    return std::to_string(m_info.ConnectionID) + " \"" + m_info.ConnectionName + "\" "
        + ConnectionTypeName(m_info.ConnectionType) + " local " + LocalText() + " remote " + remote
        + ":" + std::to_string(m_info.RemotePort) + (m_open ? " open" : " closed") + "\r\n"
        + DetailLines();
}

void TZARNConnection::ReportError(int Code, const std::string& What) const
{
    if (!m_closed)
        m_sink.Error(Code,
            m_info.ConnectionName + " (" + std::to_string(m_info.ConnectionID) + "): " + What);
}

std::string ConnectionTypeName(TZARNConnectionType Type)
{
    switch (Type) {
    case TZARNConnectionType::Multicast:
        return "Multicast";
    case TZARNConnectionType::TCPClient:
        return "TCPClient";
    case TZARNConnectionType::Unicast:
        return "Unicast";
    case TZARNConnectionType::TCPServer:
        return "TCPServer";
    // Any value other than the four named types prints as None.
    default:
        return "None";
    }
}
