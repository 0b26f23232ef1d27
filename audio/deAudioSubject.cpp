/*
 * Keeps observers in the order they were added, with no nulls or duplicates, and pushes each block
 * to them in that order. Notify walks the list by index so that observers may remove themselves
 * during delivery.
 */
#include "deAudioSubject.h"

#include <algorithm>

TdeAudioSubject::TdeAudioSubject(TdeAudioComponent& Owner, TdeWaveFormat& Format)
    : m_owner(Owner)
    , m_format(Format)
{
}

void TdeAudioSubject::AddObserver(IdeAudioObserver* Observer)
{
    if (Observer
        && std::find(m_observers.begin(), m_observers.end(), Observer) == m_observers.end())
        m_observers.push_back(Observer);
}

void TdeAudioSubject::RemoveObserver(IdeAudioObserver* Observer)
{
    std::erase(m_observers, Observer);
}

void TdeAudioSubject::Notify(const void* AudioData, int AudioDataSize)
{
    std::size_t i = 0;
    while (i < m_observers.size()) {
        IdeAudioObserver* observer = m_observers[i];
        try {
            observer->ReceiveAudio(this, AudioData, AudioDataSize);
        } catch (const std::exception& e) {
            // The subject's setting is the default, and the handler may clear or set it.
            bool raise = m_raiseException;
            if (OnObserverError)
                OnObserverError(this, observer, e, raise);
            // The original exception is rethrown, which ends delivery to the observers that
            // follow.
            if (raise)
                throw;
        }
        // An observer that removed itself must not make the next one skipped.
        if (i < m_observers.size() && m_observers[i] == observer)
            ++i;
    }
}
