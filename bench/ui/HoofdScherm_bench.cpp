// The program as a buyer runs it: the main window with its key hook and the
// clock screen, the real clock module and communication engine library,
// logged in over the local network and following clock 7, inside a private
// network namespace that the program makes for itself (it needs root).
//
// SpaceToBuyDatagram: from the Space key press handed to the application
// (as the platform hands it over) to the "KKM" datagram on the wire, taken
// from the kernel's receive time stamp on a socket in the clock's group.
//
// LoggedInIdle: the resident memory of the logged-in client after it has
// idled for a few seconds, and its wake-ups (voluntary context switches) a
// second meanwhile.

#include "HoofdScherm.h"
#include "KlokDataMod.h"
#include "KlokScherm.h"
#include "RegInstUnit.h"
#include "latencycounters.h"
#include "privatenetwork.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Hands a key event to the application as the platform plug-in does (QtGui
// exports it for the test library).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* Window, QEvent::Type Type, int Key,
    Qt::KeyboardModifiers Modifiers, const QString& Text = QString(), bool AutoRepeat = false,
    ushort Count = 1);

namespace {

constexpr int ClockID = 7;
const char* const ClockGroup = "224.4.0.7";
constexpr int ClockPort = 8002;

void RunEventsFor(int Ms)
{
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double RealtimeMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// A socket in the clock's multicast group that time-stamps what arrives.
class ClockListener {
public:
    ClockListener()
    {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(m_socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const timeval timeout { 1, 0 };
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(ClockPort);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ip_mreq group {};
        inet_pton(AF_INET, ClockGroup, &group.imr_multiaddr);
        setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
    }
    ~ClockListener() { close(m_socket); }

    // Drops what is waiting.
    void Drain()
    {
        char buffer[2048];
        while (recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) { }
    }

    // The arrival time (µs, real-time clock) of the next datagram holding
    // Trigger, or a negative value after a second without one.
    double NextArrival(const std::string& Trigger)
    {
        for (;;) {
            char buffer[2048];
            char control[256];
            iovec part { buffer, sizeof buffer };
            msghdr message {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = recvmsg(m_socket, &message, 0);
            if (size < 0)
                return -1;
            if (std::string(buffer, static_cast<std::size_t>(size)).find(Trigger)
                == std::string::npos)
                continue;
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp {};
                    std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                    return static_cast<double>(stamp.tv_sec) * 1e6
                        + static_cast<double>(stamp.tv_nsec) / 1e3;
                }
            }
            return -1;
        }
    }

private:
    int m_socket = -1;
};

// The program logged in and following clock 7 as this buyer, its settings
// in a directory of their own, the audio devices closed (ALSA's null
// devices would not keep real time).
struct Program {
    Program()
    {
        Settings.SetTidelID(QStringLiteral("B1"));
        Settings.SetMezoClusterID(QStringLiteral("MEZO1"));
        Settings.SetUseInternet(false);
        Mezo.listen(QHostAddress(QStringLiteral("127.0.0.2")), 8003);
        Main.tmrStart.stop();
        Main.show();
        Main.windowHandle()->requestActivate();
        Klok.OpenMezoLink(QStringLiteral("MEZO1"), QStringLiteral("127.0.0.2"));
        Klok.VOLM3LoginResponseParluxTDL(
            "MEZO1", "B1", 0, "224.4.0.", 8002, "224.4.0.100", 0, 0, "", "", "", "", "");
        Klok.UDPAudio.AudioIn().SetActive(false);
        Klok.UDPAudio.AudioOut().SetActive(false);
        Klok.VOLM3ClockInfoUnicastTDL(
            "MEZO1", "B1", ClockID, "Zorur 7", "Z7", false, "127.0.0.4", "", false, "KLOK7");
        Klok.VOLM3ClockBuyerDataTDL("MEZO1", "B1", "B1", ClockID, 1234, true);
        RunEventsFor(200);
    }

    struct Environment {
        Environment()
        {
            qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
            qputenv("ZARN_WAVE_OUT", "null");
            qputenv("ZARN_WAVE_IN", "null");
        }
        QTemporaryDir Config;
    } Private;
    TRegInst Settings;
    QTcpServer Mezo;
    TdmKlok Klok { Settings, QStringList {} };
    TfrmHoofdScherm Main { Klok, Settings };
};

std::unique_ptr<Program> g_program;

Program& TheProgram()
{
    if (!g_program)
        g_program = std::make_unique<Program>();
    return *g_program;
}

void SpaceToBuyDatagram(benchmark::State& State)
{
    Program& program = TheProgram();
    TfrmKlok& screen = program.Main.frmKlok();
    QWindow* window = program.Main.windowHandle();
    ClockListener clock;
    std::vector<double> latencies;
    constexpr int WarmUp = 20;
    int iteration = 0;
    for (auto _ : State) {
        screen.ClockStart(ClockID, 10, 200000, false, true);
        RunEventsFor(2);
        clock.Drain();
        const double start = RealtimeMicroseconds();
        qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        const double arrival = clock.NextArrival("KKM");
        qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        if (arrival < 0 || screen.BuyingState() != TfrmKlok::BuyingDone) {
            State.SkipWithError("Space sent no \"KKM\"");
            break;
        }
        if (++iteration > WarmUp)
            latencies.push_back(arrival - start);
    }
    ReportLatencies(State, std::move(latencies));
}

long ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long VoluntarySwitches()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

void LoggedInIdle(benchmark::State& State)
{
    TheProgram();
    constexpr int IdleMs = 5000;
    for (auto _ : State) {
        const long switches = VoluntarySwitches();
        RunEventsFor(IdleMs);
        State.counters["wakeups_per_s"]
            = static_cast<double>(VoluntarySwitches() - switches) * 1000.0 / IdleMs;
    }
    State.counters["resident_MB"] = static_cast<double>(ResidentKilobytes()) / 1024.0;
}

} // namespace

BENCHMARK(SpaceToBuyDatagram)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoggedInIdle)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    if (!EnterPrivateNetwork("bench_HoofdScherm"))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_program.reset();
    return 0;
}
