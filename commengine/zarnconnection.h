#pragma once

// One declared connection of the engine. Connections are shared-owned so
// that a slot running on one survives a callback that closes it; once
// closed, a connection reports nothing and touches nothing of the engine.

#include "commengine.h"
#include "zarndeliveryqueue.h"
#include "zarnsocketsupport.h"

#include <memory>
#include <string>

class TZARNEventSink;

class TZARNConnection : public std::enable_shared_from_this<TZARNConnection> {
public:
    TZARNConnection(TZARNEventSink& Sink, const TConnectionInfo& Info);
    virtual ~TZARNConnection() = default;

    TConnectionInfo Info() const;
    int ID() const { return m_info.ConnectionID; }
    TZARNConnectionType Type() const { return m_info.ConnectionType; }
    bool IsOpen() const { return m_open; }

    // Opens the connection unless it is open; false (reported) on failure.
    bool EnsureOpen();
    // Closes without any callback; the connection stays closed for good.
    void Close();

    virtual void ConnectPeer(const std::string& Address) = 0;
    virtual void DisconnectPeer(const std::string& Address, int Port) = 0;
    virtual void LeaveGroup(const std::string& Group);
    virtual void Send(const std::string& Host, int Port, const std::string& Datagram) = 0;
    // One line for the connection, then one indented line per peer or group.
    std::string Dump() const;

protected:
    virtual bool DoOpen() = 0;
    virtual void DoClose() = 0;
    virtual std::string LocalText() const = 0;
    virtual std::string DetailLines() const { return {}; }

    void ReportError(int Code, const std::string& What) const;
    bool Closed() const { return m_closed; }
    // Runs Delivery from the event queue unless the connection is closed first.
    void Post(TZARNDeliveryQueue::TDelivery Delivery);

    TZARNEventSink& m_sink;
    TConnectionInfo m_info;

private:
    TQtPtr<TZARNDeliveryQueue> m_deliveries;
    bool m_open = false;
    bool m_closed = false;
};

std::string ConnectionTypeName(TZARNConnectionType Type);
