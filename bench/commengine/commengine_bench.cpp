// The communication engine's own cost: cutting messages from a TCP stream,
// the hop of a received message through the event queue, one-way TCP throughput between two
// engines, and a small message's round trip through two engines against bare sockets doing the
// same, all on loopback in one process.
#include "zarncommengine.h"
#include "zarndeliveryqueue.h"
#include "zarnframecutter.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include "eventloop.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// argc and argv are static because QCoreApplication keeps references to them. The application is
// created once and shared by every benchmark here.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_commengine";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
}

// From Size 13 up, the message is one byte shorter than Size. For Size 32 the body holds 20 x's
// and is 25 bytes, and four leading bytes plus two trailing ones make 31.
std::string Message(std::size_t Size)
{
    std::string body = "0;0;" + std::string(Size > 12 ? Size - 12 : 1, 'x') + ";";
    std::string message = "\x01PC\x02" + body + "\x03";
    message += '\x55';
    return message;
}

// Port 0 lets the system pick a free port. The server closes when the function returns, leaving
// that port for the engine to bind.
int FreeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A server engine and a client engine linked over loopback TCP.
struct TEnginePair {
    TZARNCommEngine Server;
    TZARNCommEngine Client;
    // Filled from the server's OnConnected. ClientPort stays 0 until then; the constructor waits
    // on it, and the server needs it to reply.
    std::string ClientAddress;
    int ClientPort = 0;
    // Messages received by each engine's OnDataIn; the benchmarks compare them with targets to
    // know when traffic has arrived.
    std::size_t ServerIn = 0;
    std::size_t ClientIn = 0;

    TEnginePair()
    {
        EnsureApplication();
        const int port = FreeTcpPort();
        Server.SetOnConnected(
            [this](int, int, const std::string&, const std::string& Address, int Port) {
                ClientAddress = Address;
                ClientPort = Port;
            });
        Server.SetOnDataIn(
            [this](int, int, const std::string&, const std::string&, int) { ++ServerIn; });
        Client.SetOnDataIn(
            [this](int, int, const std::string&, const std::string&, int) { ++ClientIn; });
        // The server listens as connection 1 on the free port. The client, connection 4, is
        // pointed at the same port and then connected to loopback.
        Server.AddConnection(
            1, "Server", TZARNConnectionType::TCPServer, "127.0.0.1", port, "", 0, true);
        Client.AddConnection(4, "TCPClient", TZARNConnectionType::TCPClient, "", 0, "", port, true);
        Client.ConnectPeer(4, "127.0.0.1");
        ProcessEventsUntil([this] { return ClientPort != 0; });
    }
};

void BM_FrameCutter(benchmark::State& State)
{
    const std::string message = Message(static_cast<std::size_t>(State.range(0)));
    std::string stream;
    // Repeats the message until the stream reaches at least 64 KiB. For Size 32 that is 2115
    // messages of 31 bytes, or 65565 bytes, so perStream is 2115.
    while (stream.size() < 64 * 1024)
        stream += message;
    const std::size_t perStream = stream.size() / message.size();
    TZARNFrameCutter cutter;
    std::string frame;
    for (auto _ : State) {
        // Each iteration feeds the whole stream, then takes frames until Next reports something
        // other than a whole frame.
        cutter.Feed(stream);
        while (cutter.Next(frame) == TZARNFrameCutter::TResult::Frame)
            benchmark::DoNotOptimize(frame.data());
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * perStream));
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * stream.size()));
}
BENCHMARK(BM_FrameCutter)->Arg(32)->Arg(256);

// One delivery posted and run by the event loop, as each received message is.
void BM_DeliveryHop(benchmark::State& State)
{
    EnsureApplication();
    TZARNDeliveryQueue queue;
    std::int64_t delivered = 0;
    for (auto _ : State) {
        const std::int64_t before = delivered;
        queue.Post([&delivered] { ++delivered; });
        // Events are processed until the posted delivery has run, so each iteration times one post
        // and its dispatch.
        while (delivered == before)
            QCoreApplication::processEvents();
    }
    // delivered equals the iteration count, one delivery per iteration.
    State.SetItemsProcessed(delivered);
}
BENCHMARK(BM_DeliveryHop)->UseRealTime();

void BM_TcpOneWay(benchmark::State& State)
{
    TEnginePair pair;
    const std::string message = Message(32);
    constexpr std::size_t Batch = 1000;
    for (auto _ : State) {
        // The target is taken before sending, so only this batch's 1000 messages have to arrive.
        // If the wait returns false, the run is marked as an error.
        const std::size_t target = pair.ServerIn + Batch;
        for (std::size_t i = 0; i < Batch; ++i)
            pair.Client.SendData(4, "127.0.0.1", 0, message);
        if (!ProcessEventsUntil([&] { return pair.ServerIn >= target; }))
            State.SkipWithError("messages lost");
    }
    State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * Batch));
}
BENCHMARK(BM_TcpOneWay)->UseRealTime();

void BM_TcpRoundTripEngine(benchmark::State& State)
{
    TEnginePair pair;
    const std::string message = Message(static_cast<std::size_t>(State.range(0)));
    for (auto _ : State) {
        // ServerIn and ClientIn start equal and each grows by one per iteration, so one target
        // serves both waits.
        const std::size_t target = pair.ClientIn + 1;
        pair.Client.SendData(4, "127.0.0.1", 0, message);
        ProcessEventsUntil([&] { return pair.ServerIn >= target; });
        // The server answers to the client address and port captured by OnConnected in the pair's
        // constructor.
        pair.Server.SendData(1, pair.ClientAddress, pair.ClientPort, message);
        ProcessEventsUntil([&] { return pair.ClientIn >= target; });
    }
}
BENCHMARK(BM_TcpRoundTripEngine)->Arg(32)->Arg(256)->UseRealTime();

void BM_TcpRoundTripBareSocket(benchmark::State& State)
{
    EnsureApplication();
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket client;
    // LowDelayOption disables Nagle's algorithm on both sockets, so small writes go out at once.
    client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ProcessEventsUntil([&] { return server.hasPendingConnections(); });
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    accepted->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray message
        = QByteArray::fromStdString(Message(static_cast<std::size_t>(State.range(0))));
    for (auto _ : State) {
        client.write(message);
        client.flush();
        // Each side waits until a whole message is buffered. The echo then reads exactly that many
        // bytes and writes them back.
        ProcessEventsUntil([&] { return accepted->bytesAvailable() >= message.size(); });
        accepted->write(accepted->read(message.size()));
        accepted->flush();
        ProcessEventsUntil([&] { return client.bytesAvailable() >= message.size(); });
        benchmark::DoNotOptimize(client.read(message.size()));
    }
}
BENCHMARK(BM_TcpRoundTripBareSocket)->Arg(32)->Arg(256)->UseRealTime();

} // namespace
