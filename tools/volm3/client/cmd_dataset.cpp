// volm3 dataset: base64 table text on standard input, the decoded table on
// standard output.
#include "cli.h"
#include "commands.h"
#include "json.h"

#include "datafield.h"
#include "fieldvalue.h"
#include "memtable.h"

#include <QString>

#include <cmath>

namespace {

// Turns one cell's value into JSON text. DataType decides whether a string cell is printed as hex.
struct TJsonVisitor {
    std::int32_t DataType;

    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool Value) const { return Value ? "true" : "false"; }
    std::string operator()(std::int64_t Value) const { return std::to_string(Value); }
    std::string operator()(double Value) const
    {
        // Non-finite doubles become null.
        return std::isfinite(Value) ? DoubleText(Value) : "null";
    }
    // BCD values are written without quotes.
    std::string operator()(TBcdValue Value) const { return BcdText(Value); }
    std::string operator()(TDateValue Value) const { return volm3::JsonString(IsoDateText(Value)); }
    std::string operator()(TTimeValue Value) const { return volm3::JsonString(IsoTimeText(Value)); }
    std::string operator()(TDateTimeValue Value) const
    {
        return volm3::JsonString(IsoDateTimeText(Value));
    }
    std::string operator()(const std::string& Value) const
    {
        const bool bytes = DataType == FieldType::Bytes || IsBlobType(DataType);
        return volm3::JsonString(bytes ? HexText(Value) : Value);
    }
};

// Joins items that are already JSON text, adding no escaping; no items give "[]".
std::string JsonList(const std::vector<std::string>& Items)
{
    std::string list = "[";
    for (std::size_t i = 0; i < Items.size(); ++i)
        list += (i ? ", " : "") + Items[i];
    return list + "]";
}

// Prints the whole table as one JSON line: the field descriptions, each row as an array in field
// order, and the blob count.
void PrintJson(const TMemTable& Table)
{
    std::vector<std::string> fields;
    for (const TDataField& field : Table.Fields())
        fields.push_back(volm3::JsonObject()
                             .Add("no", field.FieldNo)
                             .Add("name", field.Name)
                             .Add("type", field.DataType)
                             .Add("size", field.Size)
                             .Add("offset", field.Offset)
                             .Text());
    std::vector<std::string> rows;
    for (int row = 0; row < Table.RecordCount(); ++row) {
        std::vector<std::string> values;
        for (int field = 0; field < Table.FieldCount(); ++field)
            values.push_back(std::visit(
                TJsonVisitor { Table.Fields()[static_cast<std::size_t>(field)].DataType },
                Table.RowValue(row, field)));
        rows.push_back(JsonList(values));
    }
    volm3::PrintLine(volm3::JsonObject()
                         .AddRaw("fields", JsonList(fields))
                         .AddRaw("rows", JsonList(rows))
                         .Add("blobs", static_cast<std::int64_t>(Table.Content().Blobs.size()))
                         .Text());
}

// Quotes a field only when it holds a comma, a quote, CR or LF, and doubles any quotes inside. For
// example, a"b becomes "a""b".
std::string CsvField(const QString& Text)
{
    std::string field = Text.toStdString();
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void PrintCsv(const TMemTable& Table)
{
    std::string header;
    for (const TDataField& field : Table.Fields())
        header += (field.FieldNo > 1 ? "," : "") + CsvField(QString::fromLatin1(field.Name));
    volm3::PrintLine(header);
    for (int row = 0; row < Table.RecordCount(); ++row) {
        std::string line;
        for (int field = 0; field < Table.FieldCount(); ++field)
            line += (field ? "," : "") + CsvField(Table.RowDisplayText(row, field));
        volm3::PrintLine(line);
    }
}

int RunDataset(const volm3::Arguments& Args)
{
    const volm3::Options options(Args, { { "--json", false }, { "--csv", false } });
    // JSON is the output when neither option is given.
    if (options.Has("--json") && options.Has("--csv"))
        throw volm3::UsageError("--json and --csv exclude each other");
    if (!options.Positional().empty())
        throw volm3::UsageError("unexpected argument " + options.Positional().front());
    TMemTable table;
    // All of standard input is decoded as one base64 table.
    table.LoadFromBase64(volm3::ReadStdin());
    if (options.Has("--csv"))
        PrintCsv(table);
    else
        PrintJson(table);
    return 0;
}

const volm3::CommandRegistration dataset { "dataset", "[--json|--csv] < BASE64", RunDataset };

} // namespace
