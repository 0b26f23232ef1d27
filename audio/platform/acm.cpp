/*
 * Implements the codec manager stream functions on top of the drivers. acmStreamOpen checks that
 * the GSM or PCM driver accepts the two format records, creates that driver and registers the new
 * stream in a process-wide set guarded by a mutex; every other stream call refuses handles not in
 * that set. A caller prepares a header, which records its buffer pointers and lengths in
 * dwReservedDriver, then converts with it any number of times within those buffers and unprepares
 * it before closing. acmStreamSize asks the driver for block-rounded sizes, and acmFormatSuggest
 * fills a destination record that the source can convert to.
 */
#include "acm.h"

#include "acmdriver.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

namespace mmsys {

// A handle points at one of these; it owns the driver that does the conversions and is freed with
// it on close.
struct AcmStream {
    std::unique_ptr<AcmDriver> Driver;
};

namespace {

// Slots of dwReservedDriver where prepare records the header's buffers.
enum PreparedSlot { SourcePointer, SourceLength, DestinationPointer, DestinationLength };

// Function-local statics are built on first use, so the set and its mutex exist before any stream
// call.
std::mutex& StreamsMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_set<AcmStream*>& Streams()
{
    static std::unordered_set<AcmStream*> s;
    return s;
}

bool IsStream(HACMSTREAM Stream)
{
    std::lock_guard lock(StreamsMutex());
    // The set, not the pointer value, decides validity: null, closed or foreign handles get
    // MMSYSERR_INVALHANDLE.
    return Stream && Streams().count(Stream) != 0;
}

std::unique_ptr<AcmDriver> CreateDriver(
    const WaveFormatFields& Source, const WaveFormatFields& Destination, bool RealTime)
{
    // GSM is tried first and any other pair goes to the PCM driver; acmStreamOpen has already
    // checked that one of the two accepts the pair.
    if (GsmCanConvert(Source, Destination))
        return CreateGsmDriver(Source, Destination);
    return CreatePcmDriver(Source, Destination, RealTime);
}

bool HeaderValid(const ACMSTREAMHEADER* Header)
{
    // cbStruct must match this build's header size, so a header left zeroed is refused.
    return Header && Header->cbStruct == sizeof(ACMSTREAMHEADER);
}

bool IsPrepared(const ACMSTREAMHEADER* Header)
{
    return (Header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0;
}

// A known stream and a valid header that has been prepared.
MMRESULT CheckPrepared(HACMSTREAM Stream, const ACMSTREAMHEADER* Header)
{
    if (!IsStream(Stream))
        return MMSYSERR_INVALHANDLE;
    if (!HeaderValid(Header))
        return MMSYSERR_INVALPARAM;
    if (!IsPrepared(Header))
        return ACMERR_UNPREPARED;
    return MMSYSERR_NOERROR;
}

WaveFormatFields SuggestFor(const WaveFormatFields& Source, std::uint16_t Tag)
{
    WaveFormatFields f;
    f.FormatTag = Tag;
    // A GSM target gets the fixed GSM record; a GSM source gets 16-bit mono 8000 Hz PCM, the only
    // PCM the GSM driver accepts; otherwise 16-bit PCM keeping the source's channels and rate.
    if (Tag == WAVE_FORMAT_GSM610) {
        f.Channels = 1;
        f.SamplesPerSec = 8000;
        f.AvgBytesPerSec = 1625;
        f.BlockAlign = 65;
        f.ExtraSize = 2;
        f.SamplesPerBlock = 320;
    } else if (IsGsmFormat(Source)) {
        f.Channels = 1;
        f.SamplesPerSec = 8000;
        f.BitsPerSample = 16;
    } else {
        f.Channels = Source.Channels;
        f.SamplesPerSec = Source.SamplesPerSec;
        f.BitsPerSample = 16;
    }
    return f;
}

void CompletePcm(WaveFormatFields& f)
{
    if (f.FormatTag != WAVE_FORMAT_PCM)
        return;
    // For example, 1 channel of 16 bits at 8000 gives BlockAlign 2 and AvgBytesPerSec 16000;
    // records of any other tag keep what SuggestFor set.
    f.BlockAlign = static_cast<std::uint16_t>(f.Channels * f.BitsPerSample / 8);
    f.AvgBytesPerSec = f.SamplesPerSec * f.BlockAlign;
    f.ExtraSize = 0;
}

} // namespace

MMRESULT acmStreamOpen(
    HACMSTREAM* Stream, const void* Source, const void* Destination, std::uint32_t Flags)
{
    if (Flags & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME))
        return MMSYSERR_INVALFLAG;
    // The handle is cleared before any check, so every failed open leaves it null.
    if (Stream)
        *Stream = nullptr;
    // A null Stream is allowed only for a query.
    if (!Source || !Destination || (!Stream && !(Flags & ACM_STREAMOPENF_QUERY)))
        return MMSYSERR_INVALPARAM;
    const WaveFormatFields src = ReadWaveFormat(Source);
    const WaveFormatFields dst = ReadWaveFormat(Destination);
    if (!GsmCanConvert(src, dst) && !PcmCanConvert(src, dst))
        return ACMERR_NOTPOSSIBLE;
    // A query stops here, after the same checks an open makes, without allocating anything.
    if (Flags & ACM_STREAMOPENF_QUERY)
        return MMSYSERR_NOERROR;
    try {
        auto stream = std::make_unique<AcmStream>();
        stream->Driver = CreateDriver(src, dst, !(Flags & ACM_STREAMOPENF_NONREALTIME));
        // The stream is registered before the handle is handed out; if creating the driver or
        // inserting throws bad_alloc, the unique_ptr frees the stream and no handle escapes.
        std::lock_guard lock(StreamsMutex());
        Streams().insert(stream.get());
        *Stream = stream.release();
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatSuggest(
    const void* Source, void* Destination, std::uint32_t DestinationSize, std::uint32_t Flags)
{
    constexpr std::uint32_t known = ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS
        | ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE;
    if (Flags & ~known)
        return MMSYSERR_INVALFLAG;
    // Destination must hold the fixed record plus the two bytes of SamplesPerBlock that a GSM
    // record writes.
    if (!Source || !Destination || DestinationSize < WAVEFORMATEX_SIZE + 2)
        return MMSYSERR_INVALPARAM;
    const WaveFormatFields src = ReadWaveFormat(Source);
    const WaveFormatFields wanted = ReadWaveFormat(Destination);
    if (!IsGsmFormat(src) && !IsPcmFormat(src))
        return ACMERR_NOTPOSSIBLE;
    // Without the tag flag the suggestion is PCM; the flagged fields are taken from the caller's
    // Destination record, which is read before it is cleared.
    const std::uint16_t tag
        = (Flags & ACM_FORMATSUGGESTF_WFORMATTAG) ? wanted.FormatTag : WAVE_FORMAT_PCM;
    WaveFormatFields f = SuggestFor(src, tag);
    if (Flags & ACM_FORMATSUGGESTF_NCHANNELS)
        f.Channels = wanted.Channels;
    if (Flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC)
        f.SamplesPerSec = wanted.SamplesPerSec;
    if (Flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE)
        f.BitsPerSample = wanted.BitsPerSample;
    CompletePcm(f);
    // The final record is checked against the drivers, so a flag combination no driver supports
    // returns ACMERR_NOTPOSSIBLE with Destination untouched.
    if (!GsmCanConvert(src, f) && !PcmCanConvert(src, f))
        return ACMERR_NOTPOSSIBLE;
    // Zeroing all DestinationSize bytes clears any extra bytes the caller left.
    std::memset(Destination, 0, DestinationSize);
    WriteWaveFormat(Destination, f);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(
    HACMSTREAM Stream, std::uint32_t Input, std::uint32_t* Output, std::uint32_t Flags)
{
    // The only flag is ACM_STREAMSIZEF_DESTINATION: with it Input counts destination bytes and the
    // result is the source that fits; without it Input counts source bytes.
    if (Flags & ~ACM_STREAMSIZEF_DESTINATION)
        return MMSYSERR_INVALFLAG;
    if (!IsStream(Stream))
        return MMSYSERR_INVALHANDLE;
    if (!Output)
        return MMSYSERR_INVALPARAM;
    *Output = (Flags & ACM_STREAMSIZEF_DESTINATION) ? Stream->Driver->SourceSize(Input)
                                                    : Stream->Driver->DestinationSize(Input);
    // A zero size, for example source bytes short of one block, is reported as ACMERR_NOTPOSSIBLE
    // with Output set to 0.
    return *Output == 0 ? ACMERR_NOTPOSSIBLE : MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER* Header, std::uint32_t Flags)
{
    if (Flags != 0)
        return MMSYSERR_INVALFLAG;
    if (!IsStream(Stream))
        return MMSYSERR_INVALHANDLE;
    if (!HeaderValid(Header) || !Header->pbSrc || !Header->pbDst)
        return MMSYSERR_INVALPARAM;
    // Preparing twice succeeds without touching the recorded buffers, so they stay those of the
    // first prepare.
    if (IsPrepared(Header))
        return MMSYSERR_NOERROR;
    // The recorded pointers and lengths become the limits every later convert is checked against.
    Header->dwReservedDriver[SourcePointer] = reinterpret_cast<std::uintptr_t>(Header->pbSrc);
    Header->dwReservedDriver[SourceLength] = Header->cbSrcLength;
    Header->dwReservedDriver[DestinationPointer] = reinterpret_cast<std::uintptr_t>(Header->pbDst);
    Header->dwReservedDriver[DestinationLength] = Header->cbDstLength;
    Header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER* Header, std::uint32_t Flags)
{
    if (Flags != 0)
        return MMSYSERR_INVALFLAG;
    if (const MMRESULT r = CheckPrepared(Stream, Header); r != MMSYSERR_NOERROR)
        return r;
    // Only the prepared bit is cleared; the recorded buffers stay in dwReservedDriver until the
    // next prepare overwrites them.
    Header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM Stream, ACMSTREAMHEADER* Header, std::uint32_t Flags)
{
    if (Flags
        & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
        return MMSYSERR_INVALFLAG;
    if (const MMRESULT r = CheckPrepared(Stream, Header); r != MMSYSERR_NOERROR)
        return r;
    // A convert may shrink the lengths but must use the same buffers as at prepare: with 960
    // source bytes prepared, a convert of 640 passes and one of 1000 is refused.
    if (reinterpret_cast<std::uintptr_t>(Header->pbSrc) != Header->dwReservedDriver[SourcePointer]
        || reinterpret_cast<std::uintptr_t>(Header->pbDst)
            != Header->dwReservedDriver[DestinationPointer]
        || Header->cbSrcLength > Header->dwReservedDriver[SourceLength]
        || Header->cbDstLength > Header->dwReservedDriver[DestinationLength])
        return MMSYSERR_INVALPARAM;
    // DONE is cleared first, so it stays clear if the restart below fails.
    Header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    // START restarts the driver, dropping codec state left from earlier conversions.
    if (Flags & ACM_STREAMCONVERTF_START) {
        const MMRESULT restarted = acmStreamReset(Stream, 0);
        if (restarted != MMSYSERR_NOERROR)
            return restarted;
    }
    Stream->Driver->Convert(Header->pbSrc, Header->cbSrcLength, Header->pbDst, Header->cbDstLength,
        Header->cbSrcLengthUsed, Header->cbDstLengthUsed);
    Header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamReset(HACMSTREAM Stream, std::uint32_t Flags)
{
    if (Flags != 0)
        return MMSYSERR_INVALFLAG;
    if (!IsStream(Stream))
        return MMSYSERR_INVALHANDLE;
    try {
        Stream->Driver->Restart();
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM Stream, std::uint32_t Flags)
{
    if (Flags != 0)
        return MMSYSERR_INVALFLAG;
    {
        std::lock_guard lock(StreamsMutex());
        // A handle not in the set, including null or one already closed, returns
        // MMSYSERR_INVALHANDLE.
        if (!Stream || Streams().erase(Stream) == 0)
            return MMSYSERR_INVALHANDLE;
    }
    // Removed from the set under the lock before deletion; deleting the stream destroys its
    // driver.
    delete Stream;
    return MMSYSERR_NOERROR;
}

} // namespace mmsys
