// The clock screen on the real clock module and communication engine
// library, logged in over the local network and following clock 7, inside a
// private network namespace that the program makes for itself (it needs
// root): the auction's fixed ports and multicast groups stay there.
//
// PriceChangeToRepaint: a clock's multicast price change "PC", from the
// datagram leaving the clock's socket to the price display and the dial
// repainted on the offscreen platform.
//
// LocalClockUnderPriceChanges: a clock run at 20 ms up and 30 ms down while
// the user-interface thread also handles 500 price changes a second (of
// another clock, so that they do not move the shown price). Every 2 ms the
// shown price is compared with the price the elapsed time gives (the ideal
// run, turning at the exact end of the set-back phase); lag is counted in
// clock steps. The same load without a clock run gives the baseline CPU.
// Throughout, the clock module's audio stream plays a looping tone from a
// `volm3 audio-gateway` child into an ALSA file device of a private
// configuration, paced in real time; the datagrams it received and the audio
// it played during the clock run are counted.
// --clock_run_seconds=N sets the length of each run (default 5; 60 by hand).

#include "IKlokDialogs.h"
#include "KlokDataMod.h"
#include "KlokScherm.h"
#include "RegInstUnit.h"
#include "StapTimer.h"
#include "kloklay.h"
#include "latencycounters.h"
#include "privatenetwork.h"
#include "zarncodec.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int ClockID = 7;
constexpr int OtherClockID = 3;
const char* const ClockCluster = "KLOK7";
double g_runSeconds = 5;

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& Time) {
        return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class CountingDialogs : public IKlokDialogs {
public:
    void ShowInformation(const QString&) override { ++Shown; }
    void ShowWarning(const QString&) override { ++Shown; }
    void ShowMessage(const QString&) override { ++Shown; }
    bool ConfirmYesNo(const QString&) override { return false; }
    void OpenUrl(const QString&) override { }
    int Shown = 0;
};

// Notes paint events of the watched widgets.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::vector<QWidget*> Widgets)
        : m_widgets(std::move(Widgets))
        , m_painted(m_widgets.size(), false)
    {
        for (QWidget* widget : m_widgets)
            widget->installEventFilter(this);
    }
    void Reset() { std::fill(m_painted.begin(), m_painted.end(), false); }
    bool AllPainted() const
    {
        return std::all_of(
            m_painted.begin(), m_painted.end(), [](bool Painted) { return Painted; });
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            for (std::size_t i = 0; i < m_widgets.size(); ++i)
                if (m_widgets[i] == Watched)
                    m_painted[i] = true;
        return false;
    }

private:
    std::vector<QWidget*> m_widgets;
    std::vector<bool> m_painted;
};

constexpr int AudioRate = 8000;

// Three seconds of a 440 Hz tone, 16-bit PCM, 8000 Hz mono.
void WriteToneWav(const QString& Path)
{
    constexpr int Samples = 3 * AudioRate;
    const auto le = [](std::string& Out, std::uint32_t Value, int Bytes) {
        for (int i = 0; i < Bytes; ++i)
            Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xff));
    };
    std::string wav = "RIFF";
    le(wav, 36 + 2 * Samples, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2); // PCM
    le(wav, 1, 2); // mono
    le(wav, AudioRate, 4);
    le(wav, 2 * AudioRate, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, 2 * Samples, 4);
    for (int i = 0; i < Samples; ++i) {
        const double sample = 8000 * std::sin(2 * std::numbers::pi * 440 * i / AudioRate);
        le(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(sample)), 2);
    }
    std::ofstream(Path.toStdString(), std::ios::binary) << wav;
}

// Settings in a directory of their own; a private ALSA configuration whose
// output device writes what is played to played.raw; a tone to stream.
struct PrivateEnvironment {
    PrivateEnvironment()
    {
        qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
        std::ofstream(File("asound.conf").toStdString())
            << "pcm.null { type null }\n"
            << "pcm.bench_out { type file slave.pcm \"null\" file \""
            << File("played.raw").toStdString() << "\" format \"raw\" }\n";
        qputenv("ALSA_CONFIG_PATH", File("asound.conf").toLocal8Bit());
        qputenv("ZARN_WAVE_OUT", "bench_out");
        qputenv("ZARN_WAVE_IN", "null");
        WriteToneWav(File("tone.wav"));
    }
    QString File(const char* Name) const { return Config.filePath(QString::fromLatin1(Name)); }
    qint64 PlayedBytes() const { return QFileInfo(File("played.raw")).size(); }
    QTemporaryDir Config;
};

// `volm3 audio-gateway` looping the tone on an ephemeral loopback port; its
// events go to a file, so that reading them costs the client nothing.
class GatewayProcess {
public:
    explicit GatewayProcess(const PrivateEnvironment& Environment)
        : m_events(Environment.File("gateway.jsonl"))
    {
        m_process.setProgram(QStringLiteral(VOLM3_TOOL_PATH));
        m_process.setArguments({ QStringLiteral("audio-gateway"), QStringLiteral("--listen"),
            QStringLiteral("127.0.0.1:0"), QStringLiteral("--wav"), Environment.File("tone.wav"),
            QStringLiteral("--loop") });
        m_process.setStandardOutputFile(m_events);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~GatewayProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    // 0 when it is not listening within 5 s.
    int WaitForPort() const
    {
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QFile events(m_events);
            if (events.open(QIODevice::ReadOnly))
                while (!events.atEnd()) {
                    const QJsonObject event = QJsonDocument::fromJson(events.readLine()).object();
                    if (event[QStringLiteral("event")].toString() == QStringLiteral("listening"))
                        return event[QStringLiteral("port")].toInt();
                }
            QThread::msleep(20);
        }
        return 0;
    }

private:
    QString m_events;
    QProcess m_process;
};

// A logged-in client following clock 7, with the Mezo server's listening
// socket and the clock's sending socket.
struct Client {
    Client()
    {
        Mezo.listen(QHostAddress(QStringLiteral("127.0.0.2")), 8003);
        Settings.SetTidelID(QStringLiteral("B1"));
        Settings.SetMezoClusterID(QStringLiteral("MEZO1"));
        Settings.SetUseInternet(false);
        Klok.SetKlokScherm(&Screen);
        Klok.SetDialogs(&Dialogs);
        Screen.resize(790, 545);
        Screen.show();

        Klok.OpenMezoLink(QStringLiteral("MEZO1"), QStringLiteral("127.0.0.2"));
        Klok.VOLM3LoginResponseParluxTDL(
            "MEZO1", "B1", 0, "224.4.0.", 8002, "224.4.0.100", 0, 0, "", "", "", "", "");
        // Silent until the stream is played; nothing is recorded.
        Klok.UDPAudio.AudioIn().SetActive(false);
        Klok.UDPAudio.AudioOut().SetActive(false);
        Klok.VOLM3ClockInfoUnicastTDL(
            "MEZO1", "B1", ClockID, "Zorur 7", "Z7", false, "127.0.0.4", "", false, ClockCluster);
        Klok.VOLM3ClockBuyerDataTDL("MEZO1", "B1", "B1", ClockID, 1234, true);
        ClockSocket.bind(QHostAddress(QStringLiteral("127.0.0.4")), 0);
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }

    ~Client() { Klok.SetKlokScherm(nullptr); }

    // Connects as the clock module does on "agi", but from any free port: in
    // this one network namespace the gateway's port is the gateway's own.
    // False when no audio was played within 5 s.
    bool PlayAudioStream()
    {
        if (!Gateway)
            Gateway = std::make_unique<GatewayProcess>(Environment);
        const int port = Gateway->WaitForPort();
        if (port == 0)
            return false;
        Klok.UDPAudio.AudioOut().SetActive(true);
        Klok.UDPAudio.Connect("127.0.0.1", port);
        const qint64 before = Environment.PlayedBytes();
        const QDeadlineTimer deadline(5000);
        while (Environment.PlayedBytes() == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Environment.PlayedBytes() != before;
    }

    void StopAudioStream()
    {
        if (Klok.UDPAudio.Connected())
            Klok.UDPAudio.Disconnect();
        Klok.UDPAudio.AudioOut().SetActive(false);
    }

    void SendPriceChange(int Clock, int Price, int StepValue)
    {
        TZARNMessage message;
        message.Trigger = "PC";
        message.Data = { std::to_string(Clock), std::to_string(Price), std::to_string(StepValue) };
        message.RouteInformation.ConnectionType = TZARNConnectionType::Multicast;
        const std::string datagram = ComposeDatagram(message, ';');
        ClockSocket.writeDatagram(datagram.data(), static_cast<qint64>(datagram.size()),
            QHostAddress(QStringLiteral("224.4.0.7")), 8002);
    }

    PrivateEnvironment Environment;
    std::unique_ptr<GatewayProcess> Gateway;
    QTcpServer Mezo;
    TRegInst Settings;
    TdmKlok Klok { Settings, QStringList {} };
    CountingDialogs Dialogs;
    TfrmKlok Screen { Klok, Settings, Dialogs };
    QUdpSocket ClockSocket;
};

std::unique_ptr<Client> g_client;

Client& TheClient()
{
    if (!g_client)
        g_client = std::make_unique<Client>();
    return *g_client;
}

void PriceChangeToRepaint(benchmark::State& State)
{
    Client& client = TheClient();
    TfrmKlok& screen = client.Screen;
    PaintWatch watch({ screen.pnlPrice, screen.KlokCirkel });
    constexpr int WarmUp = 50;
    std::vector<double> latencies;
    int iteration = 0;
    for (auto _ : State) {
        const int price = 100000 - (iteration % 1000) * 10;
        watch.Reset();
        const auto start = std::chrono::steady_clock::now();
        client.SendPriceChange(ClockID, price, 10);
        const QDeadlineTimer deadline(2000);
        while ((!watch.AllPainted() || screen.ShownPrice() != price) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const auto end = std::chrono::steady_clock::now();
        if (deadline.hasExpired()) {
            State.SkipWithError("a price change was not shown");
            break;
        }
        if (++iteration <= WarmUp)
            continue;
        latencies.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    ReportLatencies(State, std::move(latencies));
}

struct LoadFigures {
    double ProcessCpuPercent = 0;
    double TickCpuPercent = 0;
    double PriceChangesPerSecond = 0;
    int MaxLagSteps = 0;
    int MinLagSteps = 0;
    double OneStepBehindPercent = 0;
    std::int64_t MaxTickGapMs = 0;
    long Samples = 0;
    std::uint64_t AudioDatagramsIn = 0;
    long AudioBlocksPlayed = 0;
    double AudioPlayedSeconds = 0;
};

// The price of the ideal run started at 0 ms: up by 10 every 20 ms until it
// has risen by 10, then down by 10 every 30 ms.
constexpr int RunStartPrice = 200000;
int IdealPrice(std::int64_t Elapsed)
{
    if (Elapsed < 20)
        return RunStartPrice;
    return RunStartPrice + 10 - static_cast<int>((Elapsed - 20) / 30) * 10;
}

LoadFigures RunLoad(Client& TheClient, bool WithClockRun)
{
    TdmKlok& klok = TheClient.Klok;
    TfrmKlok& screen = TheClient.Screen;
    LoadFigures figures;
    long handled = 0;
    const auto priceChange = klok.VOLM3.OnPriceChangeTDL;
    klok.VOLM3.OnPriceChangeTDL = [&handled, priceChange](auto&&... Arguments) {
        ++handled;
        priceChange(Arguments...);
    };
    double tickCpu = 0;
    std::int64_t lastTick = 0;
    const auto tick = screen.StapTimer->OnTimer;
    screen.StapTimer->OnTimer = [&] {
        const std::int64_t now = NowMs();
        if (lastTick != 0)
            figures.MaxTickGapMs = std::max(figures.MaxTickGapMs, now - lastTick);
        lastTick = now;
        const double before = ThreadCpuSeconds();
        tick();
        tickCpu += ThreadCpuSeconds() - before;
    };
    TUDPAudio& audio = klok.UDPAudio;
    const auto played = audio.AudioOut().OnAudioPlayed;
    audio.AudioOut().OnAudioPlayed = [&figures, played](auto&&... Arguments) {
        ++figures.AudioBlocksPlayed;
        if (played)
            played(Arguments...);
    };
    const std::uint64_t datagramsBefore = audio.Traffic().DatagramsIn;
    const qint64 playedBytesBefore = TheClient.Environment.PlayedBytes();

    long behind = 0;
    std::int64_t start = 0;
    if (WithClockRun) {
        klok.VOLM3DataMessage(ClockCluster, "B1", ClockID, "KI", 0, false, false, "20|30|10|10|0");
        start = NowMs();
        klok.VOLM3ClockStartTDL(ClockCluster, "B1", ClockID, 10, RunStartPrice, true);
    }
    // Every price change due by the elapsed time goes out on each tick, so
    // that late ticks do not lower the rate.
    constexpr int PriceChangesPerSecond = 500;
    long sent = 0;
    QElapsedTimer loadClock;
    QTimer load;
    load.setTimerType(Qt::PreciseTimer);
    load.setInterval(2);
    QObject::connect(&load, &QTimer::timeout, [&] {
        const long due
            = static_cast<long>(loadClock.nsecsElapsed() * PriceChangesPerSecond / 1000000000);
        for (; sent < due; ++sent)
            TheClient.SendPriceChange(OtherClockID, 5000, 10);
        if (!WithClockRun)
            return;
        const std::int64_t elapsed = NowMs() - start;
        const int difference = screen.ShownPrice() - IdealPrice(elapsed);
        const int lag = (elapsed < 20 ? -difference : difference) / 10;
        figures.MaxLagSteps = std::max(figures.MaxLagSteps, lag);
        figures.MinLagSteps = std::min(figures.MinLagSteps, lag);
        behind += lag >= 1 ? 1 : 0;
        ++figures.Samples;
    });

    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    loadClock.start();
    load.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(g_runSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    load.stop();
    const double wall
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    if (screen.ClockRunning())
        screen.StopClock();
    screen.StapTimer->OnTimer = tick;
    klok.VOLM3.OnPriceChangeTDL = priceChange;
    audio.AudioOut().OnAudioPlayed = played;

    figures.AudioDatagramsIn = audio.Traffic().DatagramsIn - datagramsBefore;
    figures.AudioPlayedSeconds
        = static_cast<double>(TheClient.Environment.PlayedBytes() - playedBytesBefore)
        / (2.0 * AudioRate);

    figures.ProcessCpuPercent = 100 * cpu / wall;
    figures.TickCpuPercent = 100 * tickCpu / wall;
    figures.PriceChangesPerSecond = static_cast<double>(handled) / wall;
    figures.OneStepBehindPercent = figures.Samples
        ? 100.0 * static_cast<double>(behind) / static_cast<double>(figures.Samples)
        : 0;
    return figures;
}

void LocalClockUnderPriceChanges(benchmark::State& State)
{
    Client& client = TheClient();
    if (!client.PlayAudioStream()) {
        State.SkipWithError("the audio stream did not play");
        client.StopAudioStream();
        return;
    }
    for (auto _ : State) {
        const LoadFigures baseline = RunLoad(client, false);
        const LoadFigures run = RunLoad(client, true);
        State.counters["max_lag_steps"] = run.MaxLagSteps;
        State.counters["min_lag_steps"] = run.MinLagSteps;
        State.counters["one_step_behind_pct"] = run.OneStepBehindPercent;
        State.counters["samples"] = static_cast<double>(run.Samples);
        State.counters["max_tick_gap_ms"] = static_cast<double>(run.MaxTickGapMs);
        State.counters["tick_cpu_pct"] = run.TickCpuPercent;
        State.counters["process_cpu_pct"] = run.ProcessCpuPercent;
        State.counters["baseline_cpu_pct"] = baseline.ProcessCpuPercent;
        State.counters["pc_handled_per_s"] = run.PriceChangesPerSecond;
        State.counters["run_seconds"] = g_runSeconds;
        State.counters["audio_datagrams_in"] = static_cast<double>(run.AudioDatagramsIn);
        State.counters["audio_blocks_played"] = static_cast<double>(run.AudioBlocksPlayed);
        State.counters["audio_played_s"] = run.AudioPlayedSeconds;
    }
    client.StopAudioStream();
}

} // namespace

BENCHMARK(PriceChangeToRepaint)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocalClockUnderPriceChanges)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    const std::string flag = "--clock_run_seconds=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0)
            g_runSeconds = std::max(0.1, std::atof(argv[i] + flag.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (!EnterPrivateNetwork("bench_KlokScherm"))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_client.reset();
    return 0;
}
