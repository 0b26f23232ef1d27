/*
 * Holds the engine component's core. The constructor creates the repeat timer, hooks the user
 * collection and, when loading from the library, routes the communication engine's callbacks to
 * the Engine* handlers. Outgoing messages run SendMessage → FindRoute → AssignSerial →
 * ComposeDatagram → SendRaw, and reliable unicast messages are also queued so that RepeatSweep can
 * resend them on the timer. Incoming datagrams run EngineDataIn → ParseReceived → log and OnDataIn
 * → control handling or IsDuplicate → Dispatch, where OnMessageDispatch may claim a message before
 * DispatchMessage sees it. Failures are funnelled through Guarded and EngineError, and
 * m_destroying mutes callbacks once destruction has begun.
 */
#include "zarnbasevolm3.h"

#include "commengineloader.h"
#include "zarnclock.h"
#include "zarncodec.h"

#include <QTimer>

#include <cstdint>
#include <exception>

// Only valid inside a catch handler: the bare rethrow recovers the active exception so its type
// can choose the message. Called with no exception active, it terminates the program.
void TZARNBaseVOLM3::ReportCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        EngineError(0, e.what());
    } catch (...) {
        EngineError(0, "Unknown exception");
    }
}

// With TCommEngineLoading::Absent, m_engine stays null, so every engine call below becomes a no-op
// and the component only composes, parses, routes and dispatches.
TZARNBaseVOLM3::TZARNBaseVOLM3(TCommEngineLoading Loading)
    : m_repeatTimer(std::make_unique<QTimer>())
    , m_library(std::make_unique<TCommEngineLibrary>())
{
    // QTimer intervals are in milliseconds, so a sweep runs every 30 ms.
    m_repeatTimer->setInterval(RepeatTimerInterval);
    // The lambda captures this. The timer is owned by this object and is stopped in the destructor
    // before anything else is released.
    QObject::connect(m_repeatTimer.get(), &QTimer::timeout, [this] { RepeatSweep(); });
    m_users.OnReconnect = [this](int ConnectionID, const std::string& Address, int Port) {
        SendReconnectNotice(ConnectionID, Address, Port);
    };
    m_users.OnLog = [this](const std::string& Text) {
        // Messages from the user collection go to the protocol log with connection IDs -1 and
        // "CONUSER" in the address column.
        WriteLog(-1, -1, LogInformation, {}, "CONUSER", 0, Text);
    };
    if (Loading == TCommEngineLoading::FromLibrary)
        m_engine = m_library->CreateEngine();
    // Callbacks are installed only when CreateEngine returned an engine.
    if (m_engine)
        InstallCallbacks();
    // The timer starts last, after the callbacks are in place.
    m_repeatTimer->start();
}

TZARNBaseVOLM3::~TZARNBaseVOLM3()
{
    // Set first so that engine callbacks arriving while the engine shuts down are ignored by the
    // handlers.
    m_destroying = true;
    m_repeatTimer->stop();
    m_logging = false;
    // Detaching clears the form's pointer back to this object, which is about to go away.
    if (m_loggingForm)
        m_loggingForm->SetEngine(nullptr);
    // The engine is released before the library that created it.
    m_engine.reset();
    m_library.reset();
}

void TZARNBaseVOLM3::InstallCallbacks()
{
    // Each handler except data-in checks m_destroying here; EngineDataIn makes that check itself.
    m_engine->SetOnError([this](int Code, const std::string& Message) {
        if (!m_destroying)
            EngineError(Code, Message);
    });
    m_engine->SetOnConnected(
        [this](int Conn, int Client, const std::string& Id, const std::string& Address, int Port) {
            if (!m_destroying)
                EngineConnected(Conn, Client, Id, Address, Port);
        });
    m_engine->SetOnDisconnected(
        [this](int Conn, int Client, const std::string& Id, const std::string& Address, int Port) {
            if (!m_destroying)
                EngineDisconnected(Conn, Client, Id, Address, Port);
        });
    m_engine->SetOnDataIn(
        [this](int Conn, int Client, const std::string& Datagram, const std::string& Address,
            int Port) { EngineDataIn(Conn, Client, Datagram, Address, Port); });
    m_engine->SetOnDataOut([this](int Conn, int Client, const std::string& Datagram,
                               const std::string& Address, int Port) {
        if (!m_destroying)
            EngineDataOut(Conn, Client, Datagram, Address, Port);
    });
}

void TZARNBaseVOLM3::SetMasterNetworkID(const std::string& Value)
{
    // The master network ID also names the log file.
    m_masterNetworkID = Value;
    if (m_loggingForm)
        m_loggingForm->SetFileName(Value);
}

void TZARNBaseVOLM3::SetLoggingForm(std::shared_ptr<IZARNBaseVOLM3Logging> Value)
{
    // The old form is detached only when it is replaced by a different one. Passing null turns
    // logging off.
    if (m_loggingForm && m_loggingForm != Value)
        m_loggingForm->SetEngine(nullptr);
    m_loggingForm = std::move(Value);
    m_logging = m_loggingForm != nullptr;
    if (m_loggingForm)
        m_loggingForm->SetEngine(this);
}

void TZARNBaseVOLM3::SetSecretField(const std::string& Trigger, int FieldIndex)
{
    // The set ignores a repeated index, and one trigger can hold several secret fields.
    m_secretFields[Trigger].insert(FieldIndex);
}

TConnectionInfo TZARNBaseVOLM3::ConnectionInfo(int ConnectionID)
{
    // Without an engine, a default-constructed TConnectionInfo is returned.
    TConnectionInfo info;
    if (m_engine)
        m_engine->GetConnectionInfo(ConnectionID, info);
    return info;
}

bool TZARNBaseVOLM3::IsMulticast(int ConnectionID)
{
    return ConnectionInfo(ConnectionID).ConnectionType == TZARNConnectionType::Multicast;
}

// ---- codec ----

std::string TZARNBaseVOLM3::ComposeMessage(TZARNMessage& Msg)
{
    // Used for repeats. AssignSerial leaves the serial of an already repeated message untouched.
    AssignSerial(Msg.RouteInformation);
    return ComposeDatagram(Msg, m_messageDelimiter);
}

void TZARNBaseVOLM3::AssignSerial(TZARNRouteInformation& Route)
{
    // A repeat (RepeatCount above 0) keeps its original serial, so the receiver's IsDuplicate can
    // drop it if the first copy arrived.
    if (Route.RepeatCount != 0)
        return;
    Route.Serial = 0;
    // Multicast messages carry serial 0. Unicast messages take the next per-connection serial of
    // the addressed user, or 0 for an unknown user.
    if (Route.ConnectionType != TZARNConnectionType::Multicast)
        if (TZARNConnectedUserItem* user = m_users.FindByNetworkID(Route.NetworkID))
            Route.Serial = user->NextSerial(Route.ConnectionID);
}

void TZARNBaseVOLM3::ParseMessage(int ConnectionID, const std::string& Datagram, TZARNMessage& Msg)
{
    ParseReceived(ConnectionID, ConnectionInfo(ConnectionID).ConnectionType, Datagram, Msg);
}

void TZARNBaseVOLM3::ParseReceived(
    int ConnectionID, TZARNConnectionType Type, const std::string& Datagram, TZARNMessage& Msg)
{
    // Cleared first so the message reads as invalid when no engine is loaded.
    Msg.RouteInformation.Valid = false;
    if (!m_engine)
        return;
    ParseDatagram(Datagram, Type, m_messageDelimiter, Msg);
    // Set after parsing so the route carries the receiving connection, which IsDuplicate keys its
    // serial tracking on.
    Msg.RouteInformation.ConnectionID = ConnectionID;
}

// Masking affects only the logged text. OnDataIn and dispatch get the unmasked datagram.
std::string TZARNBaseVOLM3::MaskSecrets(const std::string& Datagram, int ConnectionID)
{
    if (m_secretFields.empty())
        return Datagram;
    const auto secret = m_secretFields.find(DatagramTrigger(Datagram));
    if (secret == m_secretFields.end())
        return Datagram;
    return MaskFields(
        Datagram, ConnectionInfo(ConnectionID).ConnectionType, m_messageDelimiter, secret->second);
}

// ---- send path ----

void TZARNBaseVOLM3::SendMessage(const std::string& NetworkID, const std::string& Trigger,
    const TVariantArray& Data, bool Reliable)
{
    TZARNMessage msg;
    if (!FindRoute(NetworkID, Trigger, msg.RouteInformation)) {
        EngineError(0, "No route found for message " + Trigger + " to " + NetworkID);
        return;
    }
    TZARNRouteInformation& route = msg.RouteInformation;
    // FindRoute left RepeatCount at 0, so a fresh serial is taken. The queued copy keeps that same
    // serial for its repeats.
    AssignSerial(route);
    SendRaw(route.ConnectionID, route.RemoteHost, route.RemotePort,
        ComposeDatagram(route, Trigger, Data, m_messageDelimiter));
    // Only reliable unicast messages are queued; multicast messages are sent once.
    if (Reliable && route.ConnectionType == TZARNConnectionType::Unicast) {
        msg.Trigger = Trigger;
        msg.Data = Data;
        // Example: at tick 10000 with RepeatInterval 500, the first repeat goes out at the first
        // sweep after tick 10500. Trigger and Data are stored because ComposeMessage rebuilds the
        // datagram from the message.
        msg.NextSendTick = TZARNClock::TickMs() + static_cast<std::uint64_t>(route.RepeatInterval);
        m_queue.Add(msg);
    }
}

bool TZARNBaseVOLM3::FindRoute(
    const std::string& NetworkID, const std::string& Trigger, TZARNRouteInformation& Info)
{
    // Valid is set only at the very end. Only an unknown user is reported here; a missing route,
    // connection or user connection returns false silently and leaves the reporting to the caller.
    Info.Valid = false;
    TZARNConnectedUserItem* user = m_users.FindByNetworkID(NetworkID);
    if (!user) {
        EngineError(0, "Message route not found " + Trigger + " " + NetworkID);
        return false;
    }
    Info.NetworkID = NetworkID;
    Info.Trigger = Trigger;
    Info.RemoteHost = user->IPAddress;
    Info.ClientNumber = user->ClientNumber;
    Info.Serial = 0;
    Info.RepeatCount = 0;
    Info.Scrambled = false;
    // Routes are looked up by trigger and by the user's application type.
    const TZARNMessageRouteItem* route = m_routes.Find(Trigger, user->ApplicationType);
    if (!route)
        return false;
    Info.ConnectionID = route->ConnectionID;
    Info.Scrambled = route->Scrambled;
    const TConnectionInfo connection = ConnectionInfo(route->ConnectionID);
    if (!connection.Exists)
        return false;
    Info.ConnectionType = connection.ConnectionType;
    Info.RepeatInterval = connection.RepeatInterval;
    // Multicast sends go to the group the user is assigned to on that connection, at the
    // connection's remote port.
    if (connection.ConnectionType == TZARNConnectionType::Multicast) {
        Info.RemoteHost = m_users.GroupOf(route->ConnectionID, NetworkID);
        Info.RemotePort = connection.RemotePort;
    } else {
        const TZARNUserConnectionItem* record = user->FindConnection(route->ConnectionID);
        if (!record)
            return false;
        // A recorded port of -1 means no port was learned from the peer yet, so the connection's
        // configured remote port is used.
        Info.RemotePort = record->Port == -1 ? connection.RemotePort : record->Port;
    }
    Info.Valid = true;
    return true;
}

void TZARNBaseVOLM3::SendRaw(
    int ConnectionID, const std::string& Host, int Port, const std::string& Datagram)
{
    // Without an engine the datagram is silently dropped.
    if (m_engine)
        m_engine->SendData(ConnectionID, Host, Port, Datagram);
}

void TZARNBaseVOLM3::RepeatSweep()
{
    // Blocks a nested sweep while one is running. Guarded catches every exception from the body,
    // so the flag is reset even after a failing pass.
    if (m_sweeping)
        return;
    m_sweeping = true;
    Guarded([this] { SendDueRepeats(); });
    m_sweeping = false;
}

void TZARNBaseVOLM3::SendDueRepeats()
{
    const std::uint64_t now = TZARNClock::TickMs();
    // Sends may re-enter and append to the queue: walk it by index.
    const int count = m_queue.Count();
    for (int i = 0; i < count; ++i) {
        // An item is due only when now is strictly past its NextSendTick.
        if (m_queue.Item(i).Deleted || m_queue.Item(i).Message.NextSendTick >= now)
            continue;
        TZARNMessage& msg = m_queue.Item(i).Message;
        // Incremented before composing so AssignSerial keeps the original serial.
        ++msg.RouteInformation.RepeatCount;
        const std::string datagram = ComposeMessage(msg);
        // Copied because SendRaw may re-enter and append to the queue, which can invalidate
        // references into it.
        const TZARNRouteInformation route = msg.RouteInformation;
        // Each reliable message goes out at most three times: the original send, repeat 1
        // (rescheduled) and repeat 2 (marked deleted but still sent).
        if (route.RepeatCount >= 2)
            m_queue.Item(i).Deleted = true;
        else
            m_queue.Item(i).Message.NextSendTick
                = now + static_cast<std::uint64_t>(route.RepeatInterval);
        SendRaw(route.ConnectionID, route.RemoteHost, route.RemotePort, datagram);
    }
    // Deleted items are removed only after the walk, so indices stay stable during it.
    m_queue.RemoveDeleted();
}

void TZARNBaseVOLM3::ClearRoutes()
{
    m_routes.Clear();
}

void TZARNBaseVOLM3::CloseConnections()
{
    if (m_engine)
        Guarded([this] { m_engine->CloseAll(); });
}

void TZARNBaseVOLM3::GetConnectionsText(std::string& Text)
{
    std::string users;
    m_users.Dump(users);
    // The engine dump, a CRLF, then the user dump. Without an engine, the text starts with the
    // bare CRLF.
    Text = (m_engine ? m_engine->GetConnectionsDump() : std::string()) + "\r\n" + users;
}

void TZARNBaseVOLM3::GetVersionText(std::string& Text)
{
    Text = std::string(VersionPrefix) + (m_engine ? m_engine->GetVersion() : std::string());
}

// ---- receive path ----

std::string TZARNBaseVOLM3::SenderNetworkID(
    const std::string& Address, int Port, bool MulticastFallback)
{
    // An exact address-and-port match wins. Only on multicast is a match by address alone
    // accepted. An empty result means the sender is unknown, which turns off duplicate checking.
    if (const TZARNConnectedUserItem* user = m_users.FindByAddressAndPort(Address, Port))
        return user->NetworkID;
    if (MulticastFallback)
        if (const TZARNConnectedUserItem* user = m_users.FindByAddress(Address))
            return user->NetworkID;
    return {};
}

void TZARNBaseVOLM3::EngineDataIn(int ConnectionID, int aClientConnectionID,
    const std::string& DataGram, const std::string& SourceAddress, int SourcePort)
{
    if (m_destroying)
        return;
    Guarded([&] {
        // The type is looked up once and used both for the sender lookup and for parsing.
        const TZARNConnectionType type = ConnectionInfo(ConnectionID).ConnectionType;
        const std::string senderID
            = SenderNetworkID(SourceAddress, SourcePort, type == TZARNConnectionType::Multicast);
        TZARNMessage msg;
        ParseReceived(ConnectionID, type, DataGram, msg);
        // Logging comes before the validity check, so invalid and duplicate datagrams are logged
        // too, with secret fields masked.
        if (m_logging)
            WriteLog(ConnectionID, aClientConnectionID,
                msg.RouteInformation.Acknowledge ? LogAckIn : LogDataIn, senderID, SourceAddress,
                SourcePort, MaskSecrets(DataGram, ConnectionID));
        // OnDataIn sees every raw datagram, including invalid ones, duplicates and control
        // messages.
        if (OnDataIn)
            OnDataIn(ConnectionID, aClientConnectionID, DataGram, SourceAddress, SourcePort);
        if (!msg.RouteInformation.Valid)
            return;
        // Triggers starting with '_' are handshake messages. They skip duplicate suppression and
        // dispatch.
        if (!msg.Trigger.empty() && msg.Trigger.front() == '_') {
            HandleControlMessage(ConnectionID, aClientConnectionID, msg, SourceAddress, SourcePort);
            return;
        }
        if (IsDuplicate(senderID, msg))
            return;
        Dispatch(ConnectionID, senderID, SourceAddress, SourcePort, msg);
    });
}

// A serial not above the last one received is a repeat, unless it is one of
// the counter's and lies more than half its range below: then the sender's
// counter wrapped.
bool TZARNBaseVOLM3::IsDuplicate(const std::string& SenderID, const TZARNMessage& Msg)
{
    const TZARNRouteInformation& route = Msg.RouteInformation;
    // Only reliable, non-acknowledgement messages from a known sender are tracked.
    if (!route.Reliable || route.Acknowledge || SenderID.empty())
        return false;
    TZARNConnectedUserItem* user = m_users.FindByNetworkID(SenderID);
    if (!user)
        return false;
    // A last value of -1 (after a connect or disconnect reset) accepts any serial from 0 up.
    const int last = user->LastReceived(route.ConnectionID);
    // The 64-bit subtraction cannot overflow. With modulus M, last = M-2 and serial 1 give a
    // difference of M-3, which is above M/2, so the message is accepted. A negative serial never
    // counts as wrapped.
    const bool wrapped
        = route.Serial >= 0 && std::int64_t { last } - route.Serial > SerialModulus / 2;
    if (last >= route.Serial && !wrapped)
        return true;
    // The accepted serial becomes the new high-water mark for this sender and connection.
    user->SetLastReceived(route.ConnectionID, route.Serial);
    return false;
}

void TZARNBaseVOLM3::Dispatch(int ConnectionID, const std::string& SenderID,
    const std::string& SourceAddress, int SourcePort, TZARNMessage& Msg)
{
    // The hook claims a message by setting handled. The two calls are guarded separately, so if
    // the hook throws before setting handled, the error is reported and the default dispatch still
    // runs.
    bool handled = false;
    if (OnMessageDispatch)
        Guarded([&] {
            OnMessageDispatch(
                ConnectionID, SenderID, SourceAddress, SourcePort, Msg.Trigger, Msg.Data, handled);
        });
    if (!handled)
        Guarded([&] {
            DispatchMessage(
                ConnectionID, SenderID, SourceAddress, SourcePort, Msg.Trigger, Msg.Data);
        });
}

void TZARNBaseVOLM3::DispatchMessage(int ConnectionID, const std::string& NetworkID,
    const std::string& RemoteHost, int RemotePort, const std::string& Trigger, TVariantArray& Data)
{
    // Without an override, every dispatched message counts as unknown and goes to
    // OnUnknownMessage.
    if (OnUnknownMessage)
        OnUnknownMessage(ConnectionID, NetworkID, RemoteHost, RemotePort, Trigger, Data);
}

void TZARNBaseVOLM3::EngineDataOut(int ConnectionID, int aClientConnectionID,
    const std::string& DataGram, const std::string& SourceAddress, int SourcePort)
{
    Guarded([&] {
        if (m_logging) {
            // A datagram whose first byte is zarn::ACK is logged as an outgoing acknowledgement.
            // The sender lookup uses address and port only, with no multicast fallback.
            const bool ack = !DataGram.empty() && DataGram.front() == zarn::ACK;
            WriteLog(ConnectionID, aClientConnectionID, ack ? LogAckOut : LogDataOut,
                SenderNetworkID(SourceAddress, SourcePort, false), SourceAddress, SourcePort,
                MaskSecrets(DataGram, ConnectionID));
        }
        if (OnDataOut)
            OnDataOut(ConnectionID, aClientConnectionID, DataGram, SourceAddress, SourcePort);
    });
}

void TZARNBaseVOLM3::EngineError(int ErrorCode, const std::string& ErrorMessage)
{
    // A failing log or error handler has nowhere left to report to.
    try {
        // The log line reads "Error (<code>) <message>". Logging and OnError sit in separate try
        // blocks, so a failing log still lets OnError run.
        WriteLog(-1, -1, LogError, {}, "ERROR", 0,
            "Error (" + std::to_string(ErrorCode) + ") " + ErrorMessage);
    } catch (...) {
    }
    if (!OnError)
        return;
    try {
        OnError(ErrorCode, ErrorMessage);
    } catch (...) {
    }
}

void TZARNBaseVOLM3::WriteLog(int ConnectionID, int ClientConnectionID, int Kind,
    const std::string& NetworkID, const std::string& Address, int Port, const std::string& Text)
{
    // m_logging is cleared in the destructor, which stops all protocol logging from that point on.
    if (m_logging && m_loggingForm)
        m_loggingForm->Log(ConnectionID, ClientConnectionID, Kind, NetworkID, Address, Port, Text);
}
