/*
 * Plays through the wave-out device. Play copies each block into pooled memory, prepares a header,
 * and either holds it back or writes it, counting blocks at the device in m_queued. When the
 * device finishes a block, DeviceNotice passes it to the observers and OnAudioPlayed, lowers the
 * count and releases the header. Closing resets the device, releases held and queued headers, and
 * closes the handle.
 */
#include "deAudioOut.h"

#include "deACMErrors.h"
#include "deACMResult.h"
#include "wavedevice.h"

#include <algorithm>
#include <cstring>
#include <exception>

using namespace mmsys;

namespace {
const char* const OpenContext = "Error opening audio device for output.";
const char* const PrepareContext = "Error preparing output header.";
const char* const UnprepareContext = "Error unpreparing output header.";
const char* const PlayContext = "Error playing buffer.";
const char* const CloseContext = "Error closing output device.";
} // namespace

// With a default BufferCount of 0, blocks are written at once unless a hold-back count is set.
TdeAudioOut::TdeAudioOut()
    : TdeAudioIO(0)
    , m_subject(*this, m_format)
    , m_observer(*this, [this](IdeAudioSubject*, const void* Data, int Size) {
        // Blocks that arrive from the source while closed are dropped, instead of making Play
        // throw.
        if (Active())
            Play(Data, Size);
    })
{
    m_subject.OnObserverError = [this](IdeAudioSubject* Sender, IdeAudioObserver* Observer,
                                    const std::exception& E, bool& RaiseException) {
        if (OnObserverError)
            OnObserverError(Sender, Observer, E, RaiseException);
    };
}

TdeAudioOut::~TdeAudioOut()
{
    CloseQuietly();
}

void TdeAudioOut::SetMaximumBuffers(std::uint32_t Value)
{
    RequireClosed();
    m_maximumBuffers = Value;
}

void TdeAudioOut::OpenDevice()
{
    // The counters restart at each open, and the hold-back count is taken from BufferCount at that
    // moment.
    m_queued = 0;
    m_toHoldBack = BufferCount();
    ACMCheck<EACMAudioOutError>(
        waveOutOpen(&m_handle, DeviceNumber(), m_format.Buffer(), NoticeHandler(), OpenFlags()),
        OpenContext);
}

void TdeAudioOut::Write(WAVEHDR* Header)
{
    ACMCheck<EACMAudioOutError>(waveOutWrite(m_handle, Header, sizeof(WAVEHDR)), PlayContext);
    // A block is counted only after a successful write.
    ++m_queued;
}

void TdeAudioOut::Play(const void* AudioData, int AudioDataSize)
{
    if (!Active())
        throw EACMAudioIOError("Cannot perform this action while not active.");
    // Empty or negative sizes are ignored.
    if (AudioDataSize <= 0)
        return;
    // The limit applies only once hold-back is over. Example: with MaximumBuffers 3 and 3 blocks
    // queued, the block is dropped before anything is copied.
    if (m_toHoldBack == 0 && m_maximumBuffers != 0 && m_queued >= m_maximumBuffers)
        return;
    WAVEHDR* header = TakeHeader();
    const auto size = static_cast<std::uint32_t>(AudioDataSize);
    header->lpData = static_cast<char*>(m_pool.Take(size));
    // The data is copied, so the caller may reuse its buffer as soon as Play returns.
    std::memcpy(header->lpData, AudioData, size);
    header->dwBufferLength = size;
    header->dwLoops = 1;
    ACMCheck<EACMAudioOutError>(
        waveOutPrepareHeader(m_handle, header, sizeof(WAVEHDR)), PrepareContext);
    // Example with BufferCount 2: the first two blocks are held, and the third writes both held
    // blocks and then itself.
    if (m_toHoldBack > 0) {
        m_held.push_back(header);
        --m_toHoldBack;
        return;
    }
    // Held blocks are written oldest first, so playback keeps the order in which they arrived.
    while (!m_held.empty()) {
        WAVEHDR* held = m_held.front();
        m_held.erase(m_held.begin());
        Write(held);
    }
    Write(header);
}

void TdeAudioOut::ReleaseHeader(WAVEHDR* Header)
{
    const bool held = std::find(m_held.begin(), m_held.end(), Header) != m_held.end();
    if (!held && !InUse(Header))
        return;
    // The result is kept, cleanup is done, and the error is raised last, so a failed unprepare
    // still frees the header.
    const MMRESULT r = waveOutUnprepareHeader(m_handle, Header, sizeof(WAVEHDR));
    std::erase(m_held, Header);
    RemoveInUse(Header);
    ReleaseHeaderMemory(Header);
    ACMCheck<EACMAudioOutError>(r, UnprepareContext);
}

void TdeAudioOut::DeviceNotice(WAVEHDR* Header)
{
    // The failure is kept aside so that the count and the release happen before it is raised.
    std::exception_ptr failure;
    if (Active()) {
        try {
            m_subject.Notify(Header->lpData, static_cast<int>(Header->dwBufferLength));
            if (OnAudioPlayed)
                OnAudioPlayed(this, Header->lpData, static_cast<int>(Header->dwBufferLength));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Also after a failed delivery: the device no longer holds the block.
    if (m_queued > 0)
        --m_queued;
    // This also returns the block's data to the pool, so handlers must not keep the pointer past
    // the notice.
    ReleaseHeader(Header);
    if (failure)
        std::rethrow_exception(failure);
}

void TdeAudioOut::CloseDevice()
{
    ACMCheck<EACMAudioOutError>(waveOutReset(m_handle), CloseContext);
    // Held blocks were prepared but never written, so the reset does not return them.
    while (!m_held.empty())
        ReleaseHeader(m_held.back());
    while (!m_inUse.empty())
        ReleaseHeader(m_inUse.back());
    ACMCheck<EACMAudioOutError>(waveOutClose(m_handle), CloseContext);
    m_handle = nullptr;
}

void TdeAudioOut::AbandonDevice()
{
    waveOutReset(m_handle);
    for (auto it = m_inUse.rbegin(); it != m_inUse.rend(); ++it)
        waveOutUnprepareHeader(m_handle, *it, sizeof(WAVEHDR));
    m_inUse.clear();
    // Held headers are also in m_inUse, so they were unprepared above and their list only needs
    // clearing.
    m_held.clear();
    waveOutClose(m_handle);
}
