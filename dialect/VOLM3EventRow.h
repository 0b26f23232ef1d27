#pragma once

// One (trigger, event) row of the buyer dialect's incoming messages.

#include "zarnmessage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class TVOLM3DEFBuyer;

enum class TVOLM3FieldKind { Text, Integer, Unsigned, Boolean };

// A field converted to its event parameter's type.
using TVOLM3FieldValue = std::variant<std::string, std::int32_t, std::uint32_t, bool>;

// SenderID, ReceiverID, the converted fields in order.
using TVOLM3AnyEventHandler = std::function<void(
    const std::string&, const std::string&, const std::vector<TVOLM3FieldValue>&)>;

struct TVOLM3EventRow {
    std::string_view Trigger;
    std::string_view Event;
    // The event's parameters after SenderID and ReceiverID.
    std::vector<std::string_view> FieldNames;
    std::vector<TVOLM3FieldKind> FieldKinds;

    bool (*Assigned)(const TVOLM3DEFBuyer& Owner);
    // Pads Data to FieldCount(), converts the fields and raises the event.
    void (*Raise)(TVOLM3DEFBuyer& Owner, const std::string& SenderID, TVariantArray& Data);
    // Assigns the event a handler that takes the converted fields as values;
    // an empty Handler unassigns it.
    void (*Bind)(TVOLM3DEFBuyer& Owner, TVOLM3AnyEventHandler Handler);

    int FieldCount() const { return static_cast<int>(FieldNames.size()); }
};
