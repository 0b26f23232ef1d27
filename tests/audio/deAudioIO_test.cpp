/*
 * Tests audio playback and recording through ALSA without a sound card. The AlsaConfig environment
 * writes one private configuration for the whole program, with an output written to a file and an
 * input read from a ramp file. WaveEnv chooses, for one test's scope, the PCM a device opens
 * through two environment variables. The TdeAudioOut tests cover queue limits, held blocks,
 * closing with blocks queued, failing handlers and GSM playback through the mapper; the rest cover
 * device numbering, open errors, recording, buffer size rules and the block pool. Notices are
 * awaited with ProcessEventsUntil.
 */
#include "audiotestsupport.h"
#include "deACM.h"
#include "deAudioIn.h"
#include "deAudioOut.h"
#include "eventloop.h"
#include "wavedevice.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

// A private ALSA configuration: the null PCM and file PCMs in a temp dir.
class AlsaConfig : public testing::Environment {
public:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>();
        const std::string d = Dir();
        Bytes ramp;
        for (int i = 0; i < 16000; ++i)
            ramp.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
        WriteFileBytes(d + "/in.raw", ramp);
        UsePrivateAlsaConfig(d, d + "/in.raw");
    }
    void TearDown() override { dir.reset(); }
    static std::string Dir() { return dir->path().toStdString(); }

private:
    static std::unique_ptr<QTemporaryDir> dir;
};
std::unique_ptr<QTemporaryDir> AlsaConfig::dir;
// Registered during static initialisation, so googletest runs SetUp before any test and TearDown
// after all of them, and owns the object.
[[maybe_unused]] auto* const alsaConfig = testing::AddGlobalTestEnvironment(new AlsaConfig);

// Sets both device variables for its lifetime, with null meaning unset; the destructor unsets both
// whatever they held before.
struct WaveEnv {
    WaveEnv(const char* Out, const char* In)
    {
        Set("ZARN_WAVE_OUT", Out);
        Set("ZARN_WAVE_IN", In);
    }
    ~WaveEnv()
    {
        unsetenv("ZARN_WAVE_OUT");
        unsetenv("ZARN_WAVE_IN");
    }
    static void Set(const char* Name, const char* Value)
    {
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
};

// Bytes Seed, Seed + 1, and so on, wrapping at 256, so blocks with different seeds differ.
Bytes Block(std::size_t Size, std::uint8_t Seed)
{
    Bytes b(Size);
    for (std::size_t i = 0; i < Size; ++i)
        b[i] = static_cast<std::uint8_t>(Seed + i);
    return b;
}

struct PlayedLog {
    explicit PlayedLog(TdeAudioOut& Out)
    {
        // Copies each played block into its own vector so contents can be compared later.
        Out.OnAudioPlayed = [this](TdeAudioComponent*, const void* d, int n) {
            blocks.emplace_back(
                static_cast<const std::uint8_t*>(d), static_cast<const std::uint8_t*>(d) + n);
        };
    }
    std::vector<Bytes> blocks;
};

// Returns the message of the open error, or "opened" when SetActive succeeds; any other exception
// type passes through.
std::string OpenError(TdeAudioIO& Device)
{
    try {
        Device.SetActive(true);
    } catch (const EACMAudioIOError& e) {
        return e.what();
    }
    return "opened";
}

TEST(TdeAudioOut, QueuesAtMostMaximumBuffersAndDropsTheRest)
{
    WaveEnv env("null", nullptr);
    TdeAudioOut out;
    out.SetFormat(PcmFormat(1, 8000, 16));
    out.SetMaximumBuffers(4);
    PlayedLog log(out);
    out.SetActive(true);
    // Each Block is a temporary that dies after the call, so Play must take its bytes during the
    // call. The fifth block exceeds the maximum of 4 and is dropped, and the empty Play queues
    // nothing.
    for (std::uint8_t i = 0; i < 5; ++i)
        out.Play(Block(640, i).data(), 640);
    out.Play(nullptr, 0);
    EXPECT_EQ(out.QueuedBlocks(), 4u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.blocks.size() >= 1; }));
    // Once one block has played there is room again, so block 9 is logged as the fifth.
    out.Play(Block(640, 9).data(), 640);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.blocks.size() == 5; }));
    EXPECT_EQ(out.QueuedBlocks(), 0u);
    for (std::uint8_t i = 0; i < 4; ++i)
        EXPECT_EQ(log.blocks[i], Block(640, i)) << int(i);
    EXPECT_EQ(log.blocks[4], Block(640, 9));
    // Changing the maximum while active throws, and Play after closing throws.
    EXPECT_THROW(out.SetMaximumBuffers(1), EACMAudioIOError);
    out.SetActive(false);
    try {
        out.Play("x", 1);
        FAIL();
    } catch (const EACMAudioIOError& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this action while not active.");
    }
}

TEST(TdeAudioOut, BytesReachTheFileInOrderAfterTheHeldBlocks)
{
    const std::string file = AlsaConfig::Dir() + "/out.raw";
    std::remove(file.c_str());
    WaveEnv env("zarn_out", nullptr);
    TdeAudioOut out;
    out.SetFormat(PcmFormat(1, 8000, 16));
    out.SetBufferCount(2);
    PlayedLog log(out);
    out.SetActive(true);
    Bytes expected;
    // With BufferCount 2, the first two blocks are held back and nothing is queued; the third
    // releases them, so all six reach the file in order. Block sizes run from 320 to 330 bytes.
    for (std::uint8_t i = 0; i < 6; ++i) {
        const Bytes b = Block(320 + 2 * i, static_cast<std::uint8_t>(40 * i));
        out.Play(b.data(), static_cast<int>(b.size()));
        expected.insert(expected.end(), b.begin(), b.end());
        if (i < 2) {
            EXPECT_EQ(out.HeldBlocks(), i + 1);
            EXPECT_EQ(out.QueuedBlocks(), 0u);
        }
    }
    EXPECT_EQ(out.HeldBlocks(), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.blocks.size() == 6; }));
    out.SetActive(false);
    // The file is read only after the device is closed.
    EXPECT_EQ(ReadFileBytes(file), expected);
}

TEST(TdeAudioOut, ClosingWithBlocksQueuedReturnsThemWithoutNotices)
{
    WaveEnv env("null", nullptr);
    TdeAudioOut out;
    out.SetFormat(PcmFormat(1, 8000, 16));
    PlayedLog log(out);
    out.SetActive(true);
    for (std::uint8_t i = 0; i < 4; ++i)
        out.Play(Block(640, i).data(), 640);
    // Closing returns every header and pooled buffer at once. The four queued blocks produce no
    // played notice, even after 100 ms of events.
    out.SetActive(false);
    EXPECT_EQ(out.HeadersInUse(), 0);
    EXPECT_EQ(out.Pool().AllocatedCount(), 0u);
    ProcessEventsFor(100);
    EXPECT_TRUE(log.blocks.empty());
    // Open again: the old notices must not touch the new run.
    out.SetActive(true);
    out.Play(Block(640, 7).data(), 640);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.blocks.size() == 1; }));
    EXPECT_EQ(log.blocks[0], Block(640, 7));
}

// A failing handler must neither end the program nor keep its block counted as queued.
TEST(TdeAudioOut, NoticeErrorsGoToOnErrorAndFreeTheQueue)
{
    WaveEnv env("null", nullptr);
    TdeAudioOut out;
    out.SetFormat(PcmFormat(1, 8000, 16));
    out.SetMaximumBuffers(2);
    std::vector<std::string> errors;
    out.OnError = [&](const std::string& m) { errors.push_back(m); };
    out.OnAudioPlayed
        = [](TdeAudioComponent*, const void*, int) { throw EACMError("handler failed"); };
    out.SetActive(true);
    // Each round's two blocks both raise in the handler; each error reaches OnError, and the block
    // still leaves the queue, so three rounds give six errors.
    for (int round = 0; round < 3; ++round) {
        out.Play(Block(640, 1).data(), 640);
        out.Play(Block(640, 2).data(), 640);
        ASSERT_TRUE(ProcessEventsUntil([&] { return out.QueuedBlocks() == 0; }));
    }
    EXPECT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors.front(), "handler failed");
    EXPECT_EQ(out.HeadersInUse(), 0);
}

TEST(TdeAudioOut, DefaultDeviceWithGsmGoesThroughTheMapper)
{
    const std::string file = AlsaConfig::Dir() + "/out.raw";
    std::remove(file.c_str());
    WaveEnv env("zarn_out", nullptr);
    Bytes gsm;
    {
        TdeAudioConvertor encode;
        encode.SetFormatIn(PcmFormat(1, 8000, 16));
        encode.SetFormatOut(GsmFormat());
        encode.SetActive(true);
        encode.OnAudioConverted = [&](TdeAudioComponent*, const void* d, int n, bool&) {
            gsm.insert(gsm.end(), static_cast<const std::uint8_t*>(d),
                static_cast<const std::uint8_t*>(d) + n);
        };
        const Bytes pcm = Block(640 * 8, 3);
        // Eight PCM blocks encode to 520 GSM bytes; decoding them again gives the bytes the file
        // must end up holding.
        encode.Convert(pcm.data(), static_cast<int>(pcm.size()));
    }
    Bytes expected;
    TdeAudioConvertor decode;
    decode.SetFormatIn(GsmFormat());
    decode.SetFormatOut(PcmFormat(1, 8000, 16));
    decode.SetActive(true);
    decode.OnAudioConverted = [&](TdeAudioComponent*, const void* d, int n, bool&) {
        expected.insert(expected.end(), static_cast<const std::uint8_t*>(d),
            static_cast<const std::uint8_t*>(d) + n);
    };
    decode.Convert(gsm.data(), static_cast<int>(gsm.size()));

    TdeAudioOut out;
    out.SetFormat(GsmFormat());
    PlayedLog log(out);
    out.SetActive(true);
    // Blocks split across buffers are carried to the next one.
    out.Play(gsm.data(), 100);
    out.Play(gsm.data() + 100, static_cast<int>(gsm.size() - 100));
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.blocks.size() == 2; }));
    out.SetActive(false);
    EXPECT_EQ(ReadFileBytes(file), expected);

    // Device 0 is set while the variable still applies; then, with the variable gone, device 1000
    // lies past the list and is refused with the bad device ID text.
    out.SetDeviceNumber(0);
    unsetenv("ZARN_WAVE_OUT");
    out.SetDeviceNumber(1000);
    EXPECT_EQ(OpenError(out), "Error opening audio device for output.\r\nBad device ID.");
}

// Device 0 is the machine's default device, as on the original platform;
// the list's other devices follow, without those that reach no sound card.
TEST(WaveDevices, ZeroIsTheDefaultDeviceAndNullIsLeftOut)
{
    // With both variables unset, -1 and 0 name default, and 1 and 2 the private devices. Numbers
    // past the list, and -2, give an empty name. Each count of three includes default.
    WaveEnv env(nullptr, nullptr);
    const struct {
        int Device;
        const char* Out;
        const char* In;
    } cases[] = {
        { -1, "default", "default" },
        { 0, "default", "default" },
        { 1, "zarn_out", "zarn_out" },
        { 2, "zarn_in", "zarn_in" },
        { 3, "", "" },
        { -2, "", "" },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Device);
        EXPECT_EQ(mmsys::waveOutPcmName(k.Device), k.Out);
        EXPECT_EQ(mmsys::waveInPcmName(k.Device), k.In);
    }
    EXPECT_EQ(mmsys::waveOutGetNumDevs(), 3u);
    EXPECT_EQ(mmsys::waveInGetNumDevs(), 3u);
}

TEST(TdeAudioIO, OpenErrorsLeaveTheDeviceClosed)
{
    const struct {
        const char* Pcm;
        int Device;
        TdeWaveFormat Format;
        const char* Message;
    } cases[] = {
        { nullptr, 1000, PcmFormat(1, 8000, 16), "Bad device ID." },
        { "zarn_no_such_pcm", 0, PcmFormat(1, 8000, 16), "Bad device ID." },
        { "null", 0, GsmFormat(), "The selected audio format is not supported on this machine." },
    };
    // Every failure leaves the device inactive, and output and input prefix their own context
    // line. An unknown PCM name counts as a bad device ID, and GSM on the null PCM is an
    // unsupported format.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Message);
        WaveEnv env(k.Pcm, k.Pcm);
        TdeAudioOut out;
        out.SetDeviceNumber(k.Device);
        out.SetFormat(k.Format);
        EXPECT_EQ(
            OpenError(out), std::string("Error opening audio device for output.\r\n") + k.Message);
        EXPECT_FALSE(out.Active());
        TdeAudioIn in;
        in.SetDeviceNumber(k.Device);
        in.SetFormat(k.Format);
        EXPECT_EQ(
            OpenError(in), std::string("Error opening audio device for input.\r\n") + k.Message);
        EXPECT_FALSE(in.Active());
    }
}

TEST(TdeAudioIn, RecordsBuffersFromTheNullDevice)
{
    WaveEnv env(nullptr, "null");
    TdeAudioIn in;
    in.SetFormat(PcmFormat(1, 8000, 16));
    in.SetBufferCount(2);
    in.SetBufferSize(1000);
    TdeAudioConvertor encode;
    encode.SetFormatOut(GsmFormat());
    // encode takes its input format from in on the first recorded buffer.
    encode.SetAudioSource(&in);
    int recorded = 0;
    int encodedBytes = 0;
    in.OnAudioRecorded = [&](TdeAudioComponent* sender, const void*, int n) {
        EXPECT_EQ(sender, &in);
        EXPECT_EQ(n, 1000);
        ++recorded;
    };
    encode.OnAudioConverted
        = [&](TdeAudioComponent*, const void*, int n, bool&) { encodedBytes += n; };
    in.SetActive(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorded >= 8; }));
    in.SetActive(false);
    EXPECT_EQ(in.HeadersInUse(), 0);
    // Blocks total recorded * 1000 / 640 by integer division: 8 buffers, 8000 bytes, 12 blocks,
    // with 320 bytes left unconverted.
    EXPECT_EQ(encodedBytes / 65, recorded * 1000 / 640);
}

TEST(TdeAudioIn, RecordsTheBytesOfTheInputFile)
{
    WaveEnv env(nullptr, "zarn_in");
    TdeAudioIn in;
    in.SetFormat(PcmFormat(1, 8000, 16));
    in.SetBufferSize(1000);
    Bytes recorded;
    in.OnAudioRecorded = [&](TdeAudioComponent*, const void* d, int n) {
        recorded.insert(recorded.end(), static_cast<const std::uint8_t*>(d),
            static_cast<const std::uint8_t*>(d) + n);
    };
    in.SetActive(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorded.size() >= 12000; }));
    in.SetActive(false);
    const Bytes input = ReadFileBytes(AlsaConfig::Dir() + "/in.raw");
    ASSERT_GE(recorded.size(), 12000u);
    // The first 12000 recorded bytes must equal the start of in.raw, so nothing is dropped or
    // reordered.
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + 12000, recorded.begin()));
}

TEST(TdeAudioIn, BufferSizeRules)
{
    WaveEnv env(nullptr, "null");
    TdeAudioIn in;
    in.SetFormat(PcmFormat(1, 8000, 16));
    try {
        // A count of 1 is refused with the buffer-size message.
        in.SetBufferCount(1);
        FAIL();
    } catch (const EACMAudioIOError& e) {
        EXPECT_STREQ(e.what(), "Invalid input buffer size.");
    }
    in.SetBufferSize(1001);
    in.SetActive(true);
    // With auto-adjust on, 1001 is rounded down to 1000 on open; buffer size and device number
    // cannot change while active.
    EXPECT_EQ(in.BufferSize(), 1000u);
    EXPECT_THROW(in.SetBufferSize(500), EACMAudioIOError);
    EXPECT_THROW(in.SetDeviceNumber(0), EACMAudioIOError);
    in.SetActive(false);
    in.SetBufferSize(1001);
    // With auto-adjust off, the same size makes the open fail and leaves the device closed.
    in.SetAutoAdjustBufferSize(false);
    try {
        in.SetActive(true);
        FAIL();
    } catch (const EACMAudioInError& e) {
        EXPECT_STREQ(e.what(), "Invalid input buffer size.");
    }
    EXPECT_FALSE(in.Active());
}

TEST(TdeAudioPool, PrefersExactThenSmallestCloseFitThenAllocates)
{
    TdeAudioPool pool;
    void* a1500 = pool.Take(1500);
    void* a1000 = pool.Take(1000);
    void* a2000 = pool.Take(2000);
    for (void* b : { a1500, a1000, a2000 })
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(std::max_align_t), 0u);
    pool.Release(a1500);
    pool.Release(a2000);
    pool.Release(a1000);
    // An exact size is reused first. Next, a1500 serves 1000 bytes as the closest larger buffer,
    // and a2000 is not reused for it, so a fourth buffer is allocated. Every buffer is aligned for
    // max_align_t.
    EXPECT_EQ(pool.Take(1000), a1000);
    EXPECT_EQ(pool.Take(1000), a1500);
    void* fresh = pool.Take(1000);
    EXPECT_NE(fresh, a2000);
    EXPECT_EQ(pool.AllocatedCount(), 4u);
    EXPECT_EQ(TdeAudioPool::SizeOf(fresh), 1000u);
}

} // namespace
