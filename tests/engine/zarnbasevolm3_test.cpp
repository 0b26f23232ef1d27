/*
 * Drives TZARNBaseVOLM3 through the EngineTest fixture. Tests register peers, add routes and send
 * messages, feed traffic back through the comm engine's Raise calls, then check the recorded
 * SendData calls, the handlers fired, the Errors strings and the captured log. Time moves only
 * through Clock.NowMs and explicit RepeatSweep calls, except in the event loop test, which unhooks
 * FakeClock and waits on the engine's timer. EngineWithoutLibrary builds its own engine from
 * library paths that fail and calls each public operation, checking that none crashes.
 */
#include "engine_fixture.h"

#include "eventloop.h"

#include <limits>
#include <stdexcept>

using Type = TZARNConnectionType;

TEST_F(EngineTest, LoadsTheLibraryAndReportsItsVersionAndConnections)
{
    // The version text joins the engine's version to the library's; the connection listing starts
    // with connection 0 and names each connected user with its kind in parentheses, here ClockType
    // 3.
    std::string text;
    Engine->GetVersionText(text);
    EXPECT_EQ(text, "VOLM3 v1.00 - ZARN Communicationengine v9.87");
    AddClock("K1", "127.0.0.2");
    Engine->GetConnectionsText(text);
    EXPECT_EQ(text.rfind("0 MulticastGeneral\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nTZARNConnectedUserItem : K1 127.0.0.2 (3):\r\n"), std::string::npos);
}

TEST(EngineWithoutLibrary, EveryOperationChecksAndNothingCrashes)
{
    // Both paths must leave CommEngine null; each gets its own engine, built after the variable
    // changes.
    for (const char* path : { "/nonexistent/libnothing.so", NOEXPORT_COMMENGINE_PATH }) {
        SCOPED_TRACE(path);
        qputenv("ZARN_COMMENGINE", QByteArray(path));
        TZARNBaseVOLM3 engine;
        EXPECT_EQ(engine.CommEngine(), nullptr);
        const auto log = std::make_shared<CapturingLog>();
        engine.SetLoggingForm(log);
        std::vector<std::string> errors;
        engine.OnError = [&](int, const std::string& Message) { errors.push_back(Message); };

        std::string text;
        engine.GetVersionText(text);
        // With no library the library version is empty, so the text ends right after the v.
        EXPECT_EQ(text, "VOLM3 v1.00 - ZARN Communicationengine v");
        engine.GetConnectionsText(text);
        EXPECT_EQ(text.rfind("\r\n", 0), 0u);

        EXPECT_TRUE(engine.RegisterApplication("K1", ClockType, "127.0.0.2"));
        engine.ConnectUser("K1", "127.0.0.2", Unicast);
        engine.JoinMulticast("K1", -1, "239.1.1.1");
        // No connection exists, so the send ends in the same no-route error the library-backed
        // engine gives, reported once.
        engine.SendMessage("K1", "BR", { std::string("1") }, true);
        EXPECT_EQ(errors, (std::vector<std::string> { "No route found for message BR to K1" }));
        // The peer operations log as they do with the library.
        std::vector<std::string> texts;
        for (const auto& line : log->Lines)
            if (line.Text.find("Connect to user") == 0
                || line.Text.find("MULTICAST") != std::string::npos)
                texts.push_back(line.Text);
        // ConnectUser still logs its line, but the JoinMulticast call above writes no MULTICAST
        // line.
        EXPECT_EQ(texts, (std::vector<std::string> { "Connect to user K1 [127.0.0.2]" }));
        engine.LeaveAllMulticast("K1");
        engine.DisconnectUser("K1", Unicast);
        engine.CloseConnections();
        TZARNMessage msg;
        // Parsing works without the library and leaves Valid false for this datagram.
        engine.ParseMessage(Unicast,
            "\x01"
            "PC\x02"
            "1;1;0;5;\x03\x10",
            msg);
        EXPECT_FALSE(msg.RouteInformation.Valid);
        engine.RepeatSweep();
    }
}

TEST_F(EngineTest, RouteLookupErrors)
{
    // BR applies only to ClockType peers, so GW, a gateway, matches no route.
    Engine->Routes().Add("BR", ClockType, Unicast, false);
    Engine->RegisterApplication("GW", GatewayType, "127.0.0.3");

    Engine->SendMessage("GW", "BR", { std::string("1") }, false);
    EXPECT_EQ(Errors, (std::vector<std::string> { "0 No route found for message BR to GW" }));

    Errors.clear();
    // An unknown peer gives two errors in this order: the route lookup first, then the general
    // no-route message.
    Engine->SendMessage("NOBODY", "BR", { std::string("1") }, false);
    EXPECT_EQ(Errors,
        (std::vector<std::string> {
            "0 Message route not found BR NOBODY", "0 No route found for message BR to NOBODY" }));

    // A route to a connection the engine does not have, and a peer without a record.
    Errors.clear();
    // Connection 7 was never declared, and GW never connected on Tcp, so neither message reaches
    // SendData.
    Engine->Routes().Add("KW", GatewayType, 7, false);
    Engine->Routes().Add("li", GatewayType, Tcp, false);
    Engine->SendMessage("GW", "KW", {}, false);
    Engine->SendMessage("GW", "li", {}, false);
    EXPECT_EQ(Errors,
        (std::vector<std::string> {
            "0 No route found for message KW to GW", "0 No route found for message li to GW" }));
    EXPECT_TRUE(Comm->CallsOf("SendData").empty());
}

TEST_F(EngineTest, SendsAlongTheRouteOfThePeersKind)
{
    Engine->Routes().Add("BR", ClockType, Unicast, false);
    // Only KKM is added with the last flag set; its datagram is expected to hold zarn::ESC at
    // index 9 below.
    Engine->Routes().Add("KKM", ClockType, Multicast, true);
    Engine->Routes().Add("KW", MezoType, Tcp, false);
    AddClock("K1", "127.0.0.2");
    Engine->JoinMulticast("K1", Multicast, "239.1.1.1");
    Engine->RegisterApplication("MEZO", MezoType, "127.0.0.3");
    Engine->ConnectUser("MEZO", "127.0.0.3", Tcp);
    Comm->Calls.clear();

    Engine->SendMessage("K1", "BR", { std::int64_t { 12 }, std::string("ABC") }, false);
    Engine->SendMessage("K1", "BR", { std::int64_t { 13 } }, false);
    Engine->SendMessage("K1", "KKM", { std::string("x") }, false);
    Engine->SendMessage("MEZO", "KW", { std::string("3") }, false);

    const auto sends = Comm->CallsOf("SendData");
    ASSERT_EQ(sends.size(), 4u);
    // The client number is assigned when K1 connects, and the expected datagram must carry it.
    const int clientNumber = Engine->Users().FindByNetworkID("K1")->ClientNumber;
    EXPECT_EQ(sends[0].Address, "127.0.0.2");
    EXPECT_EQ(sends[0].Port, 8001) << "record port -1 means the connection's remote port";
    EXPECT_EQ(sends[0].Datagram, Datagram(Type::Unicast, "BR", { "12", "ABC" }, 0, clientNumber));
    // Serials count per peer: the second BR to K1 carries 1 after the first carried 0.
    EXPECT_EQ(Parsed(sends[1].Datagram, Type::Unicast).RouteInformation.Serial, 1);

    EXPECT_EQ(sends[2].Address, "239.1.1.1");
    EXPECT_EQ(sends[2].Port, 8002);
    EXPECT_EQ(sends[2].Datagram[9], zarn::ESC) << "scrambled route";
    EXPECT_EQ(sends[3].Address, "127.0.0.3");
    EXPECT_EQ(sends[3].Port, 8003);
    // MEZO's first message starts at serial 0, apart from the serials K1 used.
    EXPECT_EQ(Parsed(sends[3].Datagram, Type::TCPClient).RouteInformation.Serial, 0);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(EngineTest, ReliableUnicastGoesOutExactlyThreeTimesWithOneSerial)
{
    Engine->Routes().Add("BR", ClockType, Unicast, false);
    Engine->Routes().Add("KW", ClockType, Tcp, false);
    AddClock("K1", "127.0.0.2");
    Engine->ConnectUser("K1", "127.0.0.2", Tcp);
    // A reliable message on a Tcp route is not queued; neither is the plain BR after it.
    Engine->SendMessage("K1", "KW", { std::string("tcp") }, true);
    Engine->SendMessage("K1", "BR", { std::string("1") }, false);
    Engine->SendMessage("K1", "BR", { std::string("2") }, true);
    EXPECT_EQ(Engine->RepeatQueue().Count(), 1) << "only the reliable unicast message is queued";

    // The peer's acknowledgement does not shorten the repeats.
    const int port = 8001;
    // Raised after the reliable BR is queued, and expected to leave the queued entry in place.
    Comm->RaiseDataIn(Unicast, 1,
        "\x06\x01"
        "BR\x02"
        "1;0;\x03\x10",
        "127.0.0.2", port);
    // Ten 40 ms steps, 400 ms in all, cover both repeats; after the third copy the entry leaves
    // the queue and later sweeps send nothing.
    for (int step = 0; step < 10; ++step) {
        Clock.NowMs += 40;
        Engine->RepeatSweep();
    }
    std::vector<std::pair<int, int>> serialAndRepeat;
    for (const auto& call : Comm->CallsOf("SendData")) {
        const TZARNMessage msg = Parsed(call.Datagram, Type::Unicast);
        if (msg.Trigger == "BR" && FieldToString(msg.Data[0]) == "2")
            serialAndRepeat.emplace_back(
                msg.RouteInformation.Serial, msg.RouteInformation.RepeatCount);
    }
    // BR "1" took serial 0, so all three copies of BR "2" carry serial 1, with RepeatCount 0, 1
    // and 2.
    EXPECT_EQ(serialAndRepeat, (std::vector<std::pair<int, int>> { { 1, 0 }, { 1, 1 }, { 1, 2 } }));
    EXPECT_EQ(Engine->RepeatQueue().Count(), 0);
    // One Tcp send, one plain BR and three copies of the reliable BR.
    EXPECT_EQ(Comm->CallsOf("SendData").size(), 1u + 1u + 3u);
}

// A failure inside the repeat sweep (here the protocol log) is reported and
// leaves the sweep able to run again.
TEST_F(EngineTest, AFailingRepeatIsReportedAndTheNextRepeatStillGoesOut)
{
    class FailingLog : public CapturingLog {
    public:
        void Log(int ConnectionID, int ClientID, int Kind, const std::string& NetworkID,
            const std::string& Address, int Port, const std::string& Text) override
        {
            CapturingLog::Log(ConnectionID, ClientID, Kind, NetworkID, Address, Port, Text);
            if (Kind == LogDataOut && Failures-- > 0)
                throw std::runtime_error("log broke");
        }
        int Failures = 0;
    };
    const auto log = std::make_shared<FailingLog>();
    Engine->SetLoggingForm(log);
    Engine->Routes().Add("BR", ClockType, Unicast, false);
    AddClock("K1", "127.0.0.2");
    Engine->SendMessage("K1", "BR", { std::string("1") }, true);

    // Set after SendMessage so the first send logs normally; the next DataOut line throws once.
    log->Failures = 1;
    // Each 150 ms step makes the next repeat due, as the final counts show.
    Clock.NowMs += 150;
    EXPECT_NO_THROW(Engine->RepeatSweep());
    EXPECT_EQ(Errors, std::vector<std::string> { "0 log broke" });
    Clock.NowMs += 150;
    Engine->RepeatSweep();
    // The sweep after the failure still sends, giving three SendData calls and an empty queue.
    EXPECT_EQ(Comm->CallsOf("SendData").size(), 3u);
    EXPECT_EQ(Engine->RepeatQueue().Count(), 0);
}

TEST_F(EngineTest, RepeatTimerRunsOnTheEventLoop)
{
    // Without FakeClock, NowMs no longer drives time, so the repeats depend on the engine's timer
    // firing inside the event loop.
    TZARNClock::SetCurrent(nullptr);
    // A 40 ms repeat interval on the unicast connection keeps the wait short.
    Comm->Connections[Unicast].RepeatInterval = 40;
    Engine->Routes().Add("BR", ClockType, Unicast, false);
    AddClock("K1", "127.0.0.2");
    Engine->SendMessage("K1", "BR", { std::string("1") }, true);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Comm->CallsOf("SendData").size() == 3; }));
    // Another 150 ms with no fourth send shows that nothing more goes out once the entry is done.
    ProcessEventsFor(150);
    EXPECT_EQ(Comm->CallsOf("SendData").size(), 3u);
}

TEST_F(EngineTest, ReceivedMessagesAreDispatchedWithTheSendersNetworkID)
{
    AddClock("K1", "127.0.0.2");
    std::vector<std::string> seen;
    Engine->OnDataIn
        = [&](int, int, const std::string&, const std::string&, int) { seen.push_back("in"); };
    Engine->OnMessageDispatch
        = [&](int Conn, const std::string& Id, const std::string& Host, int Port,
              const std::string& Trigger, const TVariantArray& Data, bool& Handled) {
              seen.push_back("dispatch " + std::to_string(Conn) + " " + Id + " " + Host + ":"
                  + std::to_string(Port) + " " + Trigger + " " + FieldToString(Data[0]));
              Handled = Trigger == "KB";
          };
    Engine->OnUnknownMessage
        = [&](int, const std::string&, const std::string&, int, const std::string& Trigger,
              const TVariantArray&) { seen.push_back("unknown " + Trigger); };

    // Each datagram fires OnDataIn first; the handler leaves PC unhandled, so OnUnknownMessage
    // follows the dispatch.
    Comm->RaiseDataIn(
        Multicast, -1, Datagram(Type::Multicast, "PC", { "500" }), "127.0.0.2", 40000);
    Comm->RaiseDataIn(Unicast, 1, Datagram(Type::Unicast, "KB", { "7" }, 1), "127.0.0.2", 8001);
    // A hand-built datagram that the expected output treats as invalid: OnDataIn fires and nothing
    // follows.
    Comm->RaiseDataIn(Unicast, 1,
        "\x01"
        "KB\x02"
        "1;2;0;\x03\x10",
        "127.0.0.2", 8001);
    EXPECT_EQ(seen,
        (std::vector<std::string> { "in", "dispatch 0 K1 127.0.0.2:40000 PC 500", "unknown PC",
            "in", "dispatch 2 K1 127.0.0.2:8001 KB 7", "in" }))
        << "the multicast sender is found by address alone; an invalid datagram stops after "
           "OnDataIn";
}

TEST_F(EngineTest, RepeatedUnicastSerialsAreDropped)
{
    AddClock("K1", "127.0.0.2");
    std::vector<int> dispatched;
    Engine->OnMessageDispatch = [&](int, const std::string&, const std::string&, int,
                                    const std::string&, const TVariantArray& Data, bool& Handled) {
        dispatched.push_back(FieldToInteger(Data[0]));
        Handled = true;
    };
    auto receive = [&](int Serial, bool Ack = false) {
        std::string datagram = Datagram(Type::Unicast, "KB", { std::to_string(Serial) }, Serial);
        if (Ack)
            datagram = "\x06" + Datagram(Type::TCPClient, "KB", { std::to_string(Serial) }, Serial);
        Comm->RaiseDataIn(Unicast, 1, datagram, "127.0.0.2", 8001);
    };
    // 0 and 1 pass, the repeated 1 and the older 0 are dropped, 5 jumps ahead and passes, and 3 is
    // older than 5 and dropped.
    for (int serial : { 0, 1, 1, 0, 5, 3 })
        receive(serial);
    EXPECT_EQ(dispatched, (std::vector<int> { 0, 1, 5 }));

    dispatched.clear();
    receive(2, true);
    receive(2, true);
    EXPECT_EQ(dispatched, (std::vector<int> { 2, 2 })) << "acknowledgements are never dropped";

    // A disconnect of the named peer, and "_UCC", let serial 0 in again.
    dispatched.clear();
    // A disconnect naming K1 resets its last serial so 0 passes again, and the _UCC control
    // message does the same.
    Comm->RaiseDisconnected(Unicast, 1, "K1", "127.0.0.2", 8001);
    receive(0);
    Comm->RaiseDataIn(
        Unicast, 1, ComposeControlMessage("_UCC", "3;127.0.0.9;K1"), "127.0.0.2", 8001);
    receive(0);
    EXPECT_EQ(dispatched, (std::vector<int> { 0, 0 }));
}

TEST_F(EngineTest, SerialWrapAroundIsAcceptedButOldSerialsAreNot)
{
    AddClock("K1", "127.0.0.2");
    std::vector<int> dispatched;
    Engine->OnMessageDispatch = [&](int, const std::string&, const std::string&, int,
                                    const std::string&, const TVariantArray&, bool& Handled) {
        dispatched.push_back(0);
        Handled = true;
    };
    const int min = std::numeric_limits<int>::min();
    const int max = std::numeric_limits<int>::max();
    // Cases run in order, each against the serial the previous case left. After 99998, 60000 and
    // 49999 are less than 50000 back and dropped, while 49998, exactly 50000 back, counts as a
    // wrap. Likewise 0 after 49998 is dropped, but 0 after 50000 passes. In the crafted cases no
    // negative serial passes, even where the difference would overflow an int, and 0 after max
    // passes.
    const struct {
        int Last; // set before the case when not 0
        int Serial;
        bool Passes;
    } cases[]
        = { { 99998, 99998, false }, { 0, 60000, false }, { 0, 49999, false }, { 0, 49998, true },
              { 0, 0, false }, { 0, 50000, true }, { 0, 0, true }, { 0, 0, false }, { 0, 1, true },
              // Crafted serials: none of them is a wrap of the counter.
              { -1, min, false }, { 0, -1, false }, { 0, 0, true }, { 0, max, true },
              { 0, min, false }, { 0, 0, true }, { max, -1, false } };
    for (const auto& c : cases) {
        if (c.Last != 0)
            Engine->Users().FindByNetworkID("K1")->SetLastReceived(Unicast, c.Last);
        dispatched.clear();
        Comm->RaiseDataIn(
            Unicast, 1, Datagram(Type::Unicast, "KB", { "x" }, c.Serial), "127.0.0.2", 8001);
        EXPECT_EQ(dispatched.size(), c.Passes ? 1u : 0u) << c.Serial;
    }
}

TEST_F(EngineTest, PeerWithoutARecordForTheConnectionHasItsSerialZeroDropped)
{
    Engine->RegisterApplication("K1", ClockType, "127.0.0.2");
    Engine->ConnectUser("K1", "127.0.0.2", Multicast);
    // K1 has only a multicast record, given port 8001 to match the unicast sender; with no unicast
    // record serial 0 is dropped and only serial 1 reaches OnUnknownMessage.
    Engine->Users().FindByNetworkID("K1")->Connections[0].Port = 8001;
    int dispatched = 0;
    Engine->OnUnknownMessage = [&](int, const std::string&, const std::string&, int,
                                   const std::string&, const TVariantArray&) { ++dispatched; };
    Comm->RaiseDataIn(Unicast, 1, Datagram(Type::Unicast, "KB", { "x" }, 0), "127.0.0.2", 8001);
    EXPECT_EQ(dispatched, 0);
    Comm->RaiseDataIn(Unicast, 1, Datagram(Type::Unicast, "KB", { "x" }, 1), "127.0.0.2", 8001);
    EXPECT_EQ(dispatched, 1);
}

TEST_F(EngineTest, HandlerExceptionsAreReportedAndNeverEscape)
{
    Engine->OnMessageDispatch
        = [](int, const std::string&, const std::string&, int, const std::string&,
              const TVariantArray&, bool&) { throw std::runtime_error("handler broke"); };
    Engine->OnUnknownMessage = [](int, const std::string&, const std::string&, int,
                                   const std::string&, const TVariantArray&) { throw 42; };
    Engine->OnDataOut = [](int, int, const std::string&, const std::string&, int) {
        throw std::runtime_error("out broke");
    };
    Comm->RaiseDataIn(Multicast, -1, Datagram(Type::Multicast, "PC", { "1" }), "127.0.0.9", 1);
    Comm->RaiseDataOut(Multicast, -1, "x", "127.0.0.9", 1);
    // Both inbound handlers are reported for one datagram, the non-standard throw as Unknown
    // exception, so the first failure does not skip the second handler.
    EXPECT_EQ(Errors,
        (std::vector<std::string> { "0 handler broke", "0 Unknown exception", "0 out broke" }));

    // A throwing OnError has nowhere left to report, and the engine must not let it escape.
    Engine->OnError
        = [](int, const std::string&) { throw std::runtime_error("error handler broke"); };
    EXPECT_NO_THROW(
        Comm->RaiseDataIn(Multicast, -1, Datagram(Type::Multicast, "PC", { "1" }), "127.0.0.9", 1));
}

TEST_F(EngineTest, CallbacksDuringDestructionAreIgnored)
{
    AddClock("K1", "127.0.0.2");
    int events = 0;
    Engine->OnDisconnected
        = [&](int, int, const std::string&, const std::string&, int) { ++events; };
    Engine->OnUnknownMessage = [&](int, const std::string&, const std::string&, int,
                                   const std::string&, const TVariantArray&) { ++events; };
    Engine->OnError = [&](int, const std::string&) { ++events; };
    // Runs while the engine is being destroyed; the events raised then must reach none of the
    // three handlers.
    Comm->OnDestroy = [](TStandInCommEngine& Self) {
        Self.RaiseDisconnected(Unicast, 1, "K1", "127.0.0.2", 8001);
        Self.RaiseDataIn(Multicast, -1, Datagram(Type::Multicast, "PC", { "1" }), "127.0.0.2", 1);
        Self.RaiseError(111, "Connection refused");
    };
    Engine.reset();
    EXPECT_EQ(events, 0);
}

TEST_F(EngineTest, StopLeavesPeersGroupsAndQueuedRepeats)
{
    Engine->Routes().Add("BR", ClockType, Unicast, false);
    AddClock("K1", "127.0.0.2");
    Engine->JoinMulticast("K1", -1, "239.1.1.1");
    Engine->SendMessage("K1", "BR", { std::string("1") }, true);
    // These stop steps clear routes, close all connections once and reset the master ID, but the
    // user, its multicast group and the queued repeat remain.
    Engine->ClearRoutes();
    Engine->CloseConnections();
    Engine->SetMasterNetworkID("");
    EXPECT_EQ(Comm->CallsOf("CloseAll").size(), 1u);
    EXPECT_EQ(Engine->Routes().Count(), 0);
    EXPECT_NE(Engine->Users().FindByNetworkID("K1"), nullptr);
    EXPECT_EQ(Engine->Users().GroupOf(Multicast, "K1"), "239.1.1.1");
    Clock.NowMs += 1000;
    Engine->RepeatSweep();
    EXPECT_EQ(Comm->CallsOf("SendData").size(), 2u) << "a queued repeat still goes out";
}

TEST_F(EngineTest, LogLinesOfDatagramsAndErrors)
{
    AttachLog();
    // Attaching the log yields one banner at once, the version text passed on through SetEngine.
    ASSERT_EQ(Log->Banners,
        (std::vector<std::string> { "VOLM3 v1.00 - ZARN Communicationengine v9.87" }));
    Engine->SetMasterNetworkID("BUYER2");
    // Changing the master ID renames the log file to match.
    EXPECT_EQ(Log->FileName, "BUYER2");
    Engine->Routes().Add("BR", ClockType, Unicast, false);
    AddClock("K1", "127.0.0.2");
    Log->Lines.clear();

    Engine->SendMessage("K1", "BR", { std::string("1") }, false);
    Comm->RaiseDataIn(Unicast, 3, Datagram(Type::Unicast, "KB", { "7" }, 1), "127.0.0.2", 8001);
    Comm->RaiseDataIn(
        Unicast, 3, "\x06" + Datagram(Type::TCPClient, "BR", {}, 1), "127.0.0.2", 8001);
    Comm->RaiseDataOut(Unicast, 3,
        "\x06\x01"
        "KB\x02"
        "1;0;\x03\x10",
        "127.0.0.2", 8001);
    Comm->RaiseError(111, "Connection refused");

    // In order: the outgoing BR (kind 1), the incoming KB (0), the incoming acknowledgement (6),
    // the outgoing acknowledgement (7) and the error (4).
    ASSERT_EQ(Log->Lines.size(), 5u);
    const auto& out = Log->Lines[0];
    EXPECT_EQ(std::make_tuple(out.ConnectionID, out.Kind, out.NetworkID, out.Address, out.Port),
        std::make_tuple(Unicast, 1, std::string("K1"), std::string("127.0.0.2"), 8001));
    EXPECT_EQ(Log->Lines[1].Kind, 0);
    EXPECT_EQ(Log->Lines[1].NetworkID, "K1");
    EXPECT_EQ(Log->Lines[2].Kind, 6);
    EXPECT_EQ(Log->Lines[3].Kind, 7);
    const auto& error = Log->Lines[4];
    EXPECT_EQ(std::make_tuple(error.ConnectionID, error.Kind, error.NetworkID, error.Address,
                  error.Port, error.Text),
        std::make_tuple(-1, 4, std::string(), std::string("ERROR"), 0,
            std::string("Error (111) Connection refused")));
    EXPECT_EQ(Errors.back(), "111 Connection refused");

    // Detaching stops logging and calls SetEngine(nullptr) on the old log, which clears its
    // Engine.
    Engine->SetLoggingForm(nullptr);
    Comm->RaiseError(1, "x");
    EXPECT_EQ(Log->Lines.size(), 5u);
    EXPECT_EQ(Log->Engine, nullptr);
}

TEST_F(EngineTest, SecretFieldsNeverReachTheLog)
{
    AttachLog();
    // The number is a field position: the log shows field 1 of LI and field 0 of LA replaced by
    // ****.
    Engine->SetSecretField("LI", 1);
    Engine->SetSecretField("LA", 0);
    Engine->Routes().Add("LI", MezoType, Tcp, false);
    Engine->RegisterApplication("MEZO", MezoType, "127.0.0.3");
    Engine->ConnectUser("MEZO", "127.0.0.3", Tcp);
    std::string sent;
    Engine->OnDataOut
        = [&](int, int, const std::string& Datagram, const std::string&, int) { sent = Datagram; };

    Engine->SendMessage(
        "MEZO", "LI", { std::string("BUYER1"), std::string("pa55word"), std::string("T") }, false);
    Comm->RaiseDataIn(
        Tcp, 1, Datagram(Type::TCPClient, "LA", { "webpass", "0" }, 1), "127.0.0.3", 8003);

    EXPECT_NE(sent.find("pa55word"), std::string::npos) << "the wire keeps the password";
    for (const auto& line : Log->Lines) {
        EXPECT_EQ(line.Text.find("pa55word"), std::string::npos) << line.Text;
        EXPECT_EQ(line.Text.find("webpass"), std::string::npos) << line.Text;
    }
    // Kind 1 lines are outgoing data and kind 0 lines incoming, as LogLinesOfDatagramsAndErrors
    // shows.
    EXPECT_NE(Log->OfKind(1).back().Text.find("BUYER1;****;T;"), std::string::npos);
    EXPECT_NE(Log->OfKind(0).back().Text.find("1;0;****;0;"), std::string::npos);
}
