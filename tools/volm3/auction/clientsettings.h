#pragma once

// The client's settings for this auction, written through the client's own
// settings store (under $XDG_CONFIG_HOME when set): the first buyer's cluster
// ID, the Mezo server's address, port and network ID, and the mode.

#include "auction/auctionconfig.h"

#include <string>

namespace volm3::auction {

// TransactionsFile empty keeps the stored (or default) transactions file.
void WriteClientSettings(const Config& Settings, const std::string& TransactionsFile);

} // namespace volm3::auction
