#pragma once

// A communication engine loaded from the built library the way the message
// engine loads it, recording every callback it raises.

#include "commengine.h"

#include <QLibrary>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TEngineEvent {
    std::string Kind; // connected, disconnected, dataIn, dataOut, error
    int ConnectionID = -1;
    int ClientID = -1;
    std::string Text; // network ID, datagram or error message
    std::string Address;
    int Port = 0; // error code for errors
};

class TLoadedEngine {
public:
    TLoadedEngine();
    ~TLoadedEngine();

    TCommEngine* operator->() { return m_engine.get(); }
    // Destroys the engine now (as the message engine does at its end).
    void Destroy();

    std::vector<TEngineEvent> Events;
    // Runs after an event is recorded (a test's reaction to it).
    std::function<void(const TEngineEvent&)> OnEvent;

    std::vector<TEngineEvent> Of(const std::string& Kind) const;
    // Runs the event loop until Count events of Kind are recorded.
    bool WaitFor(const std::string& Kind, std::size_t Count = 1, int TimeoutMs = 5000);

private:
    void Record(TEngineEvent Event);

    QLibrary m_library;
    std::unique_ptr<TCommEngine> m_engine;
};

// SOH trigger STX body ETX checksum.
std::string Volm3Message(const std::string& Trigger, const std::string& Body);

// A port that was free on Address a moment ago.
int FreePort(const char* Address, bool Udp);
