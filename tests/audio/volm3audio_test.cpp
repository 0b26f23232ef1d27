// volm3 audio and volm3 audio-gateway as users run them.

#include "audiotestsupport.h"
#include "eventloop.h"
#include "gatewayprocess.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int ExitCode = -1;
    std::vector<QJsonObject> Lines;
    std::string Error;
};

// Runs volm3 with the event loop going, so that a gateway started alongside keeps up.
ToolRun RunVolm3(const QStringList& Arguments)
{
    // Both devices are set to null so that the tool neither plays nor records real sound.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZARN_WAVE_OUT", "null");
    environment.insert("ZARN_WAVE_IN", "null");
    process.setProcessEnvironment(environment);
    process.start(VOLM3_TOOL_PATH, Arguments);
    // The event loop is pumped rather than blocking, so that a GatewayProcess in the same test
    // keeps reading its output. The limit is 30 s.
    EXPECT_TRUE(ProcessEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
    ToolRun run;
    run.ExitCode = process.exitCode();
    // Standard output is read only after exit, one JSON object per line.
    while (process.canReadLine())
        run.Lines.push_back(QJsonDocument::fromJson(process.readLine()).object());
    run.Error = process.readAllStandardError().toStdString();
    return run;
}

class Volm3Audio : public testing::Test {
protected:
    void SetUp() override
    {
        // A 2.4 s tone at 8000 Hz, 16-bit, mono: the format the gateway accepts.
        RunCommand("sox -n -r 8000 -c 1 -b 16 -e signed-integer " + Path("tone.wav")
            + " synth 2.4 sine 440");
    }
    std::string Path(const std::string& Name) const
    {
        return dir.path().toStdString() + "/" + Name;
    }
    QTemporaryDir dir;
};

TEST_F(Volm3Audio, BadInvocationsAreUsageErrors)
{
    // Missing options, a listen address without a port, an extra argument, zero seconds and a port
    // above 65535.
    const QStringList cases[] = {
        { "audio-gateway" },
        { "audio-gateway", "--listen", "127.0.0.1:0" },
        { "audio-gateway", "--wav", "x.wav" },
        { "audio-gateway", "--listen", "127.0.0.1", "--wav", "x.wav" },
        { "audio-gateway", "--listen", "127.0.0.1:0", "--wav", "x.wav", "extra" },
        { "audio", "--cluster-id", "K7" },
        { "audio", "--gateway", "127.0.0.1:9" },
        { "audio", "--gateway", "127.0.0.1:9", "--cluster-id", "K7", "--seconds", "0" },
        { "audio", "--gateway", "127.0.0.1:99999", "--cluster-id", "K7" },
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolRun run = RunVolm3(arguments);
        // Usage errors exit with 2, write exactly one line to standard error starting with "volm3
        // audio", and print nothing on standard output.
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Error.rfind("volm3 audio", 0), 0u) << run.Error;
        EXPECT_EQ(std::count(run.Error.begin(), run.Error.end(), '\n'), 1);
        EXPECT_TRUE(run.Lines.empty());
    }
}

TEST_F(Volm3Audio, TheGatewayRefusesAnythingButPcm8000HzMono)
{
    // Each conversion changes one property of the tone (channels, rate, sample size or encoding)
    // away from the accepted format.
    const char* const conversions[] = { "-c 2", "-r 16000", "-b 8", "-e gsm-full-rate" };
    for (const char* conversion : conversions) {
        SCOPED_TRACE(conversion);
        RunCommand("sox " + Path("tone.wav") + " " + conversion + " " + Path("other.wav"));
        const ToolRun run = RunVolm3({ "audio-gateway", "--listen", "127.0.0.1:0", "--wav",
            QString::fromStdString(Path("other.wav")) });
        // Exit code 1 separates a bad file from a usage error, which exits with 2.
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Error.find("not a WAV file of 16-bit PCM, 8000 Hz, mono"), std::string::npos)
            << run.Error;
    }
}

TEST_F(Volm3Audio, TheAudioCheckPlaysSendsAndReportsEachSecond)
{
    GatewayProcess gateway(
        Path("tone.wav"), { "--record", QString::fromStdString(Path("rec.wav")) });
    const ToolRun run
        = RunVolm3({ "audio", "--gateway", QString("127.0.0.1:%1").arg(gateway.Port()),
            "--cluster-id", "K7", "--seconds", "2", "--transmit" });
    ASSERT_EQ(run.ExitCode, 0) << run.Error;
    // Two seconds give exactly two report lines, one per second.
    ASSERT_EQ(run.Lines.size(), 2u);
    const QJsonObject& first = run.Lines[0];
    const QJsonObject& last = run.Lines[1];
    EXPECT_EQ(first["second"].toInt(), 1);
    EXPECT_TRUE(first["connected"].toBool());
    EXPECT_GT(first["datagramsIn"].toInt(), 10);
    EXPECT_GT(first["blocksPlayed"].toInt(), 10);
    EXPECT_EQ(first["errors"].toArray().size(), 0);
    EXPECT_FALSE(last["connected"].toBool());
    // The last report follows the tool's own Disconnect, so the stream reports itself
    // disconnected.
    EXPECT_EQ(last["errors"].toArray(), QJsonArray { "Audio.disconnect" });
    // Each incoming audio datagram carries at least one 65-byte block plus its kind byte, so at
    // least 66 bytes.
    EXPECT_GE(last["bytesIn"].toInt(), last["datagramsIn"].toInt() * 66);
    EXPECT_GT(last["datagramsOut"].toInt(), 10);
    EXPECT_EQ(last["blocksDropped"].toInt(), 0);

    ASSERT_TRUE(gateway.WaitFor("disconnect", 1));
    EXPECT_EQ(gateway.Events("connect").at(0)["clusterId"].toString(), "K7");
    EXPECT_GT(gateway.Events("audio").size(), 10u);
    // Everything sent but the connect and disconnect datagrams ("\x02K7", "\x03K7") and
    // the kind byte of each audio datagram was recorded.
    const int audioDatagrams = last["datagramsOut"].toInt() - 2;
    EXPECT_EQ(static_cast<int>(ReadWav(Path("rec.wav")).Data.size()),
        last["bytesOut"].toInt() - 6 - audioDatagrams);
}

} // namespace
