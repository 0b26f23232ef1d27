/*
 * Test scaffolding for the message engine. EngineTest points the engine at the library in
 * STANDIN_COMMENGINE_PATH through the ZARN_COMMENGINE variable, and takes the communication engine
 * that library created. It then declares multicast, TCP client and unicast connections under the
 * numbers in the anonymous enums. FakeClock is made current first, so tests move time by changing
 * NowMs, and CapturingLog keeps every protocol line and banner for inspection. Datagram and Parsed
 * go through ComposeDatagram and ParseDatagram, so expected wire text is built the same way the
 * engine builds it.
 */
#pragma once

// A message engine on the stand-in communication engine, with the buyer's
// three connections declared, a fake clock, and every error and log line
// captured.

#include "standin_commengine.h"
#include "zarnbasevolm3.h"
#include "zarnclock.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FakeClock : public TZARNClock {
public:
    // Whole milliseconds scaled to nanoseconds: the starting 1,000,000 ms reads as
    // 1,000,000,000,000 ns, and a test's +40 advances it by 40,000,000 ns.
    std::int64_t MonotonicNanoseconds() const override { return NowMs * 1'000'000; }
    std::int64_t NowMs = 1'000'000;
};

// One Log call kept field for field, so tests can compare connection, kind, peer, address, port
// and text together.
struct LogLine {
    int ConnectionID;
    int Kind;
    std::string NetworkID;
    std::string Address;
    int Port;
    std::string Text;
};

class CapturingLog : public IZARNBaseVOLM3Logging {
public:
    // Banner text goes to Banners rather than Lines, so Lines holds only the per-datagram and
    // error entries that tests count.
    void WriteLine(int, const std::string& Text) override { Banners.push_back(Text); }
    void Log(int ConnectionID, int, int Kind, const std::string& NetworkID,
        const std::string& Address, int Port, const std::string& Text) override
    {
        Lines.push_back({ ConnectionID, Kind, NetworkID, Address, Port, Text });
    }
    // Attaching an engine appends its version text to Banners; a null engine only clears the
    // pointer, which a test checks after SetLoggingForm(nullptr).
    void SetEngine(IZARNBaseVOLM3* Value) override
    {
        Engine = Value;
        if (Engine) {
            std::string version;
            Engine->GetVersionText(version);
            Banners.push_back(version);
        }
    }
    void SetFileName(const std::string& Name) override { FileName = Name; }
    void LogStarted() override { }
    void LogEnded() override { }
    void SetActive(bool) override { }

    // Keeps arrival order, so back() is the latest line of that kind.
    std::vector<LogLine> OfKind(int Kind) const
    {
        std::vector<LogLine> result;
        for (const auto& line : Lines)
            if (line.Kind == Kind)
                result.push_back(line);
        return result;
    }

    std::vector<LogLine> Lines;
    std::vector<std::string> Banners;
    std::string FileName;
    IZARNBaseVOLM3* Engine = nullptr;
};

// Connection numbers passed to AddConnection and seen as ConnectionID in handlers and log lines.
enum : int { Multicast = 0, Unicast = 2, Tcp = 4 };
// Application kinds given to RegisterApplication and Routes().Add; a route applies to a peer
// through this kind.
enum : int { MezoType = 0, GatewayType = 1, ClockType = 3 };

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the engine is built, so the engine reads FakeClock from the start.
        TZARNClock::SetCurrent(&Clock);
        // Must be set before make_unique, because the engine finds its communication library
        // through this variable; EngineWithoutLibrary uses the same variable to make loading fail.
        qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
        Engine = std::make_unique<TZARNBaseVOLM3>();
        Comm = TStandInCommEngine::Latest();
        // Null means the library did not load; ASSERT_NE stops SetUp so no test runs against a
        // null Comm.
        ASSERT_NE(Comm, nullptr);
        // Errors are stored as code, space, message, e.g. 111 and "Connection refused" become "111
        // Connection refused", the form tests compare.
        Engine->OnError = [this](int Code, const std::string& Message) {
            Errors.push_back(std::to_string(Code) + " " + Message);
        };
        Engine->SetMasterNetworkID("BUYER1");
        Comm->AddConnection(Multicast, "MulticastGeneral", TZARNConnectionType::Multicast, "", 8002,
            "", 8002, true);
        Comm->AddConnection(
            Tcp, "TCPClient", TZARNConnectionType::TCPClient, "", 0, "", 8003, true);
        Comm->AddConnection(
            Unicast, "UnicastClient", TZARNConnectionType::Unicast, "", 0, "", 8001, true);
        // Declaring the connections is recorded as calls too; clearing here lets tests count only
        // their own SendData and CloseAll calls.
        Comm->Calls.clear();
    }

    void TearDown() override
    {
        // The engine goes first, while FakeClock is still current and still alive.
        Engine.reset();
        TZARNClock::SetCurrent(nullptr);
    }

    void AttachLog()
    {
        Log = std::make_shared<CapturingLog>();
        Engine->SetLoggingForm(Log);
    }

    // A clock peer registered and connected on multicast and unicast.
    void AddClock(const std::string& NetworkID, const std::string& Address)
    {
        Engine->RegisterApplication(NetworkID, ClockType, Address);
        Engine->ConnectUser(NetworkID, Address, Multicast);
        Engine->ConnectUser(NetworkID, Address, Unicast);
    }

    // An ordinary message as the peer would send it on a connection type.
    static std::string Datagram(TZARNConnectionType Type, const std::string& Trigger,
        std::vector<std::string> Fields, int Serial = 0, int ClientNumber = 1, int RepeatCount = 0)
    {
        // Every route field is set explicitly and ComposeDatagram uses ';', so an expected
        // datagram matches what the engine composes for the same values.
        TZARNMessage msg;
        msg.Trigger = Trigger;
        msg.Data.assign(Fields.begin(), Fields.end());
        msg.RouteInformation.ConnectionType = Type;
        msg.RouteInformation.ClientNumber = ClientNumber;
        msg.RouteInformation.Serial = Serial;
        msg.RouteInformation.RepeatCount = RepeatCount;
        return ComposeDatagram(msg, ';');
    }

    // A failed parse is not reported; callers read whatever msg holds afterwards.
    static TZARNMessage Parsed(const std::string& Datagram, TZARNConnectionType Type)
    {
        TZARNMessage msg;
        ParseDatagram(Datagram, Type, ';', msg);
        return msg;
    }

    FakeClock Clock;
    std::unique_ptr<TZARNBaseVOLM3> Engine;
    TStandInCommEngine* Comm = nullptr;
    std::shared_ptr<CapturingLog> Log;
    std::vector<std::string> Errors;
};
