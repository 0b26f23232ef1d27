#pragma once

// Small helpers between Qt's sockets and the engine's plain texts.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkInterface>

#include <memory>
#include <string>

// The platform's socket error code for a Qt socket error; for an error Qt
// cannot classify, the last system error when there is one.
int PlatformErrorCode(QAbstractSocket::SocketError Error, int SystemError = 0);

// Dotted form for IPv4 (also when mapped into IPv6), Qt's form otherwise.
std::string AddressText(const QHostAddress& Address);

// A literal IP address; a null address when Text is none.
QHostAddress ParseAddress(const std::string& Text);

// The interface a network adapter text names: an interface name, or an
// address on (or in the subnet of) an interface. Invalid when none.
QNetworkInterface FindInterface(const std::string& Adapter);

// Sends the socket's multicast datagrams from the interface that holds
// Source (IPv4); returns the system error code, 0 on success.
int SetMulticastSource(QAbstractSocket& Socket, const QHostAddress& Source);

// Lets the socket receive the groups it joined itself only, not every
// group joined on the host; returns the system error code, 0 on success.
int ReceiveOwnGroupsOnly(QAbstractSocket& Socket);

// Owns a Qt object across the library boundary: on release its signals are
// cut and it is deleted from the event loop, so that a slot running on it
// survives, and nothing of this library's code is left on it.
struct TDeferredDelete {
    void operator()(QObject* Object) const;
};

template <typename T> using TQtPtr = std::unique_ptr<T, TDeferredDelete>;
