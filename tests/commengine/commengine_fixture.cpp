/*
 * Loads the communication engine from its shared library, creates it through the exported factory
 * and routes each callback into one Events list tagged by kind. Tests run the event loop with
 * WaitFor until enough events of a kind arrive and then pick them out with Of. OnEvent lets a test
 * react to each event as it is recorded. Teardown destroys the engine before unloading its
 * library.
 */
#include "commengine_fixture.h"

#include "zarncodec.h"

#include "eventloop.h"

#include <QTcpServer>
#include <QUdpSocket>

#include <stdexcept>

TLoadedEngine::TLoadedEngine()
    : m_library(QStringLiteral(COMMENGINE_LIBRARY_PATH))
{
    // A missing export makes the constructor throw with the loader's error text, so no test runs
    // against a null engine.
    const auto create = reinterpret_cast<TGetCommEngine>(m_library.resolve(GetCommEngineExport));
    if (!create)
        throw std::runtime_error(
            "cannot load the engine: " + m_library.errorString().toStdString());
    m_engine.reset(create());
    // Builds one callback per kind; the four kinds share the signature of ID, client, text,
    // address and port.
    auto record = [this](const char* Kind) {
        return [this, Kind](int ID, int Client, const std::string& Text, const std::string& Address,
                   int Port) {
            Record({ Kind, ID, Client, Text, Address, Port });
        };
    };
    m_engine->SetOnConnected(record("connected"));
    m_engine->SetOnDisconnected(record("disconnected"));
    m_engine->SetOnDataIn(record("dataIn"));
    m_engine->SetOnDataOut(record("dataOut"));
    m_engine->SetOnError([this](int Code, const std::string& Message) {
        // Errors carry no connection, so both IDs are -1 and the code is kept in Port.
        Record({ "error", -1, -1, Message, {}, Code });
    });
}

TLoadedEngine::~TLoadedEngine()
{
    // The engine's code lives in the library, so it must be destroyed before unload.
    Destroy();
    m_library.unload();
    // Sockets the engine let go of are deleted from the event loop, after
    // the library may be gone.
    ProcessEventsFor(20);
}

void TLoadedEngine::Destroy()
{
    m_engine.reset();
}

void TLoadedEngine::Record(TEngineEvent Event)
{
    Events.push_back(Event);
    // OnEvent runs after the event is in Events, so a reaction already sees it counted.
    if (OnEvent)
        OnEvent(Event);
}

std::vector<TEngineEvent> TLoadedEngine::Of(const std::string& Kind) const
{
    std::vector<TEngineEvent> found;
    for (const auto& event : Events)
        if (event.Kind == Kind)
            found.push_back(event);
    return found;
}

bool TLoadedEngine::WaitFor(const std::string& Kind, std::size_t Count, int TimeoutMs)
{
    // Count is a total since the engine was created, not a count of events that arrive after the
    // call.
    return ProcessEventsUntil([&] { return Of(Kind).size() >= Count; }, TimeoutMs);
}

std::string Volm3Message(const std::string& Trigger, const std::string& Body)
{
    return ComposeControlMessage(Trigger, Body);
}

// The socket closes on return, so the port is free only until something else takes it.
int FreePort(const char* Address, bool Udp)
{
    const QHostAddress address { QString::fromLatin1(Address) };
    if (Udp) {
        QUdpSocket socket;
        socket.bind(address, 0);
        return socket.localPort();
    }
    QTcpServer server;
    server.listen(address, 0);
    return server.serverPort();
}
