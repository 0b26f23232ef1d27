#pragma once

// The audio subject/observer link: a producer pushes each block of audio to its
// observers in order.

class TdeWaveFormat;
class IdeAudioObserver;

class IdeAudioSubject {
public:
    virtual void AddObserver(IdeAudioObserver* Observer) = 0;
    virtual void RemoveObserver(IdeAudioObserver* Observer) = 0;
    // The format of the audio the subject produces.
    virtual TdeWaveFormat& GetFormat() = 0;

protected:
    ~IdeAudioSubject() = default;
};

class IdeAudioObserver {
public:
    virtual void ReceiveAudio(IdeAudioSubject* Subject, const void* AudioData, int AudioDataSize)
        = 0;

protected:
    ~IdeAudioObserver() = default;
};
