#pragma once

// The message engine component: routes, send path, repeat queue, receive
// path with duplicate suppression and dispatch, the peer handshake and the
// peer operations. It owns the communication engine and never throws to its
// callers: failures go through EngineError.
//
// Single-threaded: every call, callback and timer runs on the thread that
// created it.

#include "commengine.h"
#include "zarnconnectedusers.h"
#include "zarnlogging.h"
#include "zarnmessage.h"
#include "zarnmessagequeue.h"
#include "zarnmessageroutes.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class QTimer;
class TCommEngineLibrary;

// ErrorCode, ErrorMessage
using TZARNCEErrorEventHandler = std::function<void(int, const std::string&)>;
// ConnectionID, aClientConnectionID, DataGram, SourceAddress, SourcePort
using TZARNCEDataInEventHandler
    = std::function<void(int, int, const std::string&, const std::string&, int)>;
// ConnectionID, aClientConnectionID, aNetworkID, SourceAddress, SourcePort
using TZARNCEConnectedEventHandler
    = std::function<void(int, int, const std::string&, const std::string&, int)>;
// aConnectionID, aNetworkID, aRemoteHost, aRemotePort, aTrigger, data, Handled
using TZARNMessageDispatch = std::function<void(int, const std::string&, const std::string&, int,
    const std::string&, const TVariantArray&, bool&)>;
// aConnectionID, aNetworkID, aRemoteHost, aRemotePort, aTrigger, data
using TZARNUnknownMessageDispatch = std::function<void(
    int, const std::string&, const std::string&, int, const std::string&, const TVariantArray&)>;
// ConnectionID, ConnectionName, ConnectionType, NetworkAdapter, LocalPort, RemoteHost, RemotePort,
// AutoStart
using TZARNBeforeAddConnection = std::function<void(
    int&, std::string&, TZARNConnectionType&, std::string&, int&, std::string&, int&, bool&)>;

// Whether an engine loads the communication engine library or runs without
// one (tools that only compose, parse or dispatch open no socket).
enum class TCommEngineLoading { FromLibrary, Absent };

class TZARNBaseVOLM3 : public IZARNBaseVOLM3 {
public:
    static constexpr int RepeatTimerInterval = 30;
    static constexpr const char* VersionPrefix = "VOLM3 v1.00 - ZARN Communicationengine v";

    explicit TZARNBaseVOLM3(TCommEngineLoading Loading = TCommEngineLoading::FromLibrary);
    virtual ~TZARNBaseVOLM3();
    TZARNBaseVOLM3(const TZARNBaseVOLM3&) = delete;
    TZARNBaseVOLM3& operator=(const TZARNBaseVOLM3&) = delete;

    // Properties.
    char MessageDelimiter() const { return m_messageDelimiter; }
    void SetMessageDelimiter(char Value) { m_messageDelimiter = Value; }
    const std::string& MasterNetworkID() const { return m_masterNetworkID; }
    void SetMasterNetworkID(const std::string& Value);
    int ApplicationVersion() const { return m_applicationVersion; }
    void SetApplicationVersion(int Value) { m_applicationVersion = Value; }
    const std::string& NetworkInterface() const { return m_networkInterface; }
    void SetNetworkInterface(const std::string& Value) { m_networkInterface = Value; }
    const std::shared_ptr<IZARNBaseVOLM3Logging>& LoggingForm() const { return m_loggingForm; }
    void SetLoggingForm(std::shared_ptr<IZARNBaseVOLM3Logging> Value);

    // Events.
    TZARNCEErrorEventHandler OnError;
    TZARNCEDataInEventHandler OnDataIn;
    TZARNCEDataInEventHandler OnDataOut;
    TZARNCEConnectedEventHandler OnConnected;
    TZARNCEConnectedEventHandler OnDisconnected;
    TZARNCEConnectedEventHandler OnSocketConnected;
    TZARNCEConnectedEventHandler OnSocketDisconnected;
    TZARNMessageDispatch OnMessageDispatch;
    TZARNUnknownMessageDispatch OnUnknownMessage;
    TZARNBeforeAddConnection OnBeforeAddConnection;

    // Sending and the engine run.
    void SendMessage(const std::string& NetworkID, const std::string& Trigger,
        const TVariantArray& Data, bool Reliable);
    void ClearRoutes();
    void CloseConnections();
    void GetConnectionsText(std::string& Text) override;
    void GetVersionText(std::string& Text) override;

    // Peer operations.
    bool RegisterApplication(
        const std::string& NetworkID, int ApplicationType, const std::string& Address);
    void UnregisterApplication(const std::string& NetworkID);
    void ConnectUser(const std::string& NetworkID, const std::string& Address, int ConnectionID);
    void DisconnectUser(const std::string& NetworkID, int ConnectionID);
    std::string GetUserAddress(const std::string& NetworkID);
    void JoinMulticast(const std::string& NetworkID, int ConnectionID, const std::string& Group);
    void LeaveMulticast(const std::string& NetworkID, int ConnectionID, const std::string& Group);
    void LeaveAllMulticast(const std::string& NetworkID);

    // Codec.
    std::string ComposeMessage(TZARNMessage& Msg);
    void ParseMessage(int ConnectionID, const std::string& Datagram, TZARNMessage& Msg);

    // Field FieldIndex (0-based) of messages with this trigger is written to
    // the protocol log as "****".
    void SetSecretField(const std::string& Trigger, int FieldIndex);

    // The communication engine callbacks.
    virtual void EngineConnected(int ConnectionID, int aClientConnectionID,
        const std::string& aNetworkID, const std::string& SourceAddress, int SourcePort);
    virtual void EngineDisconnected(int ConnectionID, int aClientConnectionID,
        const std::string& aNetworkID, const std::string& SourceAddress, int SourcePort);
    virtual void EngineDataIn(int ConnectionID, int aClientConnectionID,
        const std::string& DataGram, const std::string& SourceAddress, int SourcePort);
    virtual void EngineDataOut(int ConnectionID, int aClientConnectionID,
        const std::string& DataGram, const std::string& SourceAddress, int SourcePort);
    virtual void EngineError(int ErrorCode, const std::string& ErrorMessage);

    // For descendants and tests.
    TZARNMessageRouteCollection& Routes() { return m_routes; }
    TZARNConnectedUsersCollection& Users() { return m_users; }
    TZARNMessageQueue& RepeatQueue() { return m_queue; }
    TCommEngine* CommEngine() const { return m_engine.get(); }
    void SendToUser(int ConnectionID, const std::string& NetworkID, const std::string& Datagram);
    void SendRaw(int ConnectionID, const std::string& Host, int Port, const std::string& Datagram);
    void WriteLog(int ConnectionID, int ClientConnectionID, int Kind, const std::string& NetworkID,
        const std::string& Address, int Port, const std::string& Text);
    // One pass of the repeat timer; what fails in it goes to EngineError.
    void RepeatSweep();

protected:
    // Data may be padded or consumed by an override.
    virtual void DispatchMessage(int ConnectionID, const std::string& NetworkID,
        const std::string& RemoteHost, int RemotePort, const std::string& Trigger,
        TVariantArray& Data);

private:
    void InstallCallbacks();
    TConnectionInfo ConnectionInfo(int ConnectionID);
    bool IsMulticast(int ConnectionID);
    void ParseReceived(
        int ConnectionID, TZARNConnectionType Type, const std::string& Datagram, TZARNMessage& Msg);
    void AssignSerial(TZARNRouteInformation& Route);
    void SendDueRepeats();
    bool FindRoute(
        const std::string& NetworkID, const std::string& Trigger, TZARNRouteInformation& Info);
    std::string SenderNetworkID(const std::string& Address, int Port, bool MulticastFallback);
    bool IsDuplicate(const std::string& SenderID, const TZARNMessage& Msg);
    void HandleControlMessage(int ConnectionID, int aClientConnectionID, const TZARNMessage& Msg,
        const std::string& SourceAddress, int SourcePort);
    void Dispatch(int ConnectionID, const std::string& SenderID, const std::string& SourceAddress,
        int SourcePort, TZARNMessage& Msg);
    bool LookupUserAddress(
        int ConnectionID, const std::string& NetworkID, std::string& Host, int& Port);
    int MulticastConnection(int ConnectionID);
    void SendReconnectNotice(int ConnectionID, const std::string& Address, int Port);
    std::string MaskSecrets(const std::string& Datagram, int ConnectionID);
    // Runs Body; an exception goes to EngineError with code 0.
    template <typename Fn> void Guarded(Fn&& Body)
    {
        try {
            Body();
        } catch (...) {
            ReportCurrentException();
        }
    }
    void ReportCurrentException();

    char m_messageDelimiter = ';';
    std::string m_masterNetworkID;
    int m_applicationVersion = 0;
    std::string m_networkInterface;
    std::shared_ptr<IZARNBaseVOLM3Logging> m_loggingForm;
    bool m_logging = false;
    bool m_destroying = false;
    bool m_sweeping = false;

    TZARNMessageRouteCollection m_routes;
    TZARNConnectedUsersCollection m_users;
    TZARNMessageQueue m_queue;
    std::map<std::string, std::set<int>> m_secretFields;
    std::unique_ptr<QTimer> m_repeatTimer;
    std::unique_ptr<TCommEngineLibrary> m_library;
    std::unique_ptr<TCommEngine> m_engine;
};
