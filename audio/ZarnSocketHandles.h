#pragma once

// The bindings of the UDP client/server and the port given to a binding
// that is added without one.

#include "platform/udpsocket.h"

#include <memory>
#include <vector>

class TZarnSocketHandle;

class TZarnSocketHandles {
public:
    TZarnSocketHandles();
    ~TZarnSocketHandles();
    // Copies carry the settings of each binding, never its socket.
    TZarnSocketHandles(const TZarnSocketHandles& Source);
    TZarnSocketHandles& operator=(const TZarnSocketHandles& Source);

    int DefaultPort() const { return m_defaultPort; }
    void SetDefaultPort(int Value) { m_defaultPort = Value; }

    // A new binding on DefaultPort, added at the end.
    TZarnSocketHandle& Add();
    void Delete(int Index);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TZarnSocketHandle& operator[](int Index) const { return *m_items.at(Index); }
    // The binding that holds Socket; nullptr when none does.
    TZarnSocketHandle* BySocket(udpsocket::TSocketHandle Socket) const;

private:
    std::vector<std::unique_ptr<TZarnSocketHandle>> m_items;
    int m_defaultPort = 0;
};
