#pragma once

// Converts a stream of audio blocks from FormatIn to FormatOut through one to three
// stages, and passes every converted block on: to its observers, then OnAudioConverted.

#include "deACMErrors.h"
#include "deAudioComponent.h"
#include "deAudioEvents.h"
#include "deAudioObserver.h"
#include "deAudioSubject.h"
#include "deMiniConvertor.h"
#include "deWaveFormat.h"

#include <memory>
#include <vector>

class TdeAudioConvertor : public TdeAudioComponent {
public:
    TdeAudioConvertor();
    ~TdeAudioConvertor() override;

    TdeAudioComponent* AudioSource() const { return m_observer.Source(); }
    void SetAudioSource(TdeAudioComponent* Value) { m_observer.SetSource(Value); }
    TdeWaveFormat& FormatIn() { return m_formatIn; }
    void SetFormatIn(const TdeWaveFormat& Value) { m_formatIn.Assign(Value); }
    TdeWaveFormat& FormatOut() { return m_formatOut; }
    void SetFormatOut(const TdeWaveFormat& Value) { m_formatOut.Assign(Value); }
    bool RequestRealTime() const { return m_requestRealTime; }
    void SetRequestRealTime(bool Value);
    bool Set8087FPUFlag() const { return m_set8087FPUFlag; }
    void SetSet8087FPUFlag(bool Value);

    bool Active() const { return m_active; }
    // Setting the value it already has does nothing.
    void SetActive(bool Value);
    void Open();
    void Close();

    // Puts a block in FormatIn in; converted output is passed on at once. The data passed
    // on stays valid until the next conversion.
    void Convert(const void* AudioData, int AudioDataSize);

    // The formats from FormatIn to FormatOut while active.
    const std::vector<TdeWaveFormat>& Chain() const { return m_chain; }
    const void* LastOutput() const { return m_lastOutput; }
    int LastOutputSize() const { return m_lastOutputSize; }

    IdeAudioSubject* AudioSubject() override { return &m_subject; }
    IdeAudioObserver* AudioObserver() override { return &m_observer; }
    TdeAudioSubject& Subject() { return m_subject; }

    TAbortableBufferEvent OnAudioConverted;
    TNotifyEvent OnAudioStreamConverted;
    TObserverErrorEvent OnObserverError;

private:
    void BuildChain();
    bool Possible(const TdeWaveFormat& From, const TdeWaveFormat& To) const;
    void Release();
    void ReceiveFromSource(IdeAudioSubject* Subject, const void* AudioData, int AudioDataSize);

    TdeWaveFormat m_formatIn;
    TdeWaveFormat m_formatOut;
    bool m_requestRealTime = false;
    bool m_set8087FPUFlag = true;
    bool m_active = false;
    std::vector<TdeWaveFormat> m_chain;
    std::vector<std::unique_ptr<TMiniConvertor>> m_stages;
    const void* m_lastOutput = nullptr;
    int m_lastOutputSize = 0;
    TdeAudioSubject m_subject;
    TdeAudioObserver m_observer;
};
