/*
 * Tests the audio conversion layer against fixtures made by sox and against inputs built by hand.
 * The SoxSpeech fixture makes one speech clip per suite and checks that TdeAudioConvertor decodes
 * and encodes GSM byte for byte as sox does, whatever piece sizes it is fed. The other tests cover
 * how the convertor picks its chain of formats, the errors it raises when inactive or when a
 * conversion is impossible, and the block buffering of one TMiniConvertor stage. They also cover
 * TdeWaveFormat defaults and persistence, ACM result messages, the subject/observer wiring through
 * the Source and Sink helpers, and, on x86 only, the FPU control guard.
 */
#include "audiotestsupport.h"
#include "deACM.h"
#include "deACMResult.h"
#include "deFPUControl.h"
#include "mmsystem.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A speech sample, its 8 kHz PCM form, its GSM form and the GSM form decoded, all by sox.
class SoxSpeech : public testing::Test {
protected:
    // Runs once for the whole suite, and any failing command throws out of RunCommand, so every
    // test of the suite fails. The steps are: text to speech.wav, then 8 kHz mono 16-bit signed
    // PCM, then GSM full rate, then back to headerless 16-bit raw. So decoded.raw is sox's own
    // decoding of gsm.wav.
    static void SetUpTestSuite()
    {
        // The directory lives until TearDownTestSuite, so the generated files stay on disk for
        // every test of the suite.
        dir = std::make_unique<QTemporaryDir>();
        const std::string d = dir->path().toStdString();
        RunCommand("espeak-ng -w " + d
            + "/speech.wav \"Lot twelve, cod, four hundred kilos, going down.\"");
        RunCommand(
            "sox " + d + "/speech.wav -r 8000 -c 1 -b 16 -e signed-integer " + d + "/pcm.wav");
        RunCommand("sox " + d + "/pcm.wav -e gsm-full-rate " + d + "/gsm.wav");
        RunCommand("sox " + d + "/gsm.wav -t raw -e signed-integer -b 16 " + d + "/decoded.raw");
        // ReadWav keeps only the bodies of the fmt and data chunks. The raw file has no header, so
        // it is read whole.
        pcm = ReadWav(d + "/pcm.wav");
        gsm = ReadWav(d + "/gsm.wav");
        decoded = ReadFileBytes(d + "/decoded.raw");
    }
    static void TearDownTestSuite() { dir.reset(); }

    // Feeds Input in pieces of the given sizes (cycled) and collects the output.
    static Bytes ConvertInPieces(
        TdeAudioConvertor& c, const Bytes& Input, std::vector<std::size_t> Pieces)
    {
        Bytes out;
        c.OnAudioConverted = [&](TdeAudioComponent*, const void* d, int n, bool&) {
            out.insert(out.end(), static_cast<const std::uint8_t*>(d),
                static_cast<const std::uint8_t*>(d) + n);
        };
        std::size_t at = 0;
        // Piece sizes cycle by index, and the last piece is cut to what is left: with 100 bytes
        // left and a next size of 200, the piece is 100. Empty input makes no Convert call.
        for (std::size_t i = 0; at < Input.size(); ++i) {
            const std::size_t n = std::min(Pieces[i % Pieces.size()], Input.size() - at);
            c.Convert(Input.data() + at, static_cast<int>(n));
            at += n;
        }
        return out;
    }

    // Shared by every test of the suite and filled once by SetUpTestSuite.
    static std::unique_ptr<QTemporaryDir> dir;
    static WavFile pcm;
    static WavFile gsm;
    static Bytes decoded;
};

std::unique_ptr<QTemporaryDir> SoxSpeech::dir;
WavFile SoxSpeech::pcm;
WavFile SoxSpeech::gsm;
Bytes SoxSpeech::decoded;

TEST_F(SoxSpeech, FixtureIsWav49Gsm)
{
    // The fmt body must reach offset 14. The WAV format tag at offset 0 must be the GSM tag 0x31,
    // and the block align at offset 12 must be 65. The data must hold more than 20 blocks so the
    // conversion tests have material.
    ASSERT_GE(gsm.Format.size(), 20u);
    EXPECT_EQ(gsm.Format[0] | gsm.Format[1] << 8, 0x31);
    EXPECT_EQ(gsm.Format[12] | gsm.Format[13] << 8, 65);
    EXPECT_GT(gsm.Data.size(), 65u * 20);
}

TEST_F(SoxSpeech, DecodesToTheSamplesSoxDecodesTo)
{
    TdeAudioConvertor c;
    c.SetFormatIn(GsmFormat());
    c.SetFormatOut(PcmFormat(1, 8000, 16));
    c.SetActive(true);
    // The chain lists formats from FormatIn to FormatOut, so two entries mean a single stage.
    ASSERT_EQ(c.Chain().size(), 2u);
    // A large first piece sizes the stage; later pieces split blocks anywhere.
    const Bytes out = ConvertInPieces(c, gsm.Data, { 65 * 40, 1, 64, 200, 1000, 33 });
    // Only whole 65-byte blocks are decoded, 640 bytes each, and a trailing partial block yields
    // nothing: 6530 data bytes give 100 blocks and 64000 bytes.
    const std::size_t blocks = gsm.Data.size() / 65;
    ASSERT_EQ(out.size(), blocks * 640);
    // decoded may be longer than out; only its first out.size() bytes must match.
    ASSERT_GE(decoded.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), decoded.begin()));
}

TEST_F(SoxSpeech, EncodesToTheBlocksSoxEncodesTo)
{
    TdeAudioConvertor c;
    c.SetFormatIn(PcmFormat(1, 8000, 16));
    c.SetFormatOut(GsmFormat());
    c.SetActive(true);
    ASSERT_EQ(c.Chain().size(), 2u);
    // As recorded: buffers of 1000 bytes.
    const Bytes out = ConvertInPieces(c, pcm.Data, { 1000 });
    // Every 640 PCM bytes become one 65-byte block, and a remainder under 640 stays buffered:
    // 64100 bytes give 100 blocks, 6500 bytes.
    const std::size_t blocks = pcm.Data.size() / 640;
    ASSERT_EQ(out.size(), blocks * 65);
    // Only the leading bytes of sox's data chunk are compared, as many as the convertor produced.
    ASSERT_GE(gsm.Data.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), gsm.Data.begin()));
}

// Middle lists the formats expected strictly between In and Out, in order.
struct ChainCase {
    const char* Name;
    TdeWaveFormat In;
    TdeWaveFormat Out;
    std::vector<TdeWaveFormat> Middle;
};

TEST(TdeAudioConvertor, BuildsChainsOfOneToThreeStages)
{
    // Equal formats need no middle format. GSM is reached or left through 8 kHz mono 16-bit PCM,
    // and 8-bit stereo is first widened to 16 bits. A chain of Middle.size() + 2 formats has
    // Middle.size() + 1 stages, so three stages at most here.
    const std::vector<ChainCase> cases = {
        { "gsm to its pcm", GsmFormat(), PcmFormat(1, 8000, 16), {} },
        { "pcm to gsm", PcmFormat(1, 8000, 16), GsmFormat(), {} },
        { "equal formats", PcmFormat(2, 11025, 8), PcmFormat(2, 11025, 8), {} },
        { "gsm to cd pcm", GsmFormat(), PcmFormat(2, 44100, 16), { PcmFormat(1, 8000, 16) } },
        { "gsm to gsm", GsmFormat(), GsmFormat(), { PcmFormat(1, 8000, 16) } },
        { "16-bit stereo to gsm", PcmFormat(2, 44100, 16), GsmFormat(),
            { PcmFormat(1, 8000, 16) } },
        { "8-bit stereo to gsm", PcmFormat(2, 22050, 8), GsmFormat(),
            { PcmFormat(2, 22050, 16), PcmFormat(1, 8000, 16) } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        TdeAudioConvertor c;
        c.SetFormatIn(k.In);
        c.SetFormatOut(k.Out);
        // Must be set before SetActive; ActiveStateErrors shows it is refused while active.
        c.SetRequestRealTime(true);
        c.SetActive(true);
        ASSERT_EQ(c.Chain().size(), k.Middle.size() + 2);
        EXPECT_TRUE(c.Chain().front().IsEqual(k.In));
        EXPECT_TRUE(c.Chain().back().IsEqual(k.Out));
        for (std::size_t i = 0; i < k.Middle.size(); ++i)
            EXPECT_TRUE(c.Chain()[i + 1].IsEqual(k.Middle[i])) << "middle format " << i;
    }
}

TEST(TdeAudioConvertor, RefusesAnImpossibleConversion)
{
    // Format tag 2 on a 4-bit format leaves the convertor with no route, and both directions are
    // tried.
    TdeWaveFormat adpcm = PcmFormat(1, 8000, 4);
    adpcm.SetFormatTag(2);
    for (const auto& [in, out] : { std::pair { adpcm, PcmFormat(1, 8000, 16) },
             std::pair { PcmFormat(1, 8000, 16), adpcm } }) {
        TdeAudioConvertor c;
        c.SetFormatIn(in);
        c.SetFormatOut(out);
        try {
            c.SetActive(true);
            FAIL() << "opened";
        } catch (const EACMConversionError& e) {
            EXPECT_STREQ(e.what(), "Conversion not possible.");
        }
        EXPECT_FALSE(c.Active());
        EXPECT_TRUE(c.Chain().empty());
    }
}

// A 440 Hz tone, 8-bit stereo at 22050 Hz, through three stages to GSM and back.
TEST(TdeAudioConvertor, ThreeStageChainKeepsTheTone)
{
    const int rate = 22050;
    Bytes tone;
    for (int i = 0; i < rate; ++i) {
        // One second of tone with each sample written twice, for left and right. Values swing from
        // 28 to 228 around the unsigned 8-bit midpoint 128.
        const auto v = static_cast<std::uint8_t>(128 + 100 * std::sin(2 * M_PI * 440 * i / rate));
        tone.push_back(v);
        tone.push_back(v);
    }
    TdeAudioConvertor encode;
    encode.SetFormatIn(PcmFormat(2, rate, 8));
    encode.SetFormatOut(GsmFormat());
    encode.SetActive(true);
    // Four formats: 8-bit stereo, its 16-bit widening, 8 kHz mono PCM, then GSM.
    ASSERT_EQ(encode.Chain().size(), 4u);
    TdeAudioConvertor decode;
    decode.SetFormatIn(GsmFormat());
    decode.SetFormatOut(PcmFormat(1, 8000, 16));
    // decode observes encode, so each GSM block that encode emits goes straight into decode.
    decode.SetAudioSource(&encode);
    decode.SetActive(true);
    Bytes pcm;
    decode.OnAudioConverted = [&](TdeAudioComponent*, const void* d, int n, bool&) {
        pcm.insert(pcm.end(), static_cast<const std::uint8_t*>(d),
            static_cast<const std::uint8_t*>(d) + n);
    };
    // 44100 tone bytes go in as 22 pieces of 2000 bytes and a last one of 100.
    for (std::size_t at = 0; at < tone.size(); at += 2000)
        encode.Convert(
            tone.data() + at, static_cast<int>(std::min<std::size_t>(2000, tone.size() - at)));
    const auto s = Samples(pcm);
    // Nearly a second at 8000 Hz, less what the stages hold back.
    ASSERT_GT(s.size(), 7000u);
    ASSERT_LE(s.size(), 8000u);
    int crossings = 0;
    // Counting starts after the first 1000 samples. Each period crosses zero twice, so 6000
    // samples (0.75 s) with 660 crossings give 660 / 2 / 0.75 = 440 Hz.
    for (std::size_t i = 1000; i < s.size(); ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    const double hz = crossings / 2.0 / ((s.size() - 1000) / 8000.0);
    EXPECT_NEAR(hz, 440, 15);
}

TEST(TdeAudioConvertor, ActiveStateErrors)
{
    TdeAudioConvertor c;
    c.SetFormatIn(GsmFormat());
    c.SetFormatOut(PcmFormat(1, 8000, 16));
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const EACMConversionError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // Convert and Close need an active convertor; Open and SetRequestRealTime need an inactive
    // one.
    EXPECT_EQ(message([&] { c.Convert("x", 1); }), "Cannot perform this action while not active.");
    EXPECT_EQ(message([&] { c.Close(); }), "Cannot perform this action while not active.");
    // Deactivating an inactive convertor and activating an active one both pass without error.
    c.SetActive(false);
    c.SetActive(true);
    c.SetActive(true);
    EXPECT_TRUE(c.Active());
    EXPECT_EQ(message([&] { c.Open(); }), "Cannot perform this action while active.");
    EXPECT_EQ(
        message([&] { c.SetRequestRealTime(true); }), "Cannot perform this action while active.");
    // The refused setter leaves the flag at its old value.
    EXPECT_FALSE(c.RequestRealTime());
}

TEST(TMiniConvertor, WaitsForWholeBlocksAndKeepsItsFirstCapacity)
{
    TMiniConvertor stage(GsmFormat(), PcmFormat(1, 8000, 16));
    // Convert before Open is refused with a conversion error.
    EXPECT_THROW(stage.Convert("x", 1), EACMConversionError);
    stage.Open(true);
    try {
        stage.Open(true);
        FAIL();
    } catch (const EACMConversionError&) {
        // EACMConversionError is caught first, so reaching the EACMError handler proves the second
        // Open throws the base class only.
        FAIL() << "wrong class";
    } catch (const EACMError& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this action while active.");
    }
    Bytes block(65 * 4, 0x55);
    // A partial block is kept in the input buffer: 64 bytes produce nothing, and adding 66 makes
    // 130 bytes, two whole blocks and 1280 bytes out.
    EXPECT_EQ(stage.Convert(block.data(), 64), 0u);
    EXPECT_EQ(stage.InputUsed(), 64u);
    EXPECT_EQ(stage.Convert(block.data() + 64, 66), 640u * 2);
    // After these calls the capacity is 390 bytes, three times 130. A later input of 391 bytes is
    // refused rather than grown into.
    EXPECT_EQ(stage.InputCapacity(), 3u * 130);
    EXPECT_EQ(stage.InputUsed(), 0u);

    const Bytes big(3 * 130 + 1, 0);
    try {
        stage.Convert(big.data(), static_cast<std::uint32_t>(big.size()));
        FAIL();
    } catch (const EACMConversionError& e) {
        EXPECT_STREQ(e.what(), "Audio is too large to fit into conversion buffer");
    }
    // The refused input leaves the buffer empty, and the stage still converts one block to 640
    // bytes.
    EXPECT_EQ(stage.InputUsed(), 0u);
    EXPECT_EQ(stage.Convert(block.data(), 65), 640u);
}

TEST(TdeWaveFormat, DefaultsBufferAndPersistence)
{
    TdeWaveFormat f;
    // The default is PCM (tag 1), 2 channels, 11025 Hz and 8 bits, so blocks are 2 bytes and the
    // rate is 22050 bytes per second.
    EXPECT_EQ(f.FormatTag(), 1);
    EXPECT_EQ(f.Channels(), 2);
    EXPECT_EQ(f.SamplesPerSec(), 11025u);
    EXPECT_EQ(f.AvgBytesPerSec(), 22050u);
    EXPECT_EQ(f.BlockAlign(), 2);
    EXPECT_EQ(f.BitsPerSample(), 8);
    EXPECT_EQ(f.ExtraSize(), 0);

    // The 128-byte buffer allows at most 110 extra bytes. A refused size keeps the previous one.
    f.SetExtraSize(110);
    try {
        f.SetExtraSize(111);
        FAIL();
    } catch (const EACMError& e) {
        EXPECT_STREQ(e.what(), "The wave format buffer is too small.");
    }
    EXPECT_EQ(f.ExtraSize(), 110);

    TdeWaveFormat g;
    g.Assign(f);
    EXPECT_TRUE(g.IsEqual(f));
    g.Buffer()[127] = 1; // beyond the extra bytes, still compared
    EXPECT_FALSE(g.IsEqual(f));

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // The full 128-byte buffer is saved. Loading again at the end of the stream throws EACMError.
    g.SaveToStream(stream);
    EXPECT_EQ(stream.size(), 128);
    stream.seek(0);
    TdeWaveFormat h;
    h.LoadFromStream(stream);
    EXPECT_TRUE(h.IsEqual(g));
    EXPECT_THROW(h.LoadFromStream(stream), EACMError);
}

TEST(ACMResultMessage, MapsCodesWithAndWithoutContext)
{
    const struct {
        std::uint32_t Code;
        const char* Context;
        const char* Message;
    } cases[] = {
        { 2, "Error opening audio device for output.",
            "Error opening audio device for output.\r\nBad device ID." },
        { 32, "", "The selected audio format is not supported on this machine." },
        { 34, "", "Cannot perform this action on a header that has not been prepared." },
        { 514, "", "Cannot perform this action on a header that has not been prepared." },
        { 512, "", "The requested operation cannot be performed." },
        { 9, "", "An unexpected error has occurred (code #9)." },
        { 1, "Ctx.", "Ctx.\r\nAn unexpected error has occurred (code #1)." },
    };
    // Context and message are joined by CRLF, and an empty context gives the message alone. Codes
    // 34 and 514 share one text, and codes 9 and 1 fall back to the generic text with their
    // number.
    for (const auto& k : cases)
        EXPECT_EQ(ACMResultMessage(k.Code, k.Context), k.Message) << k.Code;
    // ACMCheck throws the given exception type for a non-zero code and does nothing for 0.
    EXPECT_THROW(ACMCheck<EACMAudioInError>(4, "x"), EACMAudioInError);
    EXPECT_NO_THROW(ACMCheck<EACMAudioInError>(0, "x"));
}

// A minimal audio subject whose format tests may change between notifications; format is declared
// before subject, so it is constructed before subject gets it.
class Source : public TdeAudioComponent {
public:
    Source()
        : subject(*this, format)
    {
    }
    IdeAudioSubject* AudioSubject() override { return &subject; }
    TdeWaveFormat format;
    TdeAudioSubject subject;
};

// A minimal observer that counts each notification and then runs the optional handler with itself.
class Sink : public TdeAudioComponent {
public:
    explicit Sink(std::function<void(Sink&)> Handler = {})
        : observer(*this,
            [this](IdeAudioSubject*, const void*, int) {
                ++received;
                if (handler)
                    handler(*this);
            })
        , handler(std::move(Handler))
    {
    }
    IdeAudioObserver* AudioObserver() override { return &observer; }
    TdeAudioObserver observer;
    std::function<void(Sink&)> handler;
    int received = 0;
};

TEST(TdeAudioSubject, NotifiesInOrderAndSurvivesSelfRemoval)
{
    Source source;
    std::vector<int> order;
    // Sink a detaches during its first notification, yet b still gets that one; the second Notify
    // reaches only b, giving 1, 2, 2.
    Sink a([&](Sink& s) {
        order.push_back(1);
        s.observer.SetSource(nullptr);
    });
    Sink b([&](Sink&) { order.push_back(2); });
    a.observer.SetSource(&source);
    b.observer.SetSource(&source);
    source.subject.Notify("x", 1);
    source.subject.Notify("x", 1);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 2 }));
}

TEST(TdeAudioSubject, ObserverErrorStopsUnlessTheHandlerClearsIt)
{
    Source source;
    Sink failing([](Sink&) { throw EACMError("observer failed"); });
    Sink after;
    failing.observer.SetSource(&source);
    after.observer.SetSource(&source);
    // With no OnObserverError handler, the observer's exception leaves Notify and later observers
    // receive nothing.
    EXPECT_THROW(source.subject.Notify("x", 1), EACMError);
    EXPECT_EQ(after.received, 0);

    std::string seen;
    // Setting raise to false swallows the exception, and the loop goes on to the next observer.
    source.subject.OnObserverError
        = [&](IdeAudioSubject*, IdeAudioObserver* o, const std::exception& e, bool& raise) {
              EXPECT_EQ(o, &failing.observer);
              seen = e.what();
              raise = false;
          };
    EXPECT_NO_THROW(source.subject.Notify("x", 1));
    EXPECT_EQ(seen, "observer failed");
    EXPECT_EQ(after.received, 1);
}

TEST(TdeAudioObserver, SourceRulesAndDestruction)
{
    TdeAudioConvertor c;
    try {
        // Observing itself and observing a component with no subject are both refused.
        c.SetAudioSource(&c);
        FAIL();
    } catch (const EACMError& e) {
        EXPECT_STREQ(e.what(), "Component cannot observe itself.");
    }
    Sink notASubject;
    try {
        c.SetAudioSource(&notASubject);
        FAIL();
    } catch (const EACMError& e) {
        EXPECT_STREQ(e.what(), "The selected component is not an audio subject.");
    }
    {
        Source source;
        c.SetAudioSource(&source);
        EXPECT_EQ(source.subject.ObserverCount(), 1);
    }
    // Destroying the subject cleared the convertor's source; destroying an observer likewise
    // removes it from its subject.
    EXPECT_EQ(c.AudioSource(), nullptr);
    Source source;
    {
        Sink s;
        s.observer.SetSource(&source);
    }
    EXPECT_EQ(source.subject.ObserverCount(), 0);
}

TEST(TdeAudioConvertor, OpensOnTheFirstBlockAndFollowsTheSourceFormat)
{
    // FormatIn is never set, so the first notification activates the convertor with the source's
    // format, and 640 bytes of silence become one 65-byte block.
    Source source;
    source.format = PcmFormat(1, 8000, 16);
    TdeAudioConvertor c;
    c.SetFormatOut(GsmFormat());
    c.SetAudioSource(&source);
    int blocks = 0;
    c.OnAudioConverted = [&](TdeAudioComponent* sender, const void*, int n, bool&) {
        EXPECT_EQ(sender, &c);
        EXPECT_EQ(n, 65);
        ++blocks;
    };
    const Bytes silence(640, 0);
    source.subject.Notify(silence.data(), 640);
    EXPECT_TRUE(c.Active());
    EXPECT_TRUE(c.FormatIn().IsEqual(source.format));
    EXPECT_EQ(c.Chain().size(), 2u);

    // After the source switches to 16 kHz, the next notification adopts that format and rebuilds
    // the chain with one more stage. The 2560 bytes, 1280 samples, make 640 samples at 8 kHz and
    // so two more blocks.
    source.format = PcmFormat(1, 16000, 16);
    const Bytes longer(1280 * 2, 0);
    source.subject.Notify(longer.data(), static_cast<int>(longer.size()));
    EXPECT_TRUE(c.FormatIn().IsEqual(source.format));
    EXPECT_EQ(c.Chain().size(), 3u);
    EXPECT_GE(blocks, 2);
}

#if defined(__i386__) || defined(__x86_64__)
TEST(TdeFPUControlGuard, MasksDuringItsLifeAndRestores)
{
    const std::uint16_t before = TdeFPUControlGuard::ControlWord();
    {
        // While the guard lives, the control word is MaskedControlWord; its destructor restores
        // the earlier word, and a guard made with false leaves it unchanged.
        TdeFPUControlGuard guard(true);
        // Bit 6 is reserved and reads as 1.
        EXPECT_EQ(TdeFPUControlGuard::ControlWord() & ~0x40, TdeFPUControlGuard::MaskedControlWord);
    }
    EXPECT_EQ(TdeFPUControlGuard::ControlWord(), before);
    {
        TdeFPUControlGuard guard(false);
        EXPECT_EQ(TdeFPUControlGuard::ControlWord(), before);
    }
}
#endif

} // namespace
