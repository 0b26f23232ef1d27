#pragma once

// Event types of the audio components.

#include <exception>
#include <functional>

class TdeAudioComponent;
class IdeAudioSubject;
class IdeAudioObserver;

using TNotifyEvent = std::function<void(TdeAudioComponent* Sender)>;
using TBufferEvent
    = std::function<void(TdeAudioComponent* Sender, const void* AudioData, int AudioDataSize)>;
// The value set in Abort has no effect.
using TAbortableBufferEvent = std::function<void(
    TdeAudioComponent* Sender, const void* AudioData, int AudioDataSize, bool& Abort)>;
using TObserverErrorEvent = std::function<void(IdeAudioSubject* Sender, IdeAudioObserver* Observer,
    const std::exception& E, bool& RaiseException)>;
