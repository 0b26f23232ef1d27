/*
 * Implements the waveOut and waveIn calls on ALSA, where each open device is a heap WaveDevice
 * whose address is the handle and is registered in a global set that every call checks. A worker
 * thread per device runs Run: it calls Step with Mutex held, then polls the PCM and an eventfd
 * with the lock released. Callers queue WAVEHDR buffers with Enqueue, and the worker plays or
 * fills the head of Queue, moves finished headers to Done and signals a TThreadNotice. That notice
 * runs Deliver on the opening thread, which hands each header to the Notice callback. Non-PCM
 * formats opened with WAVE_MAPPED pass through a GSM AcmDriver and the MapIn and MapOut buffers.
 */
#include "wavedevice.h"

#include "acm.h"
#include "acmdriver.h"
#include "threadnotice.h"

#include <QThread>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace mmsys {

namespace {

using Clock = std::chrono::steady_clock;

// This period is requested at open, and for input it is restored when fitting to a buffer fails.
constexpr unsigned PeriodMicroseconds = 20000;
// This is the cap, in microseconds, on the period FitPeriodToBuffer may ask for.
constexpr snd_pcm_uframes_t LongestPeriodMicroseconds = 1000000;
constexpr unsigned BufferMicroseconds = 100000;
// A GSM block less one byte may wait for the rest of its block.
constexpr std::uint32_t MapCarryBytes = 64;
constexpr const char* DefaultPcm = "default";

// Swallows every message ALSA would print. SilenceAlsa installs it through std::call_once, so
// concurrent first opens install it once.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...)
{
}

void SilenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(SilentAlsaErrors); });
}

MMRESULT FromAlsa(int Error, MMRESULT Otherwise = MMSYSERR_ERROR)
{
    // ALSA reports failures as negative errno values, hence the negation; for example, -EBUSY
    // becomes MMSYSERR_ALLOCATED. Unlisted errors give Otherwise.
    switch (-Error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return MMSYSERR_BADDEVICEID;
    case EBUSY:
    case EAGAIN:
        return MMSYSERR_ALLOCATED;
    case ENOMEM:
        return MMSYSERR_NOMEM;
    case EACCES:
    case EPERM:
        return MMSYSERR_NOTENABLED;
    default:
        return Otherwise;
    }
}

// A PCM that discards what it plays and records silence reaches no sound card.
bool ReachesNoCard(const char* Name)
{
    snd_config_t* definition = nullptr;
    // A name with no definition counts as reaching a card. The definition found is a node that
    // must be deleted, which happens below.
    if (snd_config_search_definition(snd_config, "pcm", Name, &definition) < 0)
        return false;
    snd_config_t* typeNode = nullptr;
    const char* type = nullptr;
    const bool isNull = snd_config_search(definition, "type", &typeNode) >= 0
        && snd_config_get_string(typeNode, &type) >= 0 && std::strcmp(type, "null") == 0;
    snd_config_delete(definition);
    return isNull;
}

// The devices after the default one: ALSA's name list for the direction in
// its order, without "default" itself and without PCMs that reach no card.
std::vector<std::string> OtherDevices(bool Output)
{
    SilenceAlsa();
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return names;
    const char* wanted = Output ? "Output" : "Input";
    for (void** h = hints; *h; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* io = snd_device_name_get_hint(*h, "IOID");
        // A hint without IOID serves both directions and is kept for either.
        if (name && (!io || std::strcmp(io, wanted) == 0) && std::strcmp(name, DefaultPcm) != 0
            && !ReachesNoCard(name))
            names.emplace_back(name);
        // The hint strings are allocated with malloc and may be null, and std::free accepts null.
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

// -1 and 0 are the default device; 1, 2, ... the others.
std::string PcmName(bool Output, int DeviceId)
{
    // A non-empty environment variable for the direction overrides every id, including ids that
    // would otherwise be invalid.
    if (const char* env = std::getenv(Output ? "ZARN_WAVE_OUT" : "ZARN_WAVE_IN"); env && *env)
        return env;
    if (DeviceId == WAVE_MAPPER || DeviceId == 0)
        return DefaultPcm;
    const auto names = OtherDevices(Output);
    // For example, with two other devices, ids 1 and 2 are valid, while 3 or any negative id other
    // than WAVE_MAPPER gives an empty name. OpenDevice reports that as MMSYSERR_BADDEVICEID.
    if (DeviceId < 0 || static_cast<std::size_t>(DeviceId) > names.size())
        return {};
    return names[static_cast<std::size_t>(DeviceId) - 1];
}

std::mutex& DevicesMutex()
{
    // These function-local statics are built on first use. The set in Devices is read and changed
    // only with this mutex held.
    static std::mutex m;
    return m;
}

std::unordered_set<WaveDevice*>& Devices()
{
    static std::unordered_set<WaveDevice*> d;
    return d;
}

void Signal(int Fd)
{
    // A write adds one to the eventfd counter, so several signals before a read merge into one
    // readable state.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(Fd, &one, sizeof one);
}

void Drain(int Fd)
{
    // The read resets the counter to zero. On an unsignalled descriptor it fails at once, because
    // the descriptor is non-blocking.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(Fd, &count, sizeof count);
}

// One-way list threaded through the headers themselves.
struct HeaderQueue {
    WAVEHDR* Head = nullptr;
    WAVEHDR* Tail = nullptr;

    void Push(WAVEHDR* h)
    {
        // Push overwrites lpNext, so a header may sit in only one queue at a time.
        h->lpNext = nullptr;
        (Tail ? Tail->lpNext : Head) = h;
        Tail = h;
    }
    WAVEHDR* Pop()
    {
        WAVEHDR* h = Head;
        if (h) {
            Head = h->lpNext;
            if (!Head)
                Tail = nullptr;
            h->lpNext = nullptr;
        }
        return h;
    }
    // Removal walks the list from the head. A header that is not in the list is left alone.
    void Remove(WAVEHDR* h)
    {
        WAVEHDR* previous = nullptr;
        for (WAVEHDR* p = Head; p; previous = p, p = p->lpNext) {
            if (p != h)
                continue;
            (previous ? previous->lpNext : Head) = p->lpNext;
            if (Tail == p)
                Tail = previous;
            p->lpNext = nullptr;
            return;
        }
    }
};

} // namespace

// Fields from Mutex through the pacing clock are shared with the worker and are touched with Mutex
// held. The exception is Open, which sets them before the worker starts.
struct WaveDevice {
    bool Output = true;
    snd_pcm_t* Pcm = nullptr;
    WaveFormatFields DeviceFormat;
    std::uint32_t Rate = 0;
    // This is the size of one frame in the device's format, which for a mapped device is not the
    // caller's format.
    std::uint32_t FrameBytes = 0;
    snd_pcm_uframes_t PeriodFrames = 0;
    // The buffer length the period was last fitted to; input only.
    snd_pcm_uframes_t FittedFrames = 0;
    snd_pcm_uframes_t BufferFrames = 0;
    std::vector<pollfd> PollFds; // [0] wakes the worker, the rest are the PCM's
    int WakeFd = -1;
    WaveNotice Notice;
    std::unique_ptr<TThreadNotice> Notifier;
    std::thread Worker;

    // Conversion of a mapped device: device side PCM in MapBuffer, caller side in the header.
    std::unique_ptr<AcmDriver> Mapper;
    std::vector<std::uint8_t> MapIn;
    std::vector<std::uint8_t> MapOut;
    // These are caller bytes left unconverted at the front of MapIn after the last output header,
    // such as a GSM block that is not yet complete.
    std::uint32_t MapCarry = 0;
    std::uint32_t PreparedLength = 0; // longest header the map buffers fit

    std::mutex Mutex;
    HeaderQueue Queue;
    HeaderQueue Done;
    bool Stop = false;
    bool Started = false; // input only
    bool Broken = false;
    // Current is the header in progress, Data is where its device frames live, Frames is its
    // length in frames, and Offset counts the frames already moved.
    WAVEHDR* Current = nullptr;
    std::uint8_t* Data = nullptr;
    std::uint32_t Frames = 0;
    std::uint32_t Offset = 0;

    // Own pacing until the device shows that it keeps time by making us wait.
    bool KeepsTime = false;
    Clock::time_point ClockStart;
    // This counts the frames moved since ClockStart and is compared against ElapsedFrames for
    // pacing.
    std::uint64_t ClockFrames = 0;

    // Delivering makes a nested Deliver return at once. Closed, set by a close from inside the
    // callback, defers deletion until Deliver's loop ends.
    bool Delivering = false;
    bool Closed = false;

    ~WaveDevice();
    MMRESULT Open(const std::string& Name, const WaveFormatFields& Format);
    MMRESULT Configure(unsigned PeriodTime);
    MMRESULT FitPeriodToBuffer();
    void Run();
    int Step(bool& WaitDevice);
    int StepOutput(bool& WaitDevice);
    int StepInput(bool& WaitDevice);
    void BeginOutput();
    void BeginInput();
    void Finish();
    void FinishInput();
    bool Recover(int Error);
    void RestartClock();
    std::int64_t ElapsedFrames() const;
    void Deliver();
    void Reset();
    MMRESULT Prepare(WAVEHDR* Header);
    void Wake() { Signal(WakeFd); }
};

WaveDevice::~WaveDevice()
{
    // Stop is set under the lock so Run sees it at its next check, and Wake ends the poll at once.
    // The PCM closes only after the worker has joined.
    if (Worker.joinable()) {
        {
            std::lock_guard lock(Mutex);
            Stop = true;
        }
        Wake();
        Worker.join();
    }
    if (Pcm)
        snd_pcm_close(Pcm);
    if (WakeFd >= 0)
        ::close(WakeFd);
}

MMRESULT WaveDevice::Configure(unsigned PeriodTime)
{
    const WaveFormatFields& Format = DeviceFormat;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // Each call starts from the full configuration space, so Configure can run again, as
    // FitPeriodToBuffer does.
    snd_pcm_hw_params_any(Pcm, hw);
    unsigned period = PeriodTime;
    // The buffer is at least 100 ms and at least two periods. For example, a 20 ms period gives
    // 100 ms, and an 80 ms period gives 160 ms.
    unsigned buffer = std::max(BufferMicroseconds, 2 * PeriodTime);
    int dir = 0;
    if (snd_pcm_hw_params_set_access(Pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0
        || snd_pcm_hw_params_set_format(
               Pcm, hw, Format.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE)
            < 0
        || snd_pcm_hw_params_set_channels(Pcm, hw, Format.Channels) < 0
        || snd_pcm_hw_params_set_rate(Pcm, hw, Format.SamplesPerSec, 0) < 0
        || snd_pcm_hw_params_set_period_time_near(Pcm, hw, &period, &dir) < 0
        || snd_pcm_hw_params_set_buffer_time_near(Pcm, hw, &buffer, &dir) < 0)
        return WAVERR_BADFORMAT;
    if (const int e = snd_pcm_hw_params(Pcm, hw); e < 0)
        return FromAlsa(e, WAVERR_BADFORMAT);
    snd_pcm_hw_params_get_period_size(hw, &PeriodFrames, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &BufferFrames);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(Pcm, sw);
    // Playback starts on its own once a period is written. Capture is started explicitly by
    // waveInStart and by Recover.
    snd_pcm_sw_params_set_start_threshold(Pcm, sw, Output ? PeriodFrames : 1);
    // Poll wakes the worker only once a whole period can move, which matches the want test in
    // StepOutput and StepInput.
    snd_pcm_sw_params_set_avail_min(Pcm, sw, PeriodFrames);
    if (const int e = snd_pcm_sw_params(Pcm, sw); e < 0)
        return FromAlsa(e);
    // Preparing after a reconfiguration leaves the PCM ready to start.
    if (const int e = snd_pcm_prepare(Pcm); e < 0)
        return FromAlsa(e);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveDevice::Open(const std::string& Name, const WaveFormatFields& Format)
{
    // A non-blocking open fails at once on a busy device instead of waiting, and it also makes
    // reads and writes return rather than block.
    if (const int e = snd_pcm_open(&Pcm, Name.c_str(),
            Output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        e < 0) {
        // Pcm is reset so the destructor does not close a handle that was never opened.
        Pcm = nullptr;
        return FromAlsa(e);
    }
    DeviceFormat = Format;
    if (const MMRESULT r = Configure(PeriodMicroseconds); r != MMSYSERR_NOERROR)
        return r;
    // Rate and FrameBytes describe the device side, which differs from the caller's format when
    // the device is mapped.
    Rate = Format.SamplesPerSec;
    FrameBytes = Format.BlockAlign;
    const int count = snd_pcm_poll_descriptors_count(Pcm);
    // Slot 0 is reserved for the wake eventfd, and the PCM's descriptors follow it.
    PollFds.resize(1 + static_cast<std::size_t>(std::max(count, 0)));
    snd_pcm_poll_descriptors(Pcm, PollFds.data() + 1, static_cast<unsigned>(count));
    WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (WakeFd < 0)
        return MMSYSERR_NOMEM;
    PollFds[0] = pollfd { WakeFd, POLLIN, 0 };
    try {
        // The notice targets the opening thread, so Deliver and the Notice callback run there
        // through its event loop.
        Notifier = std::make_unique<TThreadNotice>(QThread::currentThread(), [this] { Deliver(); });
    } catch (const std::exception&) {
        // Any exception, including std::system_error when no descriptor is left, is reported as
        // out of memory. The caller's owning pointer then destroys the device, and no worker
        // exists yet.
        return MMSYSERR_NOMEM;
    }
    RestartClock();
    // The worker starts last, once every field it reads has been set.
    Worker = std::thread([this] { Run(); });
    return MMSYSERR_NOERROR;
}

// A recording device wakes once per buffer: its period is the length of the first
// buffer queued. Called before the device starts.
MMRESULT WaveDevice::FitPeriodToBuffer()
{
    if (!Queue.Head)
        return MMSYSERR_NOERROR;
    const std::uint32_t length = Queue.Head->dwBufferLength;
    // For a mapped device the head length is in caller bytes, so SourceSize first converts it to
    // device bytes. For example, 8820 bytes at 44100 Hz with 4-byte frames gives 2205 frames,
    // which is a 50000 µs period.
    const snd_pcm_uframes_t frames = (Mapper ? Mapper->SourceSize(length) : length) / FrameBytes;
    // The same length as last time needs no reconfiguration.
    if (frames == 0 || frames == FittedFrames)
        return MMSYSERR_NOERROR;
    const auto period
        = static_cast<unsigned>(std::min(frames * 1'000'000 / Rate, LongestPeriodMicroseconds));
    if (Configure(period) != MMSYSERR_NOERROR) {
        // The device keeps the period it opened with.
        if (const MMRESULT r = Configure(PeriodMicroseconds); r != MMSYSERR_NOERROR)
            return r;
    }
    // FittedFrames is recorded even after a fallback, so the same length does not retry the failed
    // period.
    FittedFrames = frames;
    return MMSYSERR_NOERROR;
}

void WaveDevice::RestartClock()
{
    ClockStart = Clock::now();
    ClockFrames = 0;
}

std::int64_t WaveDevice::ElapsedFrames() const
{
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - ClockStart);
    // For example, 0.5 s at 44100 Hz gives 22050 frames.
    return elapsed.count() * static_cast<std::int64_t>(Rate) / 1'000'000;
}

void WaveDevice::Run()
{
    std::unique_lock lock(Mutex);
    while (!Stop) {
        bool waitDevice = false;
        // Step runs with the lock held and returns the poll timeout in milliseconds, where -1
        // means wait until woken.
        const int timeout = Step(waitDevice);
        lock.unlock();
        // When the device is not awaited, only the eventfd is polled, so only the timeout or a
        // Wake ends the wait.
        const nfds_t count = waitDevice ? PollFds.size() : 1;
        ::poll(PollFds.data(), count, timeout);
        // The counter is drained only when signalled, so that the next poll can block again.
        if (PollFds[0].revents & POLLIN)
            Drain(WakeFd);
        lock.lock();
    }
}

int WaveDevice::Step(bool& WaitDevice)
{
    // A broken device leaves the worker waiting only for wakeups. Its queued headers come back
    // through Reset.
    if (Broken)
        return -1;
    return Output ? StepOutput(WaitDevice) : StepInput(WaitDevice);
}

bool WaveDevice::Recover(int Error)
{
    // With silent set to 1, snd_pcm_recover handles overruns, underruns and suspends quietly. If
    // it cannot recover, the device is marked broken.
    if (snd_pcm_recover(Pcm, Error, 1) < 0) {
        Broken = true;
        return false;
    }
    // After a capture overrun the PCM is prepared but not running, so a started input device is
    // started again.
    if (!Output && Started)
        snd_pcm_start(Pcm);
    return true;
}

void WaveDevice::Finish()
{
    // Finish always pops the queue head, which is the header Current points to. Reset makes them
    // equal before each call.
    WAVEHDR* h = Queue.Pop();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Done.Push(h);
    Current = nullptr;
    // The signal makes Deliver run on the opening thread, and it merges with any signal that has
    // not been handled yet.
    Notifier->Signal();
}

void WaveDevice::BeginOutput()
{
    Current = Queue.Head;
    Offset = 0;
    if (!Mapper) {
        Data = reinterpret_cast<std::uint8_t*>(Current->lpData);
        Frames = Current->dwBufferLength / FrameBytes;
        return;
    }
    // The header's bytes are appended after the carried remainder. Prepare sized MapIn for
    // dwBufferLength plus MapCarryBytes, and Enqueue refuses longer headers.
    std::memcpy(MapIn.data() + MapCarry, Current->lpData, Current->dwBufferLength);
    const std::uint32_t total = MapCarry + Current->dwBufferLength;
    std::uint32_t used = 0;
    std::uint32_t made = 0;
    Mapper->Convert(
        MapIn.data(), total, MapOut.data(), static_cast<std::uint32_t>(MapOut.size()), used, made);
    // Bytes the codec could not use move to the front of MapIn for the next header.
    MapCarry = total - used;
    std::memmove(MapIn.data(), MapIn.data() + used, MapCarry);
    Data = MapOut.data();
    Frames = made / FrameBytes;
}

// The loop runs until it must wait. The return value is the poll timeout in milliseconds, with -1
// meaning wait for the device or a wakeup.
int WaveDevice::StepOutput(bool& WaitDevice)
{
    for (;;) {
        if (!Queue.Head)
            return -1;
        if (!Current)
            BeginOutput();
        // A header with no frames left, including an empty one, finishes at once, and the loop
        // moves on to the next.
        if (Offset == Frames) {
            Finish();
            continue;
        }
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(Pcm);
        if (avail < 0) {
            if (!Recover(static_cast<int>(avail)))
                return -1;
            continue;
        }
        const auto want = std::min<snd_pcm_uframes_t>(Frames - Offset, PeriodFrames);
        // Fewer frames free than a period, or than the rest of the header, shows the device pacing
        // playback. Own pacing is then dropped for good, and the worker waits on the PCM.
        if (static_cast<snd_pcm_uframes_t>(avail) < want) {
            KeepsTime = true;
            WaitDevice = true;
            return -1;
        }
        // Without device pacing, the worker stays at most two buffers ahead of the clock. For
        // example, at 48000 Hz with BufferFrames 4800, ClockFrames 20000 and 4800 frames elapsed,
        // it is 5600 ahead and sleeps 117 ms.
        if (!KeepsTime) {
            const std::int64_t elapsed = ElapsedFrames();
            const auto allowance = static_cast<std::int64_t>(2 * BufferFrames);
            // Falling more than the allowance behind, for example after a stall, restarts the
            // clock instead of bursting to catch up.
            if (elapsed > static_cast<std::int64_t>(ClockFrames) + allowance)
                RestartClock();
            const std::int64_t ahead = static_cast<std::int64_t>(ClockFrames) - allowance - elapsed;
            if (ahead > 0)
                return static_cast<int>(ahead * 1000 / Rate) + 1;
        }
        // This writes as much as fits, which can be more than one period, and a short write simply
        // advances Offset by less.
        const auto count
            = std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), Frames - Offset);
        const snd_pcm_sframes_t written = snd_pcm_writei(Pcm, Data + Offset * FrameBytes, count);
        if (written < 0) {
            if (!Recover(static_cast<int>(written)))
                return -1;
            continue;
        }
        Offset += static_cast<std::uint32_t>(written);
        ClockFrames += static_cast<std::uint64_t>(written);
    }
}

void WaveDevice::BeginInput()
{
    // For a mapped device, capture lands in MapIn and is converted only when the header is
    // finished.
    Current = Queue.Head;
    Offset = 0;
    Current->dwBytesRecorded = 0;
    if (!Mapper) {
        Data = reinterpret_cast<std::uint8_t*>(Current->lpData);
        Frames = Current->dwBufferLength / FrameBytes;
        return;
    }
    Data = MapIn.data();
    // Frames is the number of device frames whose conversion fits the header's length. Prepare
    // sized MapIn for this.
    Frames = Mapper->SourceSize(Current->dwBufferLength) / FrameBytes;
}

void WaveDevice::FinishInput()
{
    if (!Mapper) {
        // For an unmapped device, the recorded bytes are simply the frames read so far.
        Current->dwBytesRecorded = Offset * FrameBytes;
    } else {
        std::uint32_t used = 0;
        // Convert writes the converted byte count straight into dwBytesRecorded. A partial buffer
        // finished by Reset is converted the same way.
        Mapper->Convert(MapIn.data(), Offset * FrameBytes,
            reinterpret_cast<std::uint8_t*>(Current->lpData), Current->dwBufferLength, used,
            Current->dwBytesRecorded);
    }
    Finish();
}

int WaveDevice::StepInput(bool& WaitDevice)
{
    for (;;) {
        // Input does nothing until waveInStart sets Started.
        if (!Started || !Queue.Head)
            return -1;
        if (!Current)
            BeginInput();
        if (Offset == Frames) {
            FinishInput();
            continue;
        }
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(Pcm);
        if (avail < 0) {
            if (!Recover(static_cast<int>(avail)))
                return -1;
            continue;
        }
        // Each read is at most one period, or the rest of the header when that is shorter.
        const auto want = std::min<snd_pcm_uframes_t>(Frames - Offset, PeriodFrames);
        if (static_cast<snd_pcm_uframes_t>(avail) < want) {
            KeepsTime = true;
            WaitDevice = true;
            return -1;
        }
        // Without device pacing, frames are read only once the clock says they exist. For example,
        // with ClockFrames 0, want 960 at 48000 Hz and 240 frames elapsed, the worker sleeps 16
        // ms.
        if (!KeepsTime) {
            const std::int64_t ahead
                = static_cast<std::int64_t>(ClockFrames + want) - ElapsedFrames();
            if (ahead > 0)
                return static_cast<int>(ahead * 1000 / Rate) + 1;
        }
        const snd_pcm_sframes_t read = snd_pcm_readi(Pcm, Data + Offset * FrameBytes, want);
        if (read < 0) {
            if (!Recover(static_cast<int>(read)))
                return -1;
            continue;
        }
        Offset += static_cast<std::uint32_t>(read);
        ClockFrames += static_cast<std::uint64_t>(read);
    }
}

void WaveDevice::Deliver()
{
    // A nested call from inside the Notice callback returns here, because the outer loop already
    // picks up any new headers.
    if (Delivering)
        return;
    Delivering = true;
    while (!Closed) {
        WAVEHDR* h = nullptr;
        {
            std::lock_guard lock(Mutex);
            // Headers are popped one at a time under the lock, so the callback runs unlocked and
            // may call back in, for example to queue the header again.
            h = Done.Pop();
        }
        if (!h)
            break;
        if (Notice)
            Notice(Output ? MM_WOM_DONE : MM_WIM_DATA, this, h);
    }
    Delivering = false;
    // A close from inside the callback only set Closed, so deletion happens here after the loop
    // has stopped using the device.
    if (Closed)
        delete this;
}

void WaveDevice::Reset()
{
    {
        std::lock_guard lock(Mutex);
        // A partly filled input header comes back with what was recorded. Queued headers are then
        // returned in order without being played or filled.
        if (Current && !Output)
            FinishInput();
        Current = nullptr;
        while (Queue.Head) {
            Current = Queue.Head;
            Offset = 0;
            Finish();
        }
        Started = false;
        MapCarry = 0;
        // The stream is dropped and prepared again. Input must be started anew with waveInStart,
        // because Started is now false.
        snd_pcm_drop(Pcm);
        snd_pcm_prepare(Pcm);
        RestartClock();
    }
    // The wake lets the worker look at the emptied queue.
    Wake();
}

MMRESULT WaveDevice::Prepare(WAVEHDR* Header)
{
    // A header that is already prepared succeeds without resizing anything.
    if (Header->dwFlags & WHDR_PREPARED)
        return MMSYSERR_NOERROR;
    if (Mapper) {
        // The map buffers are resized under the lock because the worker reads them, and growing a
        // vector can move its storage.
        std::lock_guard lock(Mutex);
        try {
            if (Output) {
                // Output needs room for the header plus the carried bytes, and MapOut needs room
                // for their conversion. The buffers only ever grow.
                const std::size_t in = Header->dwBufferLength + MapCarryBytes;
                if (MapIn.size() < in)
                    MapIn.resize(in);
                const std::size_t out = Mapper->DestinationSize(static_cast<std::uint32_t>(in));
                if (MapOut.size() < out)
                    MapOut.resize(out);
            } else {
                const std::size_t in = Mapper->SourceSize(Header->dwBufferLength);
                if (MapIn.size() < in)
                    MapIn.resize(in);
            }
        } catch (const std::bad_alloc&) {
            return MMSYSERR_NOMEM;
        }
        // PreparedLength is the longest header so far, and Enqueue refuses anything longer for a
        // mapped device.
        PreparedLength = std::max(PreparedLength, Header->dwBufferLength);
    }
    // The flags become exactly WHDR_PREPARED, which drops any other bits the caller left set.
    Header->dwFlags = WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

namespace {

bool IsDevice(WaveDevice* Device, bool Output)
{
    std::lock_guard lock(DevicesMutex());
    // A handle already closed, or one of the other direction, fails this check and gets
    // MMSYSERR_INVALHANDLE.
    return Device && Devices().count(Device) != 0 && Device->Output == Output;
}

bool HeaderArgs(WAVEHDR* Header, std::uint32_t Size)
{
    return Header && Size == sizeof(WAVEHDR) && Header->lpData;
}

MMRESULT OpenDevice(WaveDevice** Handle, bool Output, int DeviceId, const void* Format,
    WaveNotice Notice, std::uint32_t Flags)
{
    if (Flags & ~(WAVE_FORMAT_QUERY | WAVE_MAPPED))
        return MMSYSERR_INVALFLAG;
    // The handle is nulled first, so every failure leaves it null.
    if (Handle)
        *Handle = nullptr;
    if (!Format || (!Handle && !(Flags & WAVE_FORMAT_QUERY)))
        return MMSYSERR_INVALPARAM;
    SilenceAlsa();
    const std::string name = PcmName(Output, DeviceId);
    if (name.empty())
        return MMSYSERR_BADDEVICEID;
    // In query mode the device is fully opened to prove the format works, then destroyed by this
    // owning pointer when the function returns.
    auto device = std::make_unique<WaveDevice>();
    device->Output = Output;
    WaveFormatFields format = ReadWaveFormat(Format);
    if (format.FormatTag != WAVE_FORMAT_PCM) {
        if (!(Flags & WAVE_MAPPED))
            return WAVERR_BADFORMAT;
        std::uint8_t pcm[128] = {};
        // Only the PCM tag is filled in; acmFormatSuggest completes the rest for the caller's
        // format.
        WriteWaveFormat(pcm, WaveFormatFields { WAVE_FORMAT_PCM });
        if (acmFormatSuggest(Format, pcm, sizeof pcm, ACM_FORMATSUGGESTF_WFORMATTAG) != 0)
            return WAVERR_BADFORMAT;
        const WaveFormatFields deviceFormat = ReadWaveFormat(pcm);
        // For output the codec turns the caller's format into device PCM, and for input it turns
        // device PCM into the caller's format.
        device->Mapper = Output ? CreateGsmDriver(format, deviceFormat)
                                : CreateGsmDriver(deviceFormat, format);
        if (!device->Mapper)
            return WAVERR_BADFORMAT;
        format = deviceFormat;
    } else if (!IsPcmFormat(format)) {
        return WAVERR_BADFORMAT;
    }
    device->Notice = std::move(Notice);
    if (const MMRESULT r = device->Open(name, format); r != MMSYSERR_NOERROR)
        return r;
    if (Flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    // The device is registered only after a successful open, and ownership passes to the caller
    // with the handle.
    std::lock_guard lock(DevicesMutex());
    Devices().insert(device.get());
    *Handle = device.release();
    return MMSYSERR_NOERROR;
}

MMRESULT PrepareHeader(WaveDevice* Device, bool Output, WAVEHDR* Header, std::uint32_t Size)
{
    if (!IsDevice(Device, Output))
        return MMSYSERR_INVALHANDLE;
    if (!HeaderArgs(Header, Size))
        return MMSYSERR_INVALPARAM;
    return Device->Prepare(Header);
}

MMRESULT UnprepareHeader(WaveDevice* Device, bool Output, WAVEHDR* Header, std::uint32_t Size)
{
    if (!IsDevice(Device, Output))
        return MMSYSERR_INVALHANDLE;
    if (!HeaderArgs(Header, Size))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(Device->Mutex);
    if (Header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    // A header finished but not yet delivered is taken off Done, so it is not delivered after
    // being unprepared.
    Device->Done.Remove(Header);
    Header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Enqueue(WaveDevice* Device, bool Output, WAVEHDR* Header, std::uint32_t Size)
{
    if (!IsDevice(Device, Output))
        return MMSYSERR_INVALHANDLE;
    if (!HeaderArgs(Header, Size))
        return MMSYSERR_INVALPARAM;
    bool idle = false;
    {
        std::lock_guard lock(Device->Mutex);
        if (!(Header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (Header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        if (Device->Mapper && Header->dwBufferLength > Device->PreparedLength)
            return MMSYSERR_INVALPARAM;
        if (!Output)
            Header->dwBytesRecorded = 0;
        // Removing the header from Done means a header queued again before its earlier delivery is
        // not delivered twice.
        Device->Done.Remove(Header);
        Header->dwFlags = (Header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        // The worker is woken only if the queue was empty before this header was added.
        idle = !Device->Queue.Head;
        Device->Queue.Push(Header);
    }
    // A busy worker comes to the header when it has finished the ones before it.
    if (idle)
        Device->Wake();
    return MMSYSERR_NOERROR;
}

MMRESULT ResetDevice(WaveDevice* Device, bool Output)
{
    if (!IsDevice(Device, Output))
        return MMSYSERR_INVALHANDLE;
    Device->Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT CloseDevice(WaveDevice* Device, bool Output)
{
    if (!IsDevice(Device, Output))
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(Device->Mutex);
        // Close is refused while headers are queued, so Reset must come first.
        if (Device->Queue.Head)
            return WAVERR_STILLPLAYING;
    }
    {
        std::lock_guard lock(DevicesMutex());
        // The device leaves the set first, so any later call with this handle fails.
        Devices().erase(Device);
    }
    // A close from inside the Notice callback defers deletion to Deliver. Otherwise the destructor
    // joins the worker and closes the PCM here.
    if (Device->Delivering)
        Device->Closed = true;
    else
        delete Device;
    return MMSYSERR_NOERROR;
}

} // namespace

std::uint32_t waveOutGetNumDevs()
{
    // The count is the default device plus the others, and each call enumerates ALSA's names
    // again.
    return static_cast<std::uint32_t>(OtherDevices(true).size() + 1);
}
std::uint32_t waveInGetNumDevs()
{
    return static_cast<std::uint32_t>(OtherDevices(false).size() + 1);
}
std::string waveOutPcmName(int DeviceId)
{
    return PcmName(true, DeviceId);
}
std::string waveInPcmName(int DeviceId)
{
    return PcmName(false, DeviceId);
}

MMRESULT waveOutOpen(
    HWAVEOUT* Device, int DeviceId, const void* Format, WaveNotice Notice, std::uint32_t Flags)
{
    return OpenDevice(Device, true, DeviceId, Format, std::move(Notice), Flags);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT Device, WAVEHDR* Header, std::uint32_t Size)
{
    return PrepareHeader(Device, true, Header, Size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT Device, WAVEHDR* Header, std::uint32_t Size)
{
    return UnprepareHeader(Device, true, Header, Size);
}

MMRESULT waveOutWrite(HWAVEOUT Device, WAVEHDR* Header, std::uint32_t Size)
{
    return Enqueue(Device, true, Header, Size);
}

MMRESULT waveOutReset(HWAVEOUT Device)
{
    return ResetDevice(Device, true);
}
MMRESULT waveOutClose(HWAVEOUT Device)
{
    return CloseDevice(Device, true);
}

MMRESULT waveInOpen(
    HWAVEIN* Device, int DeviceId, const void* Format, WaveNotice Notice, std::uint32_t Flags)
{
    return OpenDevice(Device, false, DeviceId, Format, std::move(Notice), Flags);
}

MMRESULT waveInPrepareHeader(HWAVEIN Device, WAVEHDR* Header, std::uint32_t Size)
{
    return PrepareHeader(Device, false, Header, Size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN Device, WAVEHDR* Header, std::uint32_t Size)
{
    return UnprepareHeader(Device, false, Header, Size);
}

MMRESULT waveInAddBuffer(HWAVEIN Device, WAVEHDR* Header, std::uint32_t Size)
{
    return Enqueue(Device, false, Header, Size);
}

MMRESULT waveInStart(HWAVEIN Device)
{
    if (!IsDevice(Device, false))
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(Device->Mutex);
        // The period is fitted to the first queued buffer once, before the start. If fitting
        // fails, the device stays stopped.
        if (!Device->Started) {
            if (const MMRESULT r = Device->FitPeriodToBuffer(); r != MMSYSERR_NOERROR)
                return r;
            Device->Started = true;
            snd_pcm_start(Device->Pcm);
            // The pacing clock counts from the start of capture.
            Device->RestartClock();
        }
    }
    Device->Wake();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN Device)
{
    return ResetDevice(Device, false);
}
MMRESULT waveInClose(HWAVEIN Device)
{
    return CloseDevice(Device, false);
}

} // namespace mmsys
