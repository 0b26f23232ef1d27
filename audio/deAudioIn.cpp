/*
 * Records through the wave-in device. OpenDevice fits the buffer size to the format, opens the
 * device, queues BufferCount pooled buffers and starts recording. Each filled buffer comes back
 * through DeviceNotice, which passes its recorded bytes to the observers and OnAudioRecorded, then
 * unprepares, resets and requeues it, so the same headers circulate while active. Closing resets
 * the device, releases every header and closes the handle.
 */
#include "deAudioIn.h"

#include "deACMErrors.h"
#include "deACMResult.h"
#include "wavedevice.h"

using namespace mmsys;

namespace {
const char* const OpenContext = "Error opening audio device for input.";
const char* const PrepareContext = "Error preparing input header.";
const char* const UnprepareContext = "Error unpreparing input header.";
const char* const AddContext = "Error adding input buffer.";
const char* const CloseContext = "Error closing input device.";
} // namespace

TdeAudioIn::TdeAudioIn()
    : TdeAudioIO(4)
    , m_subject(*this, m_format)
{
    m_subject.OnObserverError = [this](IdeAudioSubject* Sender, IdeAudioObserver* Observer,
                                    const std::exception& E, bool& RaiseException) {
        if (OnObserverError)
            OnObserverError(Sender, Observer, E, RaiseException);
    };
}

TdeAudioIn::~TdeAudioIn()
{
    CloseQuietly();
}

// Unlike SetBufferSize, this is allowed while active; the new count is used at the next open.
void TdeAudioIn::SetBufferCount(std::uint8_t Value)
{
    if (Value < 2)
        throw EACMAudioIOError("Invalid input buffer size.");
    TdeAudioIO::SetBufferCount(Value);
}

void TdeAudioIn::SetBufferSize(std::uint32_t Value)
{
    RequireClosed();
    m_bufferSize = Value;
}

void TdeAudioIn::AdjustBufferSize()
{
    const std::uint32_t bits = m_format.BitsPerSample();
    // A format with 0 bits per sample skips both the trimming and the check.
    if (bits == 0)
        return;
    if (m_autoAdjustBufferSize) {
        // Frame size in bytes. Example: 16-bit stereo gives 4, so a size of 22050 is trimmed to
        // 22048.
        const std::uint32_t frame = bits / 8 * m_format.Channels();
        // Skips 8-bit mono, whose frame is 1, and formats below 8 bits, whose frame is 0 and would
        // otherwise divide by zero.
        if (frame > 1)
            m_bufferSize -= m_bufferSize % frame;
    }
    // The size must hold a whole number of samples, counted in bits. Example: 12-bit mono has a
    // frame of 1, so nothing is trimmed, and 22049 bytes (176392 bits) is rejected because 176392
    // % 12 is 4.
    if (static_cast<std::uint64_t>(m_bufferSize) * 8 % bits != 0)
        throw EACMAudioInError("Invalid input buffer size.");
}

void TdeAudioIn::QueueBuffer(WAVEHDR* Header)
{
    // Each buffer is prepared, then added to the device's queue.
    ACMCheck<EACMAudioInError>(
        waveInPrepareHeader(m_handle, Header, sizeof(WAVEHDR)), PrepareContext);
    ACMCheck<EACMAudioInError>(waveInAddBuffer(m_handle, Header, sizeof(WAVEHDR)), AddContext);
}

void TdeAudioIn::OpenDevice()
{
    AdjustBufferSize();
    ACMCheck<EACMAudioInError>(
        waveInOpen(&m_handle, DeviceNumber(), m_format.Buffer(), NoticeHandler(), OpenFlags()),
        OpenContext);
    // Each buffer is a pooled header with its own pooled data block of BufferSize bytes, and it
    // stays tracked in m_inUse until released.
    for (int i = 0; i < BufferCount(); ++i) {
        WAVEHDR* header = TakeHeader();
        header->lpData = static_cast<char*>(m_pool.Take(m_bufferSize));
        header->dwBufferLength = m_bufferSize;
        QueueBuffer(header);
    }
    // Recording starts only after all buffers are queued.
    ACMCheck<EACMAudioInError>(waveInStart(m_handle), OpenContext);
}

void TdeAudioIn::ReleaseHeader(WAVEHDR* Header)
{
    // A header that is no longer tracked, because it was already released, is ignored.
    if (!InUse(Header))
        return;
    // The memory is freed and the header untracked even when unprepare fails. The error is raised
    // only afterwards, so a failure cannot leave the header tracked.
    const MMRESULT r = waveInUnprepareHeader(m_handle, Header, sizeof(WAVEHDR));
    ReleaseHeaderMemory(Header);
    RemoveInUse(Header);
    ACMCheck<EACMAudioInError>(r, UnprepareContext);
}

void TdeAudioIn::CloseDevice()
{
    // The reset makes the device hand back its queued buffers before they are released below.
    ACMCheck<EACMAudioInError>(waveInReset(m_handle), CloseContext);
    // Each ReleaseHeader call removes the back header, so the loop ends when the list is empty.
    while (!m_inUse.empty())
        ReleaseHeader(m_inUse.back());
    ACMCheck<EACMAudioInError>(waveInClose(m_handle), CloseContext);
    m_handle = nullptr;
}

void TdeAudioIn::AbandonDevice()
{
    waveInReset(m_handle);
    for (auto it = m_inUse.rbegin(); it != m_inUse.rend(); ++it)
        waveInUnprepareHeader(m_handle, *it, sizeof(WAVEHDR));
    m_inUse.clear();
    waveInClose(m_handle);
}

void TdeAudioIn::DeviceNotice(WAVEHDR* Header)
{
    // While not active, the header is released instead of being requeued.
    if (!Active()) {
        ReleaseHeader(Header);
        return;
    }
    try {
        // Only the recorded bytes are passed on, not the whole buffer length.
        m_subject.Notify(Header->lpData, static_cast<int>(Header->dwBytesRecorded));
        if (OnAudioRecorded)
            OnAudioRecorded(this, Header->lpData, static_cast<int>(Header->dwBytesRecorded));
    } catch (...) {
        // The buffer leaves the rotation.
        if (Active())
            ACMCheck<EACMAudioInError>(
                waveInUnprepareHeader(m_handle, Header, sizeof(WAVEHDR)), UnprepareContext);
        // The error goes on to NoticeHandler, which reports it through OnError.
        throw;
    }
    // Checked again because a handler may have deactivated the component during delivery; in that
    // case the header is not requeued.
    if (!Active())
        return;
    ACMCheck<EACMAudioInError>(
        waveInUnprepareHeader(m_handle, Header, sizeof(WAVEHDR)), UnprepareContext);
    // The fields are reset so the header reaches the device as a fresh buffer before it is
    // prepared again.
    Header->dwBufferLength = m_bufferSize;
    Header->dwBytesRecorded = 0;
    Header->dwUser = 0;
    Header->dwFlags = 0;
    Header->dwLoops = 0;
    QueueBuffer(Header);
}
