#pragma once

// A table as a stream of three sections (fields, rows, blob entries), each
// a name, a list begin, its items and a list end.

#include "tablecontent.h"

#include <string>
#include <string_view>

// Reads a whole table. Offsets and sizes come from the field types, not from
// the stream. A row whose record is not RecordLength bytes long, or a stream
// that ends early, throws EReadError "Stream read error"; a wrong tag or a
// field list whose record would not fit 32 bits throws EReadError "Invalid
// property value".
TTableContent ReadDataSet(std::string_view Bytes);

std::string WriteDataSet(const TTableContent& Content);
