/*
 * Runs the open and close sequence shared by the input and output devices. Open calls BeforeOpen,
 * then the subclass's OpenDevice, then AfterOpen. If opening fails, it abandons a half-opened
 * handle and empties the header list and the pool before rethrowing. Headers and their data come
 * from the pool and stay in m_inUse until released. Device notices reach DeviceNotice only for the
 * handle currently open.
 */
#include "deAudioIO.h"

#include "deACMErrors.h"
#include "wavedevice.h"

#include <algorithm>
#include <cstring>

using namespace mmsys;

TdeAudioIO::TdeAudioIO(std::uint8_t DefaultBufferCount)
    : m_bufferCount(DefaultBufferCount)
{
}

TdeAudioIO::~TdeAudioIO() = default;

void TdeAudioIO::RequireClosed() const
{
    if (m_active)
        throw EACMAudioIOError("Cannot perform this action while active.");
}

void TdeAudioIO::SetDeviceNumber(int Value)
{
    RequireClosed();
    m_deviceNumber = Value;
}

void TdeAudioIO::SetActive(bool Value)
{
    if (Value == m_active)
        return;
    if (Value)
        Open();
    else
        Close();
}

void TdeAudioIO::Open()
{
    // Each session starts with an empty pool.
    m_pool.FreeAll();
    if (BeforeOpen)
        BeforeOpen(this);
    try {
        OpenDevice();
    } catch (...) {
        // OpenDevice may fail after the handle was set. AbandonDevice then resets and closes it,
        // ignoring the results, so the original exception is the one rethrown.
        if (m_handle)
            AbandonDevice();
        m_handle = nullptr;
        m_inUse.clear();
        m_pool.FreeAll();
        throw;
    }
    // Active is set only after a full open, so a failed open leaves the component inactive and
    // SetActive(true) can be tried again.
    m_active = true;
    if (AfterOpen)
        AfterOpen(this);
}

void TdeAudioIO::Close()
{
    if (BeforeClose)
        BeforeClose(this);
    CloseDevice();
    m_pool.FreeAll();
    m_active = false;
    if (AfterClose)
        AfterClose(this);
}

void TdeAudioIO::CloseQuietly()
{
    // The events are dropped first so that no handler runs while the owner is being destroyed.
    BeforeClose = nullptr;
    AfterClose = nullptr;
    try {
        SetActive(false);
    } catch (const std::exception&) {
        // When closing throws, the handle is still abandoned and cleared rather than left open.
        if (m_handle)
            AbandonDevice();
        m_handle = nullptr;
    }
}

std::uint32_t TdeAudioIO::OpenFlags() const
{
    // Example: device -1 with a non-PCM format tag opens with WAVE_MAPPED. Any other device
    // number, or a PCM format, opens with no flags.
    return m_deviceNumber == WAVE_MAPPER && m_format.FormatTag() != WAVE_FORMAT_PCM ? WAVE_MAPPED
                                                                                    : 0;
}

std::function<void(std::uint32_t, WaveDevice*, WAVEHDR*)> TdeAudioIO::NoticeHandler()
{
    return [this](std::uint32_t, WaveDevice* Device, WAVEHDR* Header) {
        // Notices for any handle other than the one currently open are ignored.
        if (Device != m_handle)
            return;
        // A notice has no caller to catch an error, so exceptions become OnError messages instead
        // of escaping.
        try {
            DeviceNotice(Header);
        } catch (const std::exception& e) {
            ReportError(e.what());
        }
    };
}

WAVEHDR* TdeAudioIO::TakeHeader()
{
    auto* header = static_cast<WAVEHDR*>(m_pool.Take(sizeof(WAVEHDR)));
    // The header is zeroed so that fields left in a reused pool block do not reach the device.
    std::memset(header, 0, sizeof(WAVEHDR));
    m_inUse.push_back(header);
    return header;
}

void TdeAudioIO::ReleaseHeaderMemory(WAVEHDR* Header)
{
    // The data block is released first, then the header. Release does nothing for a null lpData.
    m_pool.Release(Header->lpData);
    m_pool.Release(Header);
}

void TdeAudioIO::RemoveInUse(WAVEHDR* Header)
{
    std::erase(m_inUse, Header);
}

bool TdeAudioIO::InUse(WAVEHDR* Header) const
{
    return std::find(m_inUse.begin(), m_inUse.end(), Header) != m_inUse.end();
}

void TdeAudioIO::ReportError(const std::string& Message)
{
    if (OnError)
        OnError(Message);
}
