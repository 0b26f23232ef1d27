#pragma once

// A table as the auction sends it: the data-set stream of one table, in
// base64.

#include "base64.h"
#include "datafield.h"
#include "memtable.h"

#include <cstdint>
#include <string>
#include <vector>

struct TTableColumn {
    std::string Name;
    std::int32_t Type;
    std::int32_t Size = 0; // a string column without one holds 30 characters
};

inline std::string TableText(
    const std::vector<TTableColumn>& Columns, const std::vector<std::vector<TFieldValue>>& Rows)
{
    TMemTable table;
    for (const TTableColumn& c : Columns)
        table.DefineField(
            c.Name, c.Type, c.Type == FieldType::String && c.Size == 0 ? 30 : c.Size);
    table.Open();
    for (const auto& row : Rows) {
        table.Append();
        for (std::size_t i = 0; i < row.size(); ++i)
            table.SetValue(static_cast<int>(i), row[i]);
        table.Post();
    }
    return EncodeBase64(table.SaveToStream());
}
