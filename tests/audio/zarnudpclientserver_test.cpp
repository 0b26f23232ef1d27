#include "ZarnUDPClientServer.h"

#include "eventloop.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One recorded delivery; OnMainThread tells the threaded and non-threaded cases apart.
struct TReceived {
    std::string Datagram;
    std::string SourceAddress;
    std::uint16_t SourcePort;
    bool OnMainThread;
};

// Collects what OnDataIn reports, from whichever thread it runs on.
class TReceiver {
public:
    // Replaces any existing OnDataIn and captures this, so the receiver must outlive the
    // component's deliveries. With Throw set, a "bad" datagram throws before the lock is taken, so
    // it is never recorded and only later datagrams are counted.
    void Attach(TZarnIPUDPClientServer& Component)
    {
        Component.OnDataIn = [this](TZarnIPUDPClientServer*, const std::string& Datagram,
                                 const std::string& Address, std::uint16_t Port) {
            if (Throw && Datagram == "bad")
                throw std::runtime_error("boom");
            std::lock_guard guard(m_lock);
            m_items.push_back({ Datagram, Address, Port,
                QThread::currentThread() == QCoreApplication::instance()->thread() });
        };
    }
    // Returns a copy made under the lock, so callers can inspect it while the handler appends from
    // the listener thread.
    std::vector<TReceived> Items() const
    {
        std::lock_guard guard(m_lock);
        return m_items;
    }
    std::size_t Count() const { return Items().size(); }
    // Events must be processed while waiting, since non-threaded deliveries are queued to this
    // thread; the result is whatever ProcessEventsUntil reports.
    bool WaitFor(std::size_t Count) const
    {
        return ProcessEventsUntil([&] { return this->Count() >= Count; });
    }
    // Set before the component opens; the handler reads it without the lock.
    bool Throw = false;

private:
    mutable std::mutex m_lock;
    std::vector<TReceived> m_items;
};

// No port is set, so each binding gets its own port on opening; the first test asserts that port
// is nonzero.
TZarnSocketHandles LoopbackBindings(int Count)
{
    TZarnSocketHandles bindings;
    for (int i = 0; i < Count; ++i)
        bindings.Add().SetIP("127.0.0.1");
    return bindings;
}

// A component listening on one ephemeral loopback port.
std::unique_ptr<TZarnIPUDPClientServer> LoopbackServer(TReceiver& Receiver, int BufferSize = 8192)
{
    // Handler and buffer size are set before SetActive, so nothing that arrives after opening is
    // missed or measured against the wrong size.
    auto server = std::make_unique<TZarnIPUDPClientServer>();
    server->SetBindings(LoopbackBindings(1));
    server->SetBufferSize(BufferSize);
    Receiver.Attach(*server);
    server->SetActive(true);
    return server;
}

// Only meaningful once the component is open and has at least one binding.
int PortOf(const TZarnIPUDPClientServer& Component)
{
    return Component.Bindings()[0].Port();
}

// Byte i is i * 7 cut to 8 bits, so a truncated or shifted payload does not compare equal; for
// example i = 37 gives 259, stored as 3.
std::string Pattern(std::size_t Size)
{
    std::string bytes(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

// Starts at -1 so a failed getsockopt shows up as -1 instead of a plausible 0 or 1.
int SocketOption(udpsocket::TSocketHandle Socket, int Option)
{
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(static_cast<int>(Socket), SOL_SOCKET, Option, &value, &length);
    return value;
}

// Collects warnings, which may come from the listener thread.
class TWarningCapture {
public:
    // Keeps the previous handler to restore in the destructor. The list is static and never
    // cleared, so messages from earlier cases remain, and tests search it rather than compare it
    // whole.
    TWarningCapture() { m_previous = qInstallMessageHandler(Handler); }
    ~TWarningCapture() { qInstallMessageHandler(m_previous); }
    static std::vector<std::string> Messages()
    {
        std::lock_guard guard(s_lock);
        return s_messages;
    }

private:
    // May run on the listener thread, hence the lock; type and context are ignored.
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& Message)
    {
        std::lock_guard guard(s_lock);
        s_messages.push_back(Message.toStdString());
    }
    QtMessageHandler m_previous;
    static inline std::mutex s_lock;
    static inline std::vector<std::string> s_messages;
};

} // namespace

TEST(ZarnUDPClientServer, FirstSendBindsAListeningPortAndTheReplyComesBack)
{
    TReceiver serverReceived;
    auto server = LoopbackServer(serverReceived);
    ASSERT_NE(PortOf(*server), 0);
    EXPECT_EQ(server->Bindings()[0].IP(), "127.0.0.1");

    TZarnIPUDPClientServer client;
    TReceiver clientReceived;
    clientReceived.Attach(client);
    client.SetRemoteHost("LocalHost");
    client.SetRemotePort(PortOf(*server));
    EXPECT_FALSE(client.Active());
    // The embedded NUL checks that datagrams are handled by length, not as C strings.
    const std::string hello("he\0llo", 6);
    // Setting data to send on a closed client with no bindings opens it with one implicit binding
    // and sends at once; DataToSend then reads back empty.
    client.SetDataToSend(hello);
    EXPECT_EQ(client.DataToSend(), "");
    ASSERT_TRUE(client.Active());
    ASSERT_EQ(client.Bindings().Count(), 1);
    const int clientPort = PortOf(client);
    EXPECT_NE(clientPort, 0);

    ASSERT_TRUE(serverReceived.WaitFor(1));
    const TReceived got = serverReceived.Items()[0];
    EXPECT_EQ(got.Datagram, hello);
    EXPECT_EQ(got.SourceAddress, "127.0.0.1");
    EXPECT_EQ(got.SourcePort, clientPort);
    EXPECT_TRUE(got.OnMainThread);
    // The receiving binding remembers the sender's port.
    EXPECT_EQ(server->Binding()->PeerPort(), clientPort);

    server->SendDatagram(got.SourceAddress, got.SourcePort, "reply");
    ASSERT_TRUE(clientReceived.WaitFor(1));
    EXPECT_EQ(clientReceived.Items()[0].Datagram, "reply");
    EXPECT_EQ(clientReceived.Items()[0].SourcePort, PortOf(*server));
}

// A payload of exactly BufferSize arrives whole and one byte more is dropped; an empty datagram
// also counts as delivered.
TEST(ZarnUDPClientServer, DeliversDatagramsUpToBufferSizeWholeAndDropsLargerOnes)
{
    struct TCase {
        int BufferSize;
        std::size_t Size;
        bool Delivered;
    };
    const TCase cases[] = {
        { 8192, 0, true },
        { 8192, 1, true },
        { 8192, 8192, true },
        { 8192, 8193, false },
        { 8192, 60000, false },
        { 16, 16, true },
        { 16, 17, false },
    };
    // One sender serves every case; each case gets a fresh server with its own buffer size.
    TZarnIPUDPClientServer sender;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.BufferSize << " / " << c.Size);
        TReceiver received;
        auto server = LoopbackServer(received, c.BufferSize);
        const std::string payload = Pattern(c.Size);
        sender.SendDatagram("127.0.0.1", PortOf(*server), payload);
        // Order is kept, so once the marker is in, the payload has had its turn.
        sender.SendDatagram("127.0.0.1", PortOf(*server), "end");
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return received.Count() > 0 && received.Items().back().Datagram == "end"; }));
        const auto items = received.Items();
        // A dropped payload leaves only the "end" marker.
        ASSERT_EQ(items.size(), c.Delivered ? 2u : 1u);
        if (c.Delivered) {
            EXPECT_EQ(items[0].Datagram, payload);
        }
    }
}

TEST(ZarnUDPClientServer, BindFailureLeavesTheComponentInactiveAndTheNextOpenRetries)
{
    TReceiver received;
    auto holder = LoopbackServer(received);
    const int takenPort = PortOf(*holder);

    TZarnIPUDPClientServer explicitBinding;
    TZarnSocketHandles bindings = LoopbackBindings(1);
    bindings[0].SetPort(takenPort);
    explicitBinding.SetBindings(bindings);
    try {
        explicitBinding.SetActive(true);
        FAIL() << "bind succeeded";
    } catch (const EZarnSocketHandleError& error) {
        EXPECT_EQ(error.ClassName(), std::string("EZarnCouldNotBindSocket"));
        EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
    }
    // A failed bind leaves no listener thread and no allocated handle behind.
    EXPECT_FALSE(explicitBinding.Active());
    EXPECT_EQ(explicitBinding.ListenerThread(), nullptr);
    EXPECT_FALSE(explicitBinding.Bindings()[0].HandleAllocated());

    // An implicit binding that failed is forgotten, so a new DefaultPort counts.
    TZarnIPUDPClientServer implicitBinding;
    // The implicit binding takes DefaultPort, here a port in use, so the first send fails with the
    // bind error and no binding is kept.
    implicitBinding.SetDefaultPort(takenPort);
    EXPECT_THROW(
        implicitBinding.SendDatagram("127.0.0.1", takenPort, "x"), EZarnCouldNotBindSocket);
    EXPECT_FALSE(implicitBinding.Active());
    EXPECT_EQ(implicitBinding.Bindings().Count(), 0);
    implicitBinding.SetDefaultPort(0);
    implicitBinding.SendDatagram("127.0.0.1", takenPort, "x");
    EXPECT_TRUE(received.WaitFor(1));

    // Freeing the holder releases the port, so the same explicit bindings now open on takenPort.
    holder.reset();
    explicitBinding.SetActive(true);
    EXPECT_TRUE(explicitBinding.Active());
    EXPECT_EQ(PortOf(explicitBinding), takenPort);
}

TEST(ZarnUDPClientServer, FailedSocketCallsRaiseTheirWindowsSocketsErrors)
{
    // Binding a non-local address sends nothing; it fails at once.
    TZarnIPUDPClientServer foreign;
    TZarnSocketHandles bindings;
    // An address not assigned to this machine makes the bind fail at once.
    bindings.Add().SetIP("192.0.2.1");
    foreign.SetBindings(bindings);
    try {
        foreign.SetActive(true);
        FAIL() << "bind succeeded";
    } catch (const EZarnSocketError& error) {
        // The message format is "Socket Error # <code>\r\n" followed by the text for that code.
        EXPECT_EQ(error.Code(), 10049);
        EXPECT_STREQ(error.what(), "Socket Error # 10049\r\nCannot assign requested address.");
    }
    EXPECT_FALSE(foreign.Active());

    TReceiver received;
    auto server = LoopbackServer(received);
    TZarnIPUDPClientServer client;
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(PortOf(*server));
    try {
        // 70000 bytes exceeds the largest UDP payload, which is raised as EZarnSocketHandleError
        // with its own text.
        client.SendText(std::string(70000, 'x'));
        FAIL() << "oversized datagram sent";
    } catch (const EZarnSocketHandleError& error) {
        EXPECT_STREQ(error.what(), "Package Size Too Big.");
    }
    // 70000 does not fit in a 16-bit port, and sending raises EZarnSocketError.
    client.SetRemotePort(70000);
    EXPECT_THROW(client.SendText("x"), EZarnSocketError);

    EXPECT_STREQ(EZarnSocketError(10048).what(), "Socket Error # 10048\r\nAddress already in use.");
    // The text for 10035 ends with a space, and 11001 has no text after the line break.
    EXPECT_STREQ(EZarnSocketError(10035).what(), "Socket Error # 10035\r\nOperation would block. ");
    EXPECT_STREQ(EZarnSocketError(11001).what(), "Socket Error # 11001\r\n");
}

// The lookup runs in a thread that unshares its network namespace, so only that thread loses the
// network; without the privilege the test is skipped. The code must lie in 11001..11004, its
// message carries no text, and the component stays closed.
TEST(ZarnUDPClientServer, FailedHostLookupReportsItsCodeWithoutOpening)
{
    // In a network namespace of its own, so that no query leaves the machine.
    int code = 0;
    std::string message;
    bool active = true;
    bool isolated = false;
    // Results come back through captured locals, read only after join.
    std::thread([&] {
        isolated = unshare(CLONE_NEWNET) == 0;
        if (!isolated)
            return;
        TZarnIPUDPClientServer client;
        try {
            client.SendDatagram("no-such-host.invalid", 9, "x");
        } catch (const EZarnSocketError& error) {
            code = error.Code();
            message = error.what();
        }
        active = client.Active();
    }).join();
    if (!isolated)
        GTEST_SKIP() << "no private network namespace";
    EXPECT_GE(code, 11001);
    EXPECT_LE(code, 11004);
    EXPECT_EQ(message, "Socket Error # " + std::to_string(code) + "\r\n");
    EXPECT_FALSE(active);
}

// Looks every name up as loopback, except "gone.test", and counts lookups.
class TCountedLookups : public TZarnIPUDPClientServer {
public:
    // Mutable because LookUpHost is const.
    mutable int Lookups = 0;

protected:
    // Every name resolves to loopback; "gone.test" fails with 11001 even though Address is still
    // written.
    int LookUpHost(const std::string& Name, std::uint32_t& Address) const override
    {
        ++Lookups;
        Address = 0x7F000001;
        return Name == "gone.test" ? 11001 : 0;
    }
};

// A name is looked up once and its address reused while sends go to it; a
// failed lookup is reported every time and never remembered.
TEST(ZarnUDPClientServer, AHostNameIsLookedUpOnlyWhenItChanges)
{
    TReceiver receiver;
    const auto server = LoopbackServer(receiver);
    TCountedLookups client;
    const struct {
        const char* Host;
        int Lookups; // after the send
        bool Fails;
    } sends[] = {
        { "gateway.test", 1, false },
        { "gateway.test", 1, false },
        { "LocalHost", 1, false },
        { "127.0.0.1", 1, false },
        { "gateway.test", 1, false },
        { "other.test", 2, false },
        { "gateway.test", 3, false },
        { "gone.test", 4, true },
        { "gone.test", 5, true },
        { "gateway.test", 5, false },
    };
    std::size_t delivered = 0;
    for (const auto& send : sends) {
        SCOPED_TRACE(send.Host);
        if (send.Fails) {
            try {
                client.SendDatagram(send.Host, PortOf(*server), "x");
                ADD_FAILURE() << "sent";
            } catch (const EZarnSocketError& Error) {
                EXPECT_EQ(Error.Code(), 11001);
            }
        } else {
            // The payload is the host name, so the last datagram received should read
            // "gateway.test".
            client.SendDatagram(send.Host, PortOf(*server), send.Host);
            ++delivered;
        }
        EXPECT_EQ(client.Lookups, send.Lookups);
    }
    ASSERT_TRUE(receiver.WaitFor(delivered));
    EXPECT_EQ(receiver.Items().back().Datagram, "gateway.test");
}

// In both modes the exception from the handler becomes the warning "OnDataIn: boom", the following
// datagram is still delivered, and the listener thread keeps running.
TEST(ZarnUDPClientServer, AThrowingHandlerIsReportedAndReceptionGoesOn)
{
    for (const bool threaded : { false, true }) {
        SCOPED_TRACE(threaded ? "threaded" : "main thread");
        TWarningCapture warnings;
        TReceiver received;
        received.Throw = true;
        auto server = LoopbackServer(received);
        // Switched after opening, so the setting applies to a component that is already listening.
        server->SetThreadedEvent(threaded);
        TZarnIPUDPClientServer client;
        client.SendDatagram("127.0.0.1", PortOf(*server), "bad");
        client.SendDatagram("127.0.0.1", PortOf(*server), "good");
        ASSERT_TRUE(received.WaitFor(1));
        EXPECT_EQ(received.Items()[0].Datagram, "good");
        // With ThreadedEvent the handler ran on the listener thread, not the application's.
        EXPECT_EQ(received.Items()[0].OnMainThread, !threaded);
        const auto messages = warnings.Messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), "OnDataIn: boom"), messages.end());
        EXPECT_TRUE(server->ListenerThread() && !server->ListenerThread()->Terminated());
    }
}

TEST(ZarnUDPClientServer, ClosingWhileDatagramsArriveStopsDeliveryAndReopensOnTheSamePort)
{
    TReceiver received;
    auto server = LoopbackServer(received);
    const int port = PortOf(*server);
    std::atomic<bool> sending = true;
    // A raw socket sends "tick" to the port every 2 ms, bypassing the component, until sending is
    // cleared.
    std::thread sender([&] {
        udpsocket::TSocketHandle socket;
        ASSERT_EQ(udpsocket::CreateDatagramSocket(socket), 0);
        std::size_t sent;
        while (sending) {
            udpsocket::SendTo(
                socket, "tick", { 0x7F000001, static_cast<std::uint16_t>(port) }, sent);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        udpsocket::Close(socket);
    });

    EXPECT_TRUE(received.WaitFor(5));
    server->SetActive(false);
    EXPECT_FALSE(server->Active());
    EXPECT_EQ(server->ListenerThread(), nullptr);
    EXPECT_EQ(server->Binding(), nullptr);
    // The count stays unchanged across 100 ms of events, so nothing read before the close is
    // delivered afterwards.
    const std::size_t atClose = received.Count();
    ProcessEventsFor(100);
    EXPECT_EQ(received.Count(), atClose);

    // Reopening reuses the port from the first opening, and deliveries resume.
    server->SetActive(true);
    EXPECT_EQ(PortOf(*server), port);
    EXPECT_TRUE(received.WaitFor(atClose + 5));
    sending = false;
    sender.join();
}

// Checks the window after the listener has read a datagram but before the application thread has
// run it: closing or destroying the component then must drop it.
TEST(ZarnUDPClientServer, ClosingWithAHandOverPendingDeliversNothing)
{
    for (const bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "destroy" : "close");
        TReceiver received;
        auto server = LoopbackServer(received);
        const int socket = static_cast<int>(server->Binding()->Socket());
        TZarnIPUDPClientServer client;
        client.SendDatagram("127.0.0.1", PortOf(*server), "late");
        // No events run here: once the listener has taken the datagram it
        // waits for the application's thread.
        int queued = 1;
        // Polls the kernel receive queue for up to about a second; when it is empty the listener
        // has taken the datagram. The extra 20 ms lets it reach the hand-over.
        for (int i = 0; i < 1000 && queued > 0; ++i) {
            ioctl(socket, FIONREAD, &queued);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(queued, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (destroy)
            server.reset();
        else
            server->SetActive(false);
        ProcessEventsFor(100);
        EXPECT_EQ(received.Count(), 0u);
    }
}

TEST(ZarnUDPClientServer, OpenedOffTheApplicationThreadItStillDeliversThere)
{
    TReceiver received;
    TZarnIPUDPClientServer server;
    server.SetBindings(LoopbackBindings(1));
    received.Attach(server);
    // The component is opened on a short-lived thread that has already ended, yet both deliveries
    // still arrive on the application thread.
    std::thread([&] { server.SetActive(true); }).join();
    TZarnIPUDPClientServer client;
    client.SendDatagram("127.0.0.1", PortOf(server), "one");
    client.SendDatagram("127.0.0.1", PortOf(server), "two");
    ASSERT_TRUE(received.WaitFor(2));
    EXPECT_EQ(received.Items()[1].Datagram, "two");
    EXPECT_TRUE(received.Items()[0].OnMainThread && received.Items()[1].OnMainThread);
}

TEST(ZarnUDPClientServer, AHandlerMayCloseItsOwnComponent)
{
    for (const bool threaded : { false, true }) {
        SCOPED_TRACE(threaded ? "threaded" : "main thread");
        TZarnIPUDPClientServer server;
        server.SetBindings(LoopbackBindings(1));
        server.SetThreadedEvent(threaded);
        // Atomic because in threaded mode the handler runs on the listener thread.
        std::atomic<int> calls = 0;
        server.OnDataIn = [&](TZarnIPUDPClientServer* Sender, const std::string&,
                              const std::string&, std::uint16_t) {
            ++calls;
            Sender->SetActive(false);
        };
        server.SetActive(true);
        TZarnIPUDPClientServer client;
        client.SendDatagram("127.0.0.1", PortOf(server), "one");
        client.SendDatagram("127.0.0.1", PortOf(server), "two");
        EXPECT_TRUE(ProcessEventsUntil([&] { return calls > 0 && !server.Active(); }));
        ProcessEventsFor(50);
        // Closing from inside the handler stops the second datagram from being delivered.
        EXPECT_EQ(calls, 1);
    }
}

// With two bindings, Binding() starts at the first and moves to whichever received last; SendText
// then goes out through that socket, as the client sees from the source port.
TEST(ZarnUDPClientServer, SendsThroughTheBindingThatReceivedLast)
{
    TZarnIPUDPClientServer server;
    server.SetBindings(LoopbackBindings(2));
    TReceiver serverReceived;
    serverReceived.Attach(server);
    server.SetActive(true);
    EXPECT_EQ(server.Binding(), &server.Bindings()[0]);

    TZarnIPUDPClientServer client;
    TReceiver clientReceived;
    clientReceived.Attach(client);
    client.SendDatagram("127.0.0.1", server.Bindings()[1].Port(), "to second");
    ASSERT_TRUE(serverReceived.WaitFor(1));
    EXPECT_EQ(server.Binding(), &server.Bindings()[1]);

    server.SetRemoteHost("127.0.0.1");
    server.SetRemotePort(serverReceived.Items()[0].SourcePort);
    server.SendText("back");
    ASSERT_TRUE(clientReceived.WaitFor(1));
    EXPECT_EQ(clientReceived.Items()[0].SourcePort, server.Bindings()[1].Port());
}

TEST(ZarnUDPClientServer, BroadcastOptionAppliesToEveryBinding)
{
    TZarnIPUDPClientServer server;
    server.SetBindings(LoopbackBindings(2));
    server.SetBroadcastEnabled(true);
    server.SetActive(true);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(SocketOption(server.Bindings()[i].Socket(), SO_BROADCAST), 1);
    // Changing the option while open updates every socket already bound.
    server.SetBroadcastEnabled(false);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(SocketOption(server.Bindings()[i].Socket(), SO_BROADCAST), 0);
}

TEST(ZarnUDPClientServer, AssigningBindingsWhileActiveReopensOnTheNewOnes)
{
    TReceiver received;
    auto server = LoopbackServer(received);
    const int oldPort = PortOf(*server);
    // Assigning bindings to an open component closes the old sockets and opens the new ones, and
    // it stays active.
    server->SetBindings(LoopbackBindings(2));
    ASSERT_TRUE(server->Active());
    ASSERT_EQ(server->Bindings().Count(), 2);
    const int newPorts[] = { server->Bindings()[0].Port(), server->Bindings()[1].Port() };

    TZarnIPUDPClientServer client;
    client.SendDatagram("127.0.0.1", newPorts[1], "new");
    ASSERT_TRUE(received.WaitFor(1));
    // The old socket was closed: its port can be bound again, unless a new
    // binding happened to get it.
    if (oldPort != newPorts[0] && oldPort != newPorts[1]) {
        // Skipped if a new binding happened to get the old port. Otherwise binding the old port
        // again shows its socket was closed.
        TZarnIPUDPClientServer other;
        TZarnSocketHandles bindings = LoopbackBindings(1);
        bindings[0].SetPort(oldPort);
        other.SetBindings(bindings);
        EXPECT_NO_THROW(other.SetActive(true));
    }
}

// With 65 sockets the listener stops and records its error class and message. The component still
// reports Active until it is closed.
TEST(ZarnUDPClientServer, MoreThan64SocketsEndTheListenerWithItsError)
{
    TZarnIPUDPClientServer server;
    server.SetBindings(LoopbackBindings(65));
    server.SetActive(true);
    const TZarnUDPListenerThread* listener = server.ListenerThread();
    ASSERT_NE(listener, nullptr);
    // Polled because the listener sets the error on its own thread.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !listener->ErrorClass().empty(); }));
    EXPECT_EQ(listener->ErrorClass(), "EZarnStackSetSizeExceeded");
    EXPECT_EQ(listener->ErrorMessage(), "Set Size Exceeded.");
    EXPECT_TRUE(server.Active());
    server.SetActive(false);
    EXPECT_FALSE(server.Active());
}
