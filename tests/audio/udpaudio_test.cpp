/*
 * Tests TUDPAudio against a real gateway process and through its receive handler directly. A
 * global environment builds the speech and GSM fixtures once with espeak-ng and sox, and Devices
 * picks the sound devices through environment variables. Recorder captures error messages and
 * decoded play blocks so that they can be compared with sox's own decoding. The tests cover
 * registration and keep-open traffic, playback, transmit gating, splitting of large datagrams and
 * reporting of failed connects and sends.
 */
#include "audiotestsupport.h"
#include "eventloop.h"
#include "gatewayprocess.h"
#include "udpaudio.h"
#include "udpaudiowire.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

// Bytes in one GSM block on the wire and in the WAV data.
constexpr int BlockSize = 65;
// PCM bytes from one decoded block. 60 of them make 38400 bytes, which is 19200 16-bit samples, or
// 2.4 s at 8000 Hz.
constexpr int DecodedBlockSize = 640;

// A private ALSA configuration and the speech fixtures, made once per run:
//   speech.wav   2.4 s of speech, 16-bit PCM 8000 Hz mono (60 GSM blocks), for the gateway
//   speech.raw   sox's decoding of sox's GSM encoding of speech.wav
//   mic.raw      8 s of speech as raw samples, the input file of the zarn_in PCM
//   mic_gsm.wav  sox's GSM encoding of mic.raw
class Fixtures : public testing::Environment {
public:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>();
        const std::string d = Dir();
        const std::string pcm = " -r 8000 -c 1 -b 16 -e signed-integer ";
        const std::string raw = " -t raw" + pcm;
        RunCommand("espeak-ng -w " + d
            + "/voice.wav \"Lot twelve, cod from the North Sea, "
              "twenty boxes of fifty kilo, starting at four euro fifty.\"");
        // Padding with 3 s of silence and then trimming to 2.4 s gives exactly 2.4 s, however long
        // the spoken text is.
        RunCommand("sox " + d + "/voice.wav" + pcm + d + "/speech.wav pad 0 3 trim 0 2.4");
        RunCommand("sox " + d + "/speech.wav -e gsm-full-rate " + d + "/speech_gsm.wav");
        RunCommand("sox " + d + "/speech_gsm.wav" + raw + d + "/speech.raw");
        // Same idea: padding and trimming make exactly 8 s of input for the zarn_in device.
        RunCommand("sox " + d + "/voice.wav" + raw + d + "/mic.raw pad 0 8 trim 0 8");
        RunCommand("sox" + raw + d + "/mic.raw -e gsm-full-rate " + d + "/mic_gsm.wav");
        UsePrivateAlsaConfig(d, d + "/mic.raw");
    }
    void TearDown() override { dir.reset(); }
    static std::string Dir() { return dir->path().toStdString(); }

private:
    static std::unique_ptr<QTemporaryDir> dir;
};
std::unique_ptr<QTemporaryDir> Fixtures::dir;
// Registers the fixtures with gtest, which takes ownership, so SetUp runs once before any test.
[[maybe_unused]] auto* const fixtures = testing::AddGlobalTestEnvironment(new Fixtures);

// Sets both device variables for its lifetime. The destructor unsets them rather than restoring
// earlier values, so later code sees them unset.
struct Devices {
    Devices(const char* Out, const char* In)
    {
        setenv("ZARN_WAVE_OUT", Out, 1);
        setenv("ZARN_WAVE_IN", In, 1);
    }
    ~Devices()
    {
        unsetenv("ZARN_WAVE_OUT");
        unsetenv("ZARN_WAVE_IN");
    }
};

// The gateway streaming the 2.4 s speech fixture.
class Gateway : public GatewayProcess {
public:
    explicit Gateway(const QStringList& Options = {})
        : GatewayProcess(Fixtures::Dir() + "/speech.wav", Options)
    {
    }
};

struct Recorder {
    explicit Recorder(TUDPAudio& Stream)
    {
        // Both handlers capture this, so a Recorder must not outlive the stream it was attached
        // to.
        Stream.OnError = [this](const std::string& m) { errors.push_back(m); };
        Stream.OnAudioReceived = [this](TdeAudioComponent*, const void* d, int n, bool&) {
            decoded.push_back(n);
            const auto* bytes = static_cast<const std::uint8_t*>(d);
            samples.insert(samples.end(), bytes, bytes + n);
        };
    }
    std::vector<std::string> errors;
    std::vector<int> decoded; // sizes of the blocks handed to the play handler
    Bytes samples;
};

void PlayGatewayAudio();

// Formats the stream's first local binding the way the gateway writes the "from" field.
QString LocalEndpoint(TUDPAudio& Stream)
{
    return QString("127.0.0.1:%1").arg(Stream.ClientServer().Bindings()[0].Port());
}

TEST(TUDPAudio, RegistersKeepsTheRegistrationOpenAndUnregisters)
{
    Gateway gateway;
    TUDPAudio stream;
    Recorder log(stream);
    stream.SetClusterID("K7");
    // A 100 ms keep-open interval makes the gateway see repeated registrations quickly. Waiting
    // for 5 connects then takes about half a second.
    stream.SetTriggerInterval(100);
    stream.Connect("127.0.0.1", gateway.Port());
    ASSERT_TRUE(stream.Connected()) << ::testing::PrintToString(log.errors);

    // The gateway answers a registration with audio, which is ignored before StartAudio.
    ASSERT_TRUE(gateway.WaitFor("connect", 5));
    const auto connects = gateway.Events("connect");
    for (std::size_t i = 0; i < connects.size(); ++i) {
        EXPECT_EQ(connects[i]["clusterId"].toString(), "K7");
        EXPECT_EQ(connects[i]["from"].toString(), LocalEndpoint(stream));
        // Only the first registration is new to the gateway; the keep-open repeats are not.
        EXPECT_EQ(connects[i]["new"].toBool(), i == 0);
    }
    EXPECT_GT(stream.Traffic().DatagramsIn, 0u);
    EXPECT_TRUE(log.decoded.empty());
    EXPECT_TRUE(log.errors.empty());

    stream.Disconnect();
    EXPECT_FALSE(stream.Connected());
    EXPECT_EQ(log.errors, std::vector<std::string> { "Audio.disconnect" });
    ASSERT_TRUE(gateway.WaitFor("disconnect", 1));
    EXPECT_EQ(gateway.Events("disconnect")[0]["clusterId"].toString(), "K7");
    const std::size_t afterDisconnect = gateway.Events("connect").size();
    // Four keep-open intervals with no new connect show that Disconnect stopped the timer.
    ProcessEventsFor(400);
    EXPECT_EQ(gateway.Events("connect").size(), afterDisconnect);

    // Connecting again uses the same local port; an empty ClusterID is the kind byte alone.
    const QString endpoint = LocalEndpoint(stream);
    stream.SetClusterID("");
    stream.Connect("127.0.0.1", gateway.Port());
    ASSERT_TRUE(gateway.WaitFor("connect", afterDisconnect + 1));
    const QJsonObject again = gateway.Events("connect").at(afterDisconnect);
    EXPECT_EQ(again["clusterId"].toString(), "");
    EXPECT_EQ(again["from"].toString(), endpoint);
    EXPECT_TRUE(again["new"].toBool());
    stream.Disconnect();
}

// Named by the environment, and as constructed: on device 0, the default
// device of a configuration whose device list begins with "null".
TEST(TUDPAudio, PlaysTheGatewaysAudioAsSoxDecodesIt)
{
    // Runs the playback check once with ZARN_WAVE_OUT naming the zarn_out device and once with no
    // variables set.
    for (const bool named : { true, false }) {
        SCOPED_TRACE(named ? "ZARN_WAVE_OUT" : "device 0");
        std::unique_ptr<Devices> devices;
        if (named)
            devices = std::make_unique<Devices>("zarn_out", "null");
        PlayGatewayAudio();
    }
}

void PlayGatewayAudio()
{
    const std::string outFile = Fixtures::Dir() + "/out.raw";
    // Removed first, so that this iteration compares only the file its own device wrote.
    std::remove(outFile.c_str());
    Gateway gateway;
    auto stream = std::make_unique<TUDPAudio>();
    Recorder log(*stream);
    int played = 0;
    stream->AudioOut().OnAudioPlayed = [&](TdeAudioComponent*, const void*, int) { ++played; };
    // With transmit off, the gateway must log no audio events, which is checked after Disconnect.
    stream->SetAllowTransmit(false);
    stream->SetClusterID("K7");
    stream->StartAudio();
    stream->Connect("127.0.0.1", gateway.Port());
    ASSERT_TRUE(gateway.WaitFor("end", 1));
    // 60 played blocks are the whole 2.4 s fixture, and "end" only means the gateway has sent them
    // all.
    ASSERT_TRUE(ProcessEventsUntil([&] { return played == 60; }))
        << played << " " << ::testing::PrintToString(log.errors);
    EXPECT_EQ(log.decoded, std::vector<int>(60, DecodedBlockSize));
    stream->Disconnect();
    EXPECT_EQ(gateway.Events("audio").size(), 0u);
    stream.reset(); // closes the device, which completes the file

    const Bytes reference = ReadFileBytes(Fixtures::Dir() + "/speech.raw");
    ASSERT_EQ(reference.size(), 60u * DecodedBlockSize);
    EXPECT_EQ(log.samples, reference);
    EXPECT_EQ(ReadFileBytes(outFile), reference);
}

TEST(TUDPAudio, SendsTheMicrophoneOnlyWhileTransmitIsAllowed)
{
    const std::string recordFile = Fixtures::Dir() + "/gateway_rec.wav";
    // The zarn_in device plays mic.raw as microphone input, and the gateway records what it
    // receives.
    Devices devices("null", "zarn_in");
    Gateway gateway({ "--record", QString::fromStdString(recordFile) });
    TUDPAudio stream;
    Recorder log(stream);
    int recorded = 0;
    stream.SetOnAudioRecorded([&](TdeAudioComponent* Sender, const void*, int Size) {
        EXPECT_EQ(Sender, &stream.AudioIn());
        // Each recorded buffer is 1000 bytes of PCM, which is not a whole multiple of the 640-byte
        // decoded block.
        EXPECT_EQ(Size, 1000);
        ++recorded;
    });
    stream.SetAllowTransmit(false);
    stream.StartAudio();
    stream.Connect("127.0.0.1", gateway.Port());
    // Six recorded buffers with transmit off must produce no audio at the gateway.
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorded >= 6; }));
    EXPECT_TRUE(gateway.Events("audio").empty());

    stream.SetAllowTransmit(true);
    ASSERT_TRUE(gateway.WaitFor("audio", 12));
    stream.SetAllowTransmit(false);
    // The 200 ms lets sends already under way arrive. After that, 500 ms more must bring no new
    // audio.
    ProcessEventsFor(200);
    const std::size_t sent = gateway.Events("audio").size();
    ProcessEventsFor(500);
    EXPECT_EQ(gateway.Events("audio").size(), sent);
    stream.Disconnect();
    EXPECT_EQ(log.errors, std::vector<std::string> { "Audio.disconnect" });

    // One or two whole blocks per recorded buffer, and the blocks are sox's encoding
    // of the input file from some block on, without a gap.
    for (const QJsonObject& e : gateway.Events("audio")) {
        const int bytes = e["bytes"].toInt();
        // Because 1000 bytes is not a multiple of 640, the leftover carries forward, so a buffer
        // yields one block or two.
        EXPECT_TRUE(bytes == BlockSize || bytes == 2 * BlockSize) << bytes;
        EXPECT_TRUE(e["recorded"].toBool());
    }
    const WavFile record = ReadWav(recordFile);
    ASSERT_GE(record.Format.size(), 20u);
    // The little-endian format tag in the first two bytes of the record's fmt data.
    EXPECT_EQ(record.Format[0] | record.Format[1] << 8, 49);
    const Bytes reference = ReadWav(Fixtures::Dir() + "/mic_gsm.wav").Data;
    ASSERT_GE(record.Data.size(), 12u * BlockSize);
    ASSERT_EQ(record.Data.size() % BlockSize, 0u);
    bool found = false;
    // Tries each block-aligned offset in the reference encoding. A match of the whole record means
    // the blocks sent form one contiguous run of sox's encoding.
    for (std::size_t at = 0; !found && at + record.Data.size() <= reference.size(); at += BlockSize)
        found = std::equal(record.Data.begin(), record.Data.end(), reference.begin() + at);
    EXPECT_TRUE(found);
}

// The receive handler itself, as the client/server calls it with each datagram.
class ReceiveHandler : public testing::Test {
protected:
    void SetUp() override
    {
        udpsocket::CreateDatagramSocket(sink);
        udpsocket::Bind(sink, { 0x7F000001, 0 });
        udpsocket::TEndpoint bound;
        udpsocket::BoundEndpoint(sink, bound);
        stream.StartAudio();
        stream.Connect("127.0.0.1", bound.Port);
        ASSERT_TRUE(stream.Connected());
    }
    void TearDown() override { udpsocket::Close(sink); }

    void Deliver(const std::string& Datagram)
    {
        stream.ClientServer().OnDataIn(&stream.ClientServer(), Datagram, "127.0.0.1", 1);
    }

    static std::string Audio(std::size_t Size)
    {
        const Bytes gsm = ReadWav(Fixtures::Dir() + "/mic_gsm.wav").Data;
        // Prefixes the first Size bytes of the GSM fixture with the audio kind byte.
        return udpaudiowire::Datagram(
            udpaudiowire::Audio, std::string(gsm.begin(), gsm.begin() + static_cast<long>(Size)));
    }

    // Decodes the blocks in one go, as a reference.
    static Bytes DecodeAtOnce(const std::string& Gsm)
    {
        Bytes pcm;
        TdeAudioConvertor decoder;
        decoder.SetFormatIn(udpaudiowire::TransferFormat());
        decoder.SetFormatOut(udpaudiowire::PlayFormat());
        decoder.OnAudioConverted = [&](TdeAudioComponent*, const void* d, int n, bool&) {
            pcm.insert(pcm.end(), static_cast<const std::uint8_t*>(d),
                static_cast<const std::uint8_t*>(d) + n);
        };
        decoder.SetActive(true);
        // One Convert call with all the data, to compare against the piecewise decoding of the
        // handler.
        decoder.Convert(Gsm.data(), static_cast<int>(Gsm.size()));
        return pcm;
    }

    Devices devices { "null", "null" };
    udpsocket::TSocketHandle sink = udpsocket::InvalidSocket;
    TUDPAudio stream;
    Recorder log { stream };
};

TEST_F(ReceiveHandler, IgnoresWhatIsNotAudioForItAndAcceptsALoneKindByte)
{
    const std::string block = Audio(BlockSize);
    // An empty datagram, a bare kind byte, connect and disconnect kinds with audio payload, and
    // audio while play is off must all decode nothing.
    Deliver("");
    Deliver(std::string(1, udpaudiowire::Audio));
    Deliver(std::string(1, udpaudiowire::Connect) + block.substr(1));
    Deliver(std::string(1, udpaudiowire::Disconnect) + block.substr(1));
    stream.SetAllowPlay(false);
    Deliver(block);
    stream.SetAllowPlay(true);
    EXPECT_TRUE(log.decoded.empty());
    Deliver(block);
    EXPECT_EQ(log.decoded, std::vector<int> { DecodedBlockSize });
    stream.Disconnect();
    // After Disconnect, delivered audio is no longer played.
    Deliver(block);
    EXPECT_EQ(log.decoded.size(), 1u);
    EXPECT_EQ(log.errors, std::vector<std::string> { "Audio.disconnect" });
}

// 12,000 bytes are 184 blocks and 40 bytes: pieces of 5000, 5000 and 2000 bytes
// convert 76, 77 and 31 blocks, each piece carrying its part-block to the next.
TEST_F(ReceiveHandler, ConvertsALargeDatagramInPiecesOf5000Bytes)
{
    const std::string datagram = Audio(12000);
    Deliver(datagram);
    EXPECT_EQ(log.decoded,
        (std::vector<int> { 76 * DecodedBlockSize, 77 * DecodedBlockSize, 31 * DecodedBlockSize }));
    // The 40 trailing bytes are not a whole block, so only the first 184 blocks are expected in
    // the output.
    EXPECT_EQ(log.samples, DecodeAtOnce(datagram.substr(1, 184 * BlockSize)));
    EXPECT_TRUE(log.errors.empty());
}

// A first small datagram sizes the conversion buffer; a later large one still plays.
TEST_F(ReceiveHandler, ALargeDatagramAfterASmallOneIsNotLost)
{
    Deliver(Audio(BlockSize));
    const std::string datagram = Audio(12000);
    Deliver(datagram);
    Deliver(Audio(BlockSize));
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    // One small block, three pieces from the large datagram, then one small block make 5 play
    // calls.
    ASSERT_EQ(log.decoded.size(), 5u);
    EXPECT_EQ(log.decoded[1], 76 * DecodedBlockSize);
    const Bytes large = DecodeAtOnce(datagram.substr(1, 184 * BlockSize));
    // The large datagram's samples start right after the first 640-byte block.
    EXPECT_TRUE(std::equal(large.begin(), large.end(), log.samples.begin() + DecodedBlockSize));
}

TEST(TUDPAudio, AFailingConnectReportsItsErrorAndLeavesTheStreamDisconnected)
{
    udpsocket::TSocketHandle occupant = udpsocket::InvalidSocket;
    udpsocket::CreateDatagramSocket(occupant);
    // Binds an occupied local port so that the next case can collide with it.
    udpsocket::Bind(occupant, { 0, 0 });
    udpsocket::TEndpoint taken;
    udpsocket::BoundEndpoint(occupant, taken);
    const struct {
        int DefaultPort;
        int RemotePort;
        std::string Message;
    } cases[] = {
        { taken.Port, 9, "Could not bind socket. Address and port are already in use." },
        { 0, 70000, "Socket Error # 10049\r\n" },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Message);
        TUDPAudio stream;
        Recorder log(stream);
        stream.SetTriggerInterval(20);
        stream.SetDefaultPort(k.DefaultPort);
        stream.Connect("127.0.0.1", k.RemotePort);
        EXPECT_FALSE(stream.Connected());
        ASSERT_EQ(log.errors.size(), 1u);
        // rfind at position 0 tests that the message starts with the prefix and the expected text.
        EXPECT_EQ(log.errors[0].rfind("Fout bij Audio connectie: " + k.Message, 0), 0u)
            << log.errors[0];
        ProcessEventsFor(100);
        EXPECT_EQ(log.errors.size(), 1u);
        // A failed Connect leaves no timer sending: 100 ms at a 20 ms interval brings no new error
        // and no outgoing datagram.
        EXPECT_EQ(stream.Traffic().DatagramsOut, 0u);
    }
    udpsocket::Close(occupant);
}

// Sends that fail after a good Connect are reported, and the stream goes on.
TEST(TUDPAudio, FailedKeepOpenAndDisconnectSendsAreReportedAndTheStreamStaysConnected)
{
    Gateway gateway;
    TUDPAudio stream;
    Recorder log(stream);
    stream.SetTriggerInterval(20);
    stream.Connect("127.0.0.1", gateway.Port());
    ASSERT_TRUE(stream.Connected());
    // Changes the remote port after a good connect, so every later keep-open send fails.
    stream.ClientServer().SetRemotePort(70000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.errors.size() >= 2; }));
    for (const std::string& e : log.errors)
        EXPECT_EQ(e.rfind("ERROR: Socket Error # 10049", 0), 0u) << e;
    EXPECT_TRUE(stream.Connected());

    // Whatever the error handler throws stays out of the event loop.
    int thrown = 0;
    // The loop must survive two handler calls that throw, which shows each throw is contained.
    stream.OnError = [&](const std::string&) { throw ++thrown; };
    ASSERT_TRUE(ProcessEventsUntil([&] { return thrown >= 2; }));
    stream.OnError = [&](const std::string& Message) { log.errors.push_back(Message); };

    log.errors.clear();
    // A long interval stops keep-open sends from adding errors between Disconnect and the checks.
    stream.SetTriggerInterval(60000);
    stream.Disconnect();
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Audio.disconnect");
    // The disconnect send fails as well, yet the test expects the stream to report itself still
    // connected.
    EXPECT_EQ(log.errors[1].rfind("Socket Error # 10049", 0), 0u) << log.errors[1];
    EXPECT_TRUE(stream.Connected());
}

} // namespace
