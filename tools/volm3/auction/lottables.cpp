/*
 * Builds the base64 lot tables. Each function lays out TDataField columns and turns its data into
 * rows of TFieldValue in the same order. Encode writes those rows into a TTableContent, serialises
 * it with WriteDataSet and base64-encodes the result.
 */
#include "auction/lottables.h"

#include "base64.h"
#include "datasetstream.h"
#include "tablecontent.h"

#include <cstdio>
#include <stdexcept>

namespace volm3::auction {

namespace {

constexpr std::int32_t TextSize = 40;

TDataField Text(const char* Name)
{
    return { 0, TextSize, 0, FieldType::String, Name };
}

TDataField Number(const char* Name)
{
    return { 0, 0, 0, FieldType::Integer, Name };
}

using Value = TFieldValue;

Value Int(int Number)
{
    return std::int64_t { Number };
}

// Prices are kept in hundredths, for example 12345 becomes "123.45".
std::string PriceText(int Hundredths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", Hundredths / 100.0);
    return text;
}

// The table of Fields with one row per entry of Rows, as base64.
std::string Encode(std::vector<TDataField> Fields, const std::vector<std::vector<Value>>& Rows)
{
    TTableContent table;
    if (!table.SetFields(std::move(Fields)))
        throw std::logic_error("lot table layout");
    // Row keys count up from 1 in row order.
    std::int32_t key = 0;
    for (const auto& values : Rows) {
        std::string record = table.EmptyRecord();
        // Values are written by position, so each row must follow the order of Fields.
        for (std::size_t i = 0; i < values.size(); ++i)
            table.WriteValue(record, static_cast<int>(i), values[i]);
        table.Rows.push_back({ ++key, record });
    }
    return EncodeBase64(WriteDataSet(table));
}

std::string Description(const Lot& Item)
{
    return Item.Species + " " + Item.Size;
}

} // namespace

std::string CurrentLotTable(const Lot& Current, int LastBuyer)
{
    return Encode({ Text("Description"), Number("Aantal"), Text("Sortering"), Number("Gewicht"),
                      Text("Levnr"), Text("Verpakking"), Number("LaatsteKoper") },
        { { Description(Current), Int(Current.Boxes), Current.Size,
            Int(Current.WeightKg * Current.Boxes), Current.Vessel,
            "Box " + std::to_string(Current.WeightKg) + " kg",
            LastBuyer > 0 ? Int(LastBuyer) : Value {} } });
}

std::string NextLotsTable(const std::vector<Lot>& Catalogue, std::size_t First, bool Wrap)
{
    std::vector<std::vector<Value>> rows;
    // With Wrap, every lot but the one before First is listed: 5 lots with First 3 list indices 3,
    // 4, 0, 1. Without Wrap only First to the end, and none when First equals the size.
    const std::size_t count = Wrap ? Catalogue.size() - 1 : Catalogue.size() - First;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = (First + n) % Catalogue.size();
        const Lot& lot = Catalogue[i];
        // "Nr" is the lot's 1-based place in the catalogue; the weight is per-box weight times
        // boxes.
        rows.push_back({ Int(static_cast<int>(i) + 1), Description(lot), Int(lot.Boxes), lot.Vessel,
            lot.Size, Int(lot.WeightKg * lot.Boxes) });
    }
    return Encode({ Number("Nr"), Text("Description"), Number("Aantal"), Text("Levnr"),
                      Text("Sortering"), Number("Gewicht") },
        rows);
}

std::string TransactionTable(const std::vector<Transaction>& Rows)
{
    std::vector<std::vector<Value>> rows;
    for (const auto& t : Rows)
        rows.push_back({ t.Time, Int(t.Clock), Description(*t.Sold), Int(t.Boxes),
            PriceText(t.Price), t.Sold->Size, t.Sold->Vessel, Int(t.BuyerNumber) });
    return Encode({ Text("Tijd"), Number("Klok"), Text("Description"), Number("Aantal"),
                      Text("SalesPrice"), Text("Sortering"), Text("Levnr"), Number("Buyer") },
        rows);
}

} // namespace volm3::auction
