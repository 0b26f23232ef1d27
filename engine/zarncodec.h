#pragma once

// The message text form: composing and parsing datagrams, independent of
// connections and peers.

#include "zarnmessage.h"

#include <set>
#include <string>

// The datagram of Msg with the header that its route's connection type asks
// for; the serial is taken from the route as it stands.
std::string ComposeDatagram(const TZARNMessage& Msg, char Delimiter);
std::string ComposeDatagram(const TZARNRouteInformation& Route, const std::string& Trigger,
    const TVariantArray& Data, char Delimiter);

// Fills Msg from Datagram received on a connection of type Type; Msg's
// Valid flag tells whether it holds a usable message. Never throws.
void ParseDatagram(
    const std::string& Datagram, TZARNConnectionType Type, char Delimiter, TZARNMessage& Msg);

// A control message: its fields text stands as given, without a header.
std::string ComposeControlMessage(const std::string& Trigger, const std::string& FieldsText);

// The trigger of a datagram, or empty.
std::string DatagramTrigger(const std::string& Datagram);

// Datagram with the fields whose indexes are in Secret written as "****".
std::string MaskFields(const std::string& Datagram, TZARNConnectionType Type, char Delimiter,
    const std::set<int>& Secret);
