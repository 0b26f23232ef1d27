#include "unVOLM3FileLog.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// One typical received-datagram line per iteration: each opens, appends to
// and closes the day's file.
static void BM_FileLogLine(benchmark::State& state)
{
    QTemporaryDir temp;
    TVOLM3FileLog log;
    if (!temp.isValid() || !log.SetDirectory(temp.filePath("ZARN").toStdString())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    log.SetFileName("ABC12");
    const std::string text = "\x01PC\x02"
                             "12;00345;0;3;1;0;\x03\xBF";
    for (auto _ : state)
        log.Log(0, 0, LogDataIn, "KLOK03", "127.0.0.3", 8002, text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileLogLine)->UseRealTime();
