#pragma once

// Records from a sound input device in BufferCount buffers of BufferSize bytes and
// pushes each filled buffer to its observers, then to OnAudioRecorded.

#include "deAudioIO.h"
#include "deAudioSubject.h"

class TdeAudioIn : public TdeAudioIO {
public:
    TdeAudioIn();
    ~TdeAudioIn() override;

    // At least 2.
    void SetBufferCount(std::uint8_t Value) override;
    std::uint32_t BufferSize() const { return m_bufferSize; }
    void SetBufferSize(std::uint32_t Value);
    bool AutoAdjustBufferSize() const { return m_autoAdjustBufferSize; }
    void SetAutoAdjustBufferSize(bool Value) { m_autoAdjustBufferSize = Value; }

    IdeAudioSubject* AudioSubject() override { return &m_subject; }
    TdeAudioSubject& Subject() { return m_subject; }

    TBufferEvent OnAudioRecorded;

protected:
    void OpenDevice() override;
    void CloseDevice() override;
    void DeviceNotice(mmsys::WAVEHDR* Header) override;
    void AbandonDevice() override;

private:
    void AdjustBufferSize();
    void QueueBuffer(mmsys::WAVEHDR* Header);
    void ReleaseHeader(mmsys::WAVEHDR* Header);

    std::uint32_t m_bufferSize = 22050;
    bool m_autoAdjustBufferSize = true;
    TdeAudioSubject m_subject;
};
