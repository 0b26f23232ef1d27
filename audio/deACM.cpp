/*
 * Converts audio from an input format to an output format with ACM, through a chain of one to
 * three conversion stages. Open builds the chain by querying which conversions ACM accepts,
 * falling back through suggested PCM formats, and then opens each stage. Convert runs data through
 * the stages in order and passes the final output to the subject's observers and to
 * OnAudioConverted. As an observer, the convertor reopens itself whenever the source's format
 * differs from its current input format.
 */
#include "deACM.h"

#include "acm.h"

using namespace mmsys;

TdeAudioConvertor::TdeAudioConvertor()
    : m_subject(*this, m_formatOut)
    , m_observer(
          *this, [this](IdeAudioSubject* s, const void* d, int n) { ReceiveFromSource(s, d, n); })
{
    // Observer errors raised in the subject are forwarded to this object's own handler, which can
    // set RaiseException.
    m_subject.OnObserverError = [this](IdeAudioSubject* Sender, IdeAudioObserver* Observer,
                                    const std::exception& E, bool& RaiseException) {
        if (OnObserverError)
            OnObserverError(Sender, Observer, E, RaiseException);
    };
}

TdeAudioConvertor::~TdeAudioConvertor()
{
    if (m_active)
        Close();
}

void TdeAudioConvertor::SetRequestRealTime(bool Value)
{
    if (m_active)
        throw EACMConversionError("Cannot perform this action while active.");
    m_requestRealTime = Value;
}

void TdeAudioConvertor::SetSet8087FPUFlag(bool Value)
{
    m_set8087FPUFlag = Value;
    for (auto& stage : m_stages)
        stage->SetSet8087FPUFlag(Value);
}

void TdeAudioConvertor::SetActive(bool Value)
{
    if (Value == m_active)
        return;
    if (Value)
        Open();
    else
        Close();
}

bool TdeAudioConvertor::Possible(const TdeWaveFormat& From, const TdeWaveFormat& To) const
{
    // ACM_STREAMOPENF_QUERY only asks whether the conversion is supported; no stream is opened.
    const std::uint32_t flags
        = ACM_STREAMOPENF_QUERY | (m_requestRealTime ? 0 : ACM_STREAMOPENF_NONREALTIME);
    return acmStreamOpen(nullptr, From.Buffer(), To.Buffer(), flags) == MMSYSERR_NOERROR;
}

void TdeAudioConvertor::BuildChain()
{
    const TdeWaveFormat& in = m_formatIn;
    const TdeWaveFormat& out = m_formatOut;
    m_chain.push_back(in);
    // When there is no direct conversion, the path goes through a PCM format suggested from the
    // input and, if needed, a second PCM format suggested from the output. For example, compressed
    // A to compressed B becomes A, PCM1, PCM2, B, which gives three stages.
    if (!Possible(in, out)) {
        // A failing suggestion is ignored: the queries decide.
        TdeWaveFormat p1(in);
        p1.SetFormatTag(WAVE_FORMAT_PCM);
        acmFormatSuggest(
            in.Buffer(), p1.Buffer(), TdeWaveFormat::BufferSize, ACM_FORMATSUGGESTF_WFORMATTAG);
        if (!Possible(in, p1))
            throw EACMConversionError("Conversion not possible.");
        // A suggested format equal to either end of the chain is not added, so no stage converts a
        // format to itself.
        if (!p1.IsEqual(in) && !p1.IsEqual(out))
            m_chain.push_back(p1);
        if (!Possible(p1, out)) {
            TdeWaveFormat p2(p1);
            p2.SetFormatTag(WAVE_FORMAT_PCM);
            acmFormatSuggest(out.Buffer(), p2.Buffer(), TdeWaveFormat::BufferSize,
                ACM_FORMATSUGGESTF_WFORMATTAG);
            if (!Possible(p1, p2) || !Possible(p2, out))
                throw EACMConversionError("Conversion not possible.");
            if (!p2.IsEqual(p1) && !p2.IsEqual(out))
                m_chain.push_back(p2);
        }
    }
    m_chain.push_back(out);
    for (std::size_t i = 0; i + 1 < m_chain.size(); ++i) {
        m_stages.push_back(std::make_unique<TMiniConvertor>(m_chain[i], m_chain[i + 1]));
        m_stages.back()->SetSet8087FPUFlag(m_set8087FPUFlag);
    }
}

void TdeAudioConvertor::Open()
{
    if (m_active)
        throw EACMConversionError("Cannot perform this action while active.");
    try {
        BuildChain();
        for (auto& stage : m_stages)
            stage->Open(m_requestRealTime);
    } catch (...) {
        // Release is needed because BuildChain appends to m_chain and m_stages; without it,
        // leftovers from a failed Open would remain in the next chain.
        Release();
        throw;
    }
    m_active = true;
}

void TdeAudioConvertor::Close()
{
    if (!m_active)
        throw EACMConversionError("Cannot perform this action while not active.");
    m_active = false;
    Release();
}

void TdeAudioConvertor::Release()
{
    m_lastOutput = nullptr;
    m_lastOutputSize = 0;
    m_stages.clear(); // an open stage closes as it goes
    m_chain.clear();
}

void TdeAudioConvertor::Convert(const void* AudioData, int AudioDataSize)
{
    if (!m_active)
        throw EACMConversionError("Cannot perform this action while not active.");
    m_lastOutput = nullptr;
    m_lastOutputSize = 0;
    const void* data = AudioData;
    // A negative size is treated as zero.
    std::uint32_t size = AudioDataSize > 0 ? static_cast<std::uint32_t>(AudioDataSize) : 0;
    for (auto& stage : m_stages) {
        size = stage->Convert(data, size);
        // Zero bytes from any stage ends the call with no last output, and neither observers nor
        // OnAudioConverted are notified.
        if (size == 0)
            return;
        data = stage->Output();
    }
    m_lastOutput = data;
    m_lastOutputSize = static_cast<int>(size);
    m_subject.Notify(data, m_lastOutputSize);
    if (OnAudioConverted) {
        bool abort = false;
        OnAudioConverted(this, data, m_lastOutputSize, abort);
    }
}

void TdeAudioConvertor::ReceiveFromSource(
    IdeAudioSubject* Subject, const void* AudioData, int AudioDataSize)
{
    // The first data while inactive, or any change of the source's format, reopens the convertor
    // on the source's format before converting.
    if (!m_active || !Subject->GetFormat().IsEqual(m_formatIn)) {
        if (m_active)
            Close();
        m_formatIn.Assign(Subject->GetFormat());
        Open();
    }
    Convert(AudioData, AudioDataSize);
}
