#pragma once

// The faces the message engine and its optional protocol logger show each
// other. The engine holds the logger by shared ownership; the logger holds
// the engine without owning it, and the engine clears that link before it
// goes away.

#include <string>

class IZARNBaseVOLM3 {
public:
    virtual void GetConnectionsText(std::string& Text) = 0;
    virtual void GetVersionText(std::string& Text) = 0;

protected:
    ~IZARNBaseVOLM3() = default;
};

class IZARNBaseVOLM3Logging {
public:
    virtual ~IZARNBaseVOLM3Logging() = default;

    virtual void WriteLine(int Kind, const std::string& Text) = 0;
    // ConnectionID and Port: -1 and 0 mean none.
    virtual void Log(int ConnectionID, int ClientConnectionID, int Kind,
        const std::string& NetworkID, const std::string& Address, int Port, const std::string& Text)
        = 0;
    virtual void SetEngine(IZARNBaseVOLM3* Engine) = 0;
    virtual void SetFileName(const std::string& Name) = 0;
    virtual void LogStarted() = 0;
    virtual void LogEnded() = 0;
    virtual void SetActive(bool Value) = 0;
};

// Kinds of log lines.
enum TZARNLogKind : int {
    LogDataIn = 0,
    LogDataOut = 1,
    LogConnected = 2,
    LogDisconnected = 3,
    LogError = 4,
    LogInformation = 5,
    LogAckIn = 6,
    LogAckOut = 7,
};
