#pragma once

// Plays blocks of audio on a sound output device. The first BufferCount blocks after
// opening are held back and written together with the next one; at most
// MaximumBuffers blocks are queued at the device (0: no limit), further ones are dropped.
// Each played block goes to the observers, then to OnAudioPlayed.

#include "deAudioIO.h"
#include "deAudioObserver.h"
#include "deAudioSubject.h"

class TdeAudioOut : public TdeAudioIO {
public:
    TdeAudioOut();
    ~TdeAudioOut() override;

    TdeAudioComponent* AudioSource() const { return m_observer.Source(); }
    void SetAudioSource(TdeAudioComponent* Value) { m_observer.SetSource(Value); }
    std::uint32_t MaximumBuffers() const { return m_maximumBuffers; }
    void SetMaximumBuffers(std::uint32_t Value);

    // Copies the block and queues or holds it; a block beyond MaximumBuffers is dropped.
    void Play(const void* AudioData, int AudioDataSize);

    std::uint32_t QueuedBlocks() const { return m_queued; }
    int HeldBlocks() const { return static_cast<int>(m_held.size()); }

    IdeAudioSubject* AudioSubject() override { return &m_subject; }
    IdeAudioObserver* AudioObserver() override { return &m_observer; }
    TdeAudioSubject& Subject() { return m_subject; }

    TBufferEvent OnAudioPlayed;

protected:
    void OpenDevice() override;
    void CloseDevice() override;
    void DeviceNotice(mmsys::WAVEHDR* Header) override;
    void AbandonDevice() override;

private:
    void Write(mmsys::WAVEHDR* Header);
    void ReleaseHeader(mmsys::WAVEHDR* Header);

    std::uint32_t m_maximumBuffers = 0;
    std::uint32_t m_queued = 0;
    int m_toHoldBack = 0;
    std::vector<mmsys::WAVEHDR*> m_held;
    TdeAudioSubject m_subject;
    TdeAudioObserver m_observer;
};
