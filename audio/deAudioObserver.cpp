/*
 * Links a consumer to a single source. SetSource checks the new source, leaves the old one, and
 * registers with the new source's subject and for its destruction notice. Incoming blocks go to
 * the owner's handler. Leave undoes both registrations. SourceDestroyed only forgets the source,
 * since the component being destroyed does not need to be told.
 */
#include "deAudioObserver.h"

#include "deACMErrors.h"
#include "deAudioComponent.h"

TdeAudioObserver::TdeAudioObserver(TdeAudioComponent& Owner, THandler Handler)
    : m_owner(Owner)
    , m_handler(std::move(Handler))
{
}

TdeAudioObserver::~TdeAudioObserver()
{
    Leave();
}

void TdeAudioObserver::SetSource(TdeAudioComponent* Source)
{
    // Both checks come before Leave, so a refused source leaves the current one in place.
    if (Source == &m_owner)
        throw EACMError("Component cannot observe itself.");
    if (Source && !Source->AudioSubject())
        throw EACMError("The selected component is not an audio subject.");
    Leave();
    m_source = Source;
    if (!m_source)
        return;
    m_source->FreeNotification(this);
    m_source->AudioSubject()->AddObserver(this);
}

void TdeAudioObserver::ReceiveAudio(
    IdeAudioSubject* Subject, const void* AudioData, int AudioDataSize)
{
    if (m_handler)
        m_handler(Subject, AudioData, AudioDataSize);
}

void TdeAudioObserver::SourceDestroyed(TdeAudioComponent* Source)
{
    // A notice from a component other than the current source is ignored.
    if (Source == m_source)
        m_source = nullptr;
}

void TdeAudioObserver::Leave()
{
    if (!m_source)
        return;
    // AudioSubject is virtual and may return null; in that case only the destruction notice is
    // removed.
    if (IdeAudioSubject* subject = m_source->AudioSubject())
        subject->RemoveObserver(this);
    m_source->RemoveFreeNotification(this);
    m_source = nullptr;
}
