#pragma once

// The tables the clocks send as base64 data-set streams: the current lot
// ("AG"), the next lots ("AL") and transactions ("KT", with the "Buyer"
// field the client keeps its own rows by).

#include "auction/auctionconfig.h"

#include <string>
#include <vector>

namespace volm3::auction {

struct Transaction {
    std::string Time; // "hh:mm:ss"
    int Clock = 0;
    const Lot* Sold = nullptr;
    int Boxes = 0;
    int Price = 0; // hundredths
    int BuyerNumber = 0;
};

// Field N of the current lot feeds the clock screen's panel with Tag N:
// description, boxes, size, weight, vessel, packing, last buyer. The lists
// show the next lots and transactions by the field names of their grids.
std::string CurrentLotTable(const Lot& Current, int LastBuyer);
// The lots from First to the end; with Wrap, then those from the start up to
// the one before First.
std::string NextLotsTable(const std::vector<Lot>& Catalogue, std::size_t First, bool Wrap);
std::string TransactionTable(const std::vector<Transaction>& Rows);

} // namespace volm3::auction
