#pragma once

// The names the program shows, in one place (the version is ProgramFileVersion).

#include <QString>

namespace Product {

// The auction's name, shown before the product's.
QString AuctionName();
QString Name();
// The auction's name, two blanks, "-", two blanks and the product name.
QString Caption();

} // namespace Product
