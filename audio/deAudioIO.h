#pragma once

// Common base of the audio devices: format, buffer count, opening and closing with
// their events, the block pool, and the device's completion notices (on the thread
// that opened it). A failure while handling a notice goes to OnError.

#include "deAudioComponent.h"
#include "deAudioEvents.h"
#include "deAudioPool.h"
#include "deWaveFormat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mmsys {
struct WAVEHDR;
struct WaveDevice;
} // namespace mmsys

using TErrorMessageEvent = std::function<void(const std::string& ErrorMessage)>;

class TdeAudioIO : public TdeAudioComponent {
public:
    ~TdeAudioIO() override;

    TdeWaveFormat& Format() { return m_format; }
    // Takes effect at the next open.
    void SetFormat(const TdeWaveFormat& Value) { m_format.Assign(Value); }
    std::uint8_t BufferCount() const { return m_bufferCount; }
    virtual void SetBufferCount(std::uint8_t Value) { m_bufferCount = Value; }
    bool AutoOpen() const { return m_autoOpen; }
    void SetAutoOpen(bool Value) { m_autoOpen = Value; }
    // -1 is the system's default device.
    int DeviceNumber() const { return m_deviceNumber; }
    void SetDeviceNumber(int Value);

    bool Active() const { return m_active; }
    // Setting the value it already has does nothing.
    void SetActive(bool Value);

    mmsys::WaveDevice* Handle() const { return m_handle; }
    const TdeAudioPool& Pool() const { return m_pool; }
    int HeadersInUse() const { return static_cast<int>(m_inUse.size()); }

    TNotifyEvent BeforeOpen;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    TNotifyEvent AfterClose;
    TObserverErrorEvent OnObserverError;
    TErrorMessageEvent OnError;

protected:
    explicit TdeAudioIO(std::uint8_t DefaultBufferCount);

    virtual void CloseDevice() = 0;
    virtual void OpenDevice() = 0;
    virtual void DeviceNotice(mmsys::WAVEHDR* Header) = 0;
    // Resets, releases the headers and closes a handle whose opening failed halfway.
    virtual void AbandonDevice() = 0;

    // Closes while being destroyed; errors are dropped.
    void CloseQuietly();
    void RequireClosed() const;
    // The mapper for a non-PCM format on the default device.
    std::uint32_t OpenFlags() const;
    std::function<void(std::uint32_t, mmsys::WaveDevice*, mmsys::WAVEHDR*)> NoticeHandler();
    mmsys::WAVEHDR* TakeHeader();
    void ReleaseHeaderMemory(mmsys::WAVEHDR* Header);
    void RemoveInUse(mmsys::WAVEHDR* Header);
    bool InUse(mmsys::WAVEHDR* Header) const;
    void ReportError(const std::string& Message);

    TdeWaveFormat m_format;
    TdeAudioPool m_pool;
    mmsys::WaveDevice* m_handle = nullptr;
    std::vector<mmsys::WAVEHDR*> m_inUse;

private:
    void Open();
    void Close();

    std::uint8_t m_bufferCount;
    bool m_autoOpen = true;
    int m_deviceNumber = -1;
    bool m_active = false;
};
