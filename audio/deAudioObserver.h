#pragma once

// The observer companion of a consumer: its source and the owner's handler.

#include "deAudioInterfaces.h"

#include <functional>

class TdeAudioComponent;

class TdeAudioObserver final : public IdeAudioObserver {
public:
    using THandler
        = std::function<void(IdeAudioSubject* Subject, const void* AudioData, int AudioDataSize)>;

    // Owner is not owned and must outlive the observer.
    TdeAudioObserver(TdeAudioComponent& Owner, THandler Handler);
    ~TdeAudioObserver();
    TdeAudioObserver(const TdeAudioObserver&) = delete;
    TdeAudioObserver& operator=(const TdeAudioObserver&) = delete;

    TdeAudioComponent* Source() const { return m_source; }
    // Leaves the current source and observes Source (none when null).
    void SetSource(TdeAudioComponent* Source);
    void ReceiveAudio(IdeAudioSubject* Subject, const void* AudioData, int AudioDataSize) override;
    void SourceDestroyed(TdeAudioComponent* Source);

private:
    void Leave();

    TdeAudioComponent& m_owner;
    THandler m_handler;
    TdeAudioComponent* m_source = nullptr;
};
