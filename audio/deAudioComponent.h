#pragma once

// Base of the audio components: a name, the interfaces the component answers for
// (its own or a companion's), and notice to observers when it is destroyed.

#include "deAudioEvents.h"

#include <string>
#include <vector>

class IdeAudioSubject;
class IdeAudioObserver;
class TdeAudioObserver;

class TdeAudioComponent {
public:
    TdeAudioComponent() = default;
    TdeAudioComponent(const TdeAudioComponent&) = delete;
    TdeAudioComponent& operator=(const TdeAudioComponent&) = delete;
    virtual ~TdeAudioComponent();

    const std::string& Name() const { return m_name; }
    void SetName(const std::string& Value) { m_name = Value; }

    virtual IdeAudioSubject* AudioSubject() { return nullptr; }
    virtual IdeAudioObserver* AudioObserver() { return nullptr; }

    // Observer is told (SourceDestroyed) when this component is destroyed.
    void FreeNotification(TdeAudioObserver* Observer);
    void RemoveFreeNotification(TdeAudioObserver* Observer);

private:
    std::string m_name;
    std::vector<TdeAudioObserver*> m_freeNotifies;
};
