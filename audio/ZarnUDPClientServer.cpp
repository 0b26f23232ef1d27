/*
 * Implements the open and close cycle for the bindings. Open creates and binds every binding's
 * socket, applies the broadcast flag, starts a listener thread and makes the first binding
 * current. Close stops and joins the listener before closing the sockets. Active means the current
 * binding is non-null, so it turns true only once the sockets are bound and the listener exists.
 * Received datagrams come back through DoDataIn, which records the sender and makes that binding
 * current for later sends.
 */
#include "ZarnUDPClientServer.h"

#include <QtGlobal>

TZarnIPUDPClientServer::~TZarnIPUDPClientServer()
{
    Close();
}

void TZarnIPUDPClientServer::SetBindings(const TZarnSocketHandles& Value)
{
    if (&Value == &m_bindings)
        return;
    // The reopen is needed because Close discards the sockets bound on the old settings.
    const bool wasActive = Active();
    Close();
    m_bindings = Value;
    if (wasActive)
        Open();
}

void TZarnIPUDPClientServer::SendText(std::string_view Data)
{
    SendDatagram(m_remoteHost, m_remotePort, Data);
}

void TZarnIPUDPClientServer::Open()
{
    if (Active())
        return;
    // A binding added here and then not opened is taken away again, so that
    // the next opening uses the DefaultPort of that time.
    const bool implicitBinding = m_bindings.Count() == 0;
    if (implicitBinding)
        m_bindings.Add();
    try {
        for (int i = 0; i < m_bindings.Count(); ++i) {
            m_bindings[i].AllocateHandle();
            m_bindings[i].Bind();
        }
        for (int i = 0; i < m_bindings.Count(); ++i)
            m_bindings[i].SetBroadcastFlag(BroadcastEnabled());
        m_listener = std::make_shared<TZarnUDPListenerThread>(*this, BufferSize());
        // The current binding is set before the listener starts, so Active is already true for any
        // delivery; if Start throws, the catch resets it.
        m_currentBinding = &m_bindings[0];
        m_listener->Start();
    } catch (...) {
        m_currentBinding = nullptr;
        m_listener.reset();
        for (int i = 0; i < m_bindings.Count(); ++i)
            m_bindings[i].CloseHandle();
        if (implicitBinding)
            m_bindings.Delete(0);
        throw;
    }
}

// The listener ends before the sockets close, so it never waits on a closed
// or reused descriptor.
void TZarnIPUDPClientServer::Close()
{
    if (!Active())
        return;
    if (m_listener) {
        m_listener->Stop();
        m_listener->WaitFor();
        m_listener.reset();
    }
    for (int i = 0; i < m_bindings.Count(); ++i)
        m_bindings[i].CloseHandle();
    m_currentBinding = nullptr;
}

void TZarnIPUDPClientServer::ApplyBroadcast()
{
    for (int i = 0; i < m_bindings.Count(); ++i)
        m_bindings[i].SetBroadcastFlag(BroadcastEnabled());
}

void TZarnIPUDPClientServer::DoDataIn(TZarnSocketHandle& Source, const std::string& Datagram,
    const udpsocket::TEndpoint& Peer) noexcept
{
    Source.SetPeer(Peer);
    // Later sends then leave through the socket the peer last wrote to, so replies reach that
    // peer's destination port.
    m_currentBinding = &Source;
    if (!OnDataIn)
        return;
    try {
        OnDataIn(this, Datagram, Source.PeerIP(), Source.PeerPort());
    } catch (const std::exception& error) {
        qWarning("OnDataIn: %s", error.what());
    } catch (...) {
        qWarning("OnDataIn: unknown error");
    }
}
