#pragma once

// The 69 incoming-message rows of the buyer dialect, in dispatch order
// (by event name), with a look-up by trigger.

#include "VOLM3EventRow.h"

#include <span>
#include <string_view>

class TVOLM3EventCatalogue {
public:
    static std::span<const TVOLM3EventRow> Rows();
    // The rows of a trigger (case-sensitive), in dispatch order; empty when unknown.
    static std::span<const TVOLM3EventRow* const> RowsOf(std::string_view Trigger);
    static const TVOLM3EventRow* FindEvent(std::string_view Event);
};
