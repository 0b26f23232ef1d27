#pragma once

// The subject companion of a producer: its observers, in the order they were added.

#include "deAudioEvents.h"
#include "deAudioInterfaces.h"

#include <vector>

class TdeAudioComponent;

class TdeAudioSubject final : public IdeAudioSubject {
public:
    // Owner and Format are not owned and must outlive the subject.
    TdeAudioSubject(TdeAudioComponent& Owner, TdeWaveFormat& Format);

    void AddObserver(IdeAudioObserver* Observer) override;
    void RemoveObserver(IdeAudioObserver* Observer) override;
    TdeWaveFormat& GetFormat() override { return m_format; }

    // Pushes a block to every observer. An observer's error ends the notification
    // unless OnObserverError clears RaiseException.
    void Notify(const void* AudioData, int AudioDataSize);

    TdeAudioComponent& Owner() const { return m_owner; }
    bool RaiseException() const { return m_raiseException; }
    void SetRaiseException(bool Value) { m_raiseException = Value; }
    int ObserverCount() const { return static_cast<int>(m_observers.size()); }

    TObserverErrorEvent OnObserverError;

private:
    TdeAudioComponent& m_owner;
    TdeWaveFormat& m_format;
    std::vector<IdeAudioObserver*> m_observers;
    bool m_raiseException = true;
};
