// Base64 table text to a loaded table, every display text, and a save that
// must load back to the same stream.
#include "dataerrors.h"
#include "memtable.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TMemTable table;
    try {
        table.LoadFromBase64(std::string_view(reinterpret_cast<const char*>(Data), Size));
    } catch (const EReadError&) {
        if (table.Active() || table.FieldCount() != 0 || table.RecordCount() != 0)
            std::abort();
        return 0;
    }
    for (table.First(); !table.Eof(); table.Next())
        for (int field = 0; field < table.FieldCount(); ++field) {
            try {
                table.IsNull(field);
                table.DisplayText(field);
            } catch (const EDatabaseError&) {
            }
        }
    const std::string saved = table.SaveToStream();
    TMemTable reloaded;
    reloaded.LoadFromStream(saved);
    if (reloaded.SaveToStream() != saved)
        std::abort();
    return 0;
}
