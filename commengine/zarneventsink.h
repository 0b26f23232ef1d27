/*
 * Declares the interface through which connections and links report connects, disconnects, data
 * in, data out and errors. Its destructor is protected and nonvirtual, so a sink cannot be deleted
 * through this interface.
 */
#pragma once

// Where connections report what the network did; the engine raises the
// client's callbacks from here.

#include <string>

class TZARNEventSink {
public:
    virtual void Connected(int ConnectionID, int ClientID, const std::string& NetworkID,
        const std::string& Address, int Port)
        = 0;
    virtual void Disconnected(int ConnectionID, int ClientID, const std::string& NetworkID,
        const std::string& Address, int Port)
        = 0;
    virtual void DataIn(int ConnectionID, int ClientID, const std::string& Datagram,
        const std::string& Address, int Port)
        = 0;
    virtual void DataOut(int ConnectionID, int ClientID, const std::string& Datagram,
        const std::string& Address, int Port)
        = 0;
    virtual void Error(int Code, const std::string& Message) = 0;

protected:
    ~TZARNEventSink() = default;
};
