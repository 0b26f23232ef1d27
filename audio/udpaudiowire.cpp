#include "udpaudiowire.h"

#include "mmsystem.h"

namespace udpaudiowire {

TdeWaveFormat TransferFormat()
{
    TdeWaveFormat format;
    format.SetFormatTag(mmsys::WAVE_FORMAT_GSM610);
    format.SetChannels(1);
    format.SetSamplesPerSec(8000);
    format.SetAvgBytesPerSec(1625);
    format.SetBlockAlign(65);
    format.SetBitsPerSample(0);
    format.SetExtraSize(2);
    mmsys::WriteLE16(format.ExtraBytes(), 320);
    return format;
}

TdeWaveFormat PlayFormat()
{
    TdeWaveFormat format;
    format.SetFormatTag(mmsys::WAVE_FORMAT_PCM);
    format.SetChannels(1);
    format.SetSamplesPerSec(8000);
    format.SetAvgBytesPerSec(16000);
    format.SetBlockAlign(2);
    format.SetBitsPerSample(16);
    format.SetExtraSize(0);
    return format;
}

std::string Datagram(char Kind, std::string_view Payload)
{
    std::string datagram(1, Kind);
    datagram.append(Payload);
    return datagram;
}

} // namespace udpaudiowire
