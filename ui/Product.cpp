/*
 * Returns the fixed display names; Caption joins AuctionName and Name around a spaced dash.
 */
#include "Product.h"

namespace Product {

QString AuctionName()
{
    return QStringLiteral("Fiskauktion");
}

QString Name()
{
    return QStringLiteral("Tidel Ravor");
}

QString Caption()
{
    return AuctionName() + QStringLiteral("  -  ") + Name();
}

} // namespace Product
