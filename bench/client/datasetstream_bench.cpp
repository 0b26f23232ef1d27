// Decoding and loading a lot table from its base64 text, with the bytes the
// load allocates counted by a replaced global operator new.
#include "base64.h"
#include "memtable.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// Total bytes requested through operator new. Deletes never subtract, so a difference of two
// readings gives the bytes allocated in between.
std::atomic<std::size_t> allocatedBytes { 0 };
}

// malloc gets at least one byte, but the counter adds the requested size, so a zero-size request
// adds nothing.
void* operator new(std::size_t Size)
{
    allocatedBytes.fetch_add(Size, std::memory_order_relaxed);
    if (void* p = std::malloc(Size == 0 ? 1 : Size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* P) noexcept
{
    std::free(P);
}
void operator delete(void* P, std::size_t) noexcept
{
    std::free(P);
}

namespace {

// 1,000 rows of 12 fields, much as the auction sends its next lots.
std::string LotTableText(int Rows)
{
    TMemTable table;
    table.DefineField("Description", FieldType::String, 30);
    table.DefineField("Aantal", FieldType::Integer);
    table.DefineField("Vessel", FieldType::String, 10);
    table.DefineField("Specie", FieldType::String, 15);
    table.DefineField("Weight", FieldType::Float);
    table.DefineField("Grower", FieldType::Integer);
    table.DefineField("Buyer", FieldType::Integer);
    table.DefineField("SalesPrice", FieldType::Currency);
    table.DefineField("Datum", FieldType::Date);
    table.DefineField("Boxes", FieldType::SmallInt);
    table.DefineField("Packaging", FieldType::String, 12);
    table.DefineField("Remark", FieldType::Memo);
    table.Open();
    for (int row = 0; row < Rows; ++row) {
        table.Append();
        table.SetValue("Description", "Kabeljauw " + std::to_string(row));
        table.SetValue("Aantal", std::int64_t { row % 50 + 1 });
        table.SetValue("Vessel", std::string("UK-") + std::to_string(row % 300));
        table.SetValue("Specie", std::string("Gadus morhua"));
        table.SetValue("Weight", 12.5 + row);
        table.SetValue("Grower", std::int64_t { 1000 + row });
        table.SetValue("Buyer", std::int64_t { 4711 });
        table.SetValue("SalesPrice", 3.75);
        table.SetValue("Datum", TDateValue { 738960 });
        table.SetValue("Boxes", std::int64_t { row % 20 });
        table.SetValue("Packaging", std::string("krat 40 kg"));
        // One row in ten gets a memo, so 100 of the 1000 rows carry a remark.
        if (row % 10 == 0)
            table.SetValue("Remark", std::string("afwijkende kwaliteit"));
        table.Post();
    }
    std::string text = EncodeBase64(table.SaveToStream());
    // Breaks the base64 into lines of 76 characters. The first CRLF goes at 76, and each later one
    // 78 further on, because the previous insertion added 2 characters; for example, the second
    // lands at 154.
    for (std::size_t at = 76; at < text.size(); at += 78)
        text.insert(at, "\r\n");
    return text;
}

void BM_LoadLotTableFromBase64(benchmark::State& State)
{
    // Built once, outside the timed loop.
    const std::string text = LotTableText(1000);
    // Declared outside the loop, so its construction is not timed and every iteration loads into
    // the same table.
    TMemTable table;
    std::size_t allocated = 0;
    for (auto _ : State) {
        const std::size_t before = allocatedBytes.load(std::memory_order_relaxed);
        table.LoadFromBase64(text);
        // Overwritten each iteration, so the counter reports only the bytes allocated by the last
        // load.
        allocated = allocatedBytes.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(table.RecordCount());
    }
    // Throughput is measured on the base64 text, line breaks included.
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * text.size()));
    State.counters["input_bytes"] = static_cast<double>(text.size());
    // Bytes allocated by one load per byte of input text.
    State.counters["alloc_per_input_byte"]
        = static_cast<double>(allocated) / static_cast<double>(text.size());
}
BENCHMARK(BM_LoadLotTableFromBase64);

void BM_DecodeBase64(benchmark::State& State)
{
    const std::string text = LotTableText(1000);
    // Decoding alone, on the same text, separates its cost from the table load measured above.
    for (auto _ : State)
        benchmark::DoNotOptimize(DecodeBase64(text));
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * text.size()));
}
BENCHMARK(BM_DecodeBase64);

} // namespace
