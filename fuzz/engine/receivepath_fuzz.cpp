// A sequence of datagrams delivered to the engine's data-in callback by a
// few known and unknown peers on the buyer's three connections, on one engine
// for the whole run. Input: each datagram is one selector byte, one length
// byte, then that many bytes.

#include "standin_commengine.h"
#include "zarnbasevolm3.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// One QCoreApplication for the process, made after ZARN_COMMENGINE is set and never deleted.
QCoreApplication* Application()
{
    static int argc = 1;
    static char name[] = "fuzz_receivepath";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = [] {
        qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
        return new QCoreApplication(argc, argv);
    }();
    return app;
}

// The buyer's engine with its connections and routes, made once per process.
TZARNBaseVOLM3& BuyerEngine(TStandInCommEngine*& Comm)
{
    static TStandInCommEngine* comm = nullptr;
    static TZARNBaseVOLM3* const engine = [] {
        Application();
        auto* made = new TZARNBaseVOLM3;
        comm = TStandInCommEngine::Latest();
        if (!comm)
            __builtin_trap();
        // Connection IDs 0, 2 and 4 match the fuzz entry's connection table; 7 stays unknown.
        comm->AddConnection(
            0, "MulticastGeneral", TZARNConnectionType::Multicast, "", 8002, "", 8002, true);
        comm->AddConnection(
            2, "UnicastClient", TZARNConnectionType::Unicast, "", 0, "", 8001, true);
        comm->AddConnection(4, "TCPClient", TZARNConnectionType::TCPClient, "", 0, "", 8003, true);
        made->SetMasterNetworkID("BUYER");
        // Route "BR" to application type 3 over connection 2, unscrambled. SendMessage to K1,
        // registered as type 3, uses it.
        made->Routes().Add("BR", 3, 2, false);
        made->SetSecretField("LI", 1);
        // Only "KB" messages are reported as handled by the application.
        made->OnMessageDispatch
            = [](int, const std::string&, const std::string&, int, const std::string& Trigger,
                  const TVariantArray&, bool& Handled) { Handled = Trigger == "KB"; };
        return made;
    }();
    Comm = comm;
    return *engine;
}

// Every input starts from the same peers, serials and empty repeat queue.
void ResetPeers(TZARNBaseVOLM3& Engine, TStandInCommEngine& Comm)
{
    TZARNConnectedUsersCollection fresh;
    // The fresh collection keeps the engine's callbacks before replacing the old one.
    fresh.OnReconnect = Engine.Users().OnReconnect;
    fresh.OnLog = Engine.Users().OnLog;
    Engine.Users() = std::move(fresh);
    // The repeat queue is emptied so the final count bounds this input alone.
    Engine.RepeatQueue() = TZARNMessageQueue();
    Engine.RegisterApplication("MEZO", 0, "127.0.0.2");
    Engine.ConnectUser("MEZO", "127.0.0.2", 4);
    Engine.RegisterApplication("K1", 3, "127.0.0.3");
    Engine.ConnectUser("K1", "127.0.0.3", 0);
    Engine.ConnectUser("K1", "127.0.0.3", 2);
    Engine.JoinMulticast("K1", -1, "239.1.1.1");
    // Recorded calls are cleared so setup calls do not count.
    Comm.Calls.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TStandInCommEngine* comm = nullptr;
    TZARNBaseVOLM3& engine = BuyerEngine(comm);
    ResetPeers(engine, *comm);
    static const char* const addresses[] = { "127.0.0.2", "127.0.0.3", "127.0.0.9", "?" };
    static const int connections[] = { 0, 2, 4, 7 };
    std::size_t p = 0;
    // Each datagram needs two header bytes; its length is clamped to what remains.
    while (p + 2 <= Size) {
        const std::uint8_t selector = Data[p];
        const std::size_t length = std::min<std::size_t>(Data[p + 1], Size - p - 2);
        const std::string datagram(reinterpret_cast<const char*>(Data + p + 2), length);
        p += 2 + length;
        // Selector bits 0-1 pick the connection, bits 2-3 the address and bits 4-6 a port of
        // 8000..8007. Bit 7 delivers data with -1, bit 6 a connect event named by the first 8
        // bytes, and otherwise data goes in with the selector itself.
        const int connection = connections[selector & 3];
        const std::string address = addresses[(selector >> 2) & 3];
        const int port = 8000 + ((selector >> 4) & 7);
        if (selector & 0x80)
            comm->RaiseDataIn(connection, -1, datagram, address, port);
        else if (selector & 0x40)
            comm->RaiseConnected(connection, -1, datagram.substr(0, 8), address, port);
        else
            comm->RaiseDataIn(connection, selector, datagram, address, port);
        // Each round queues a reliable send to K1 and then sweeps the repeats.
        engine.SendMessage("K1", "BR", { datagram }, true);
        engine.RepeatSweep();
    }
    // Each round consumes at least two bytes, so queued repeats beyond Size + 1 mean items are not
    // leaving the queue.
    if (engine.RepeatQueue().Count() > static_cast<int>(Size) + 1)
        __builtin_trap();
    return 0;
}
