/*
 * Keeps the list of observers to tell when the component is destroyed, with no observer listed
 * twice.
 */
#include "deAudioComponent.h"

#include "deAudioObserver.h"

#include <algorithm>

TdeAudioComponent::~TdeAudioComponent()
{
    // The list is moved out before the walk, so a call back into this component during
    // SourceDestroyed cannot change the list being iterated.
    const auto observers = std::move(m_freeNotifies);
    for (TdeAudioObserver* observer : observers)
        observer->SourceDestroyed(this);
}

void TdeAudioComponent::FreeNotification(TdeAudioObserver* Observer)
{
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), Observer) == m_freeNotifies.end())
        m_freeNotifies.push_back(Observer);
}

void TdeAudioComponent::RemoveFreeNotification(TdeAudioObserver* Observer)
{
    std::erase(m_freeNotifies, Observer);
}
