#pragma once

// Wave devices on ALSA, shaped after the waveIn / waveOut functions.
//
// Device numbers: WAVE_MAPPER (-1) and 0 are ALSA's "default" PCM, the machine's
// normal device; 1...n-1 the other entries of ALSA's device list for the direction,
// in its order, leaving out PCMs of type null. The environment variables ZARN_WAVE_OUT
// and ZARN_WAVE_IN name an ALSA PCM that every open of that direction uses instead.
// A non-PCM format opened with WAVE_MAPPED is converted through the codec manager.
//
// Completion notices (MM_WOM_DONE, MM_WIM_DATA) reach the Notice handler on the thread
// that opened the device, through its event loop, one at a time and in the order the
// buffers finished. No notice is delivered after the device was closed or after its
// header was unprepared. An output buffer counts as played once ALSA has taken all of
// it. A device that does not keep real time by itself is paced by a clock of our own.
// All calls on one device come from the thread that opened it.

#include "mmsystem.h"

#include <functional>
#include <string>

namespace mmsys {

inline constexpr int WAVE_MAPPER = -1;

inline constexpr std::uint32_t WAVE_FORMAT_QUERY = 0x1;
inline constexpr std::uint32_t WAVE_MAPPED = 0x4;

inline constexpr std::uint32_t WHDR_DONE = 0x1;
inline constexpr std::uint32_t WHDR_PREPARED = 0x2;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

inline constexpr std::uint32_t MM_WOM_DONE = 0x3BD;
inline constexpr std::uint32_t MM_WIM_DATA = 0x3C0;

struct WAVEHDR {
    char* lpData;
    std::uint32_t dwBufferLength;
    std::uint32_t dwBytesRecorded;
    std::uintptr_t dwUser;
    std::uint32_t dwFlags;
    std::uint32_t dwLoops;
    // Used by the device while the header is queued.
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};

struct WaveDevice;
using HWAVEIN = WaveDevice*;
using HWAVEOUT = WaveDevice*;

using WaveNotice = std::function<void(std::uint32_t Message, WaveDevice* Device, WAVEHDR* Header)>;

std::uint32_t waveOutGetNumDevs();
std::uint32_t waveInGetNumDevs();
// The ALSA PCM name that DeviceId opens; empty for an unknown number.
std::string waveOutPcmName(int DeviceId);
std::string waveInPcmName(int DeviceId);

MMRESULT waveOutOpen(
    HWAVEOUT* Device, int DeviceId, const void* Format, WaveNotice Notice, std::uint32_t Flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT Device, WAVEHDR* Header, std::uint32_t Size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT Device, WAVEHDR* Header, std::uint32_t Size);
MMRESULT waveOutWrite(HWAVEOUT Device, WAVEHDR* Header, std::uint32_t Size);
MMRESULT waveOutReset(HWAVEOUT Device);
MMRESULT waveOutClose(HWAVEOUT Device);

MMRESULT waveInOpen(
    HWAVEIN* Device, int DeviceId, const void* Format, WaveNotice Notice, std::uint32_t Flags);
MMRESULT waveInPrepareHeader(HWAVEIN Device, WAVEHDR* Header, std::uint32_t Size);
MMRESULT waveInUnprepareHeader(HWAVEIN Device, WAVEHDR* Header, std::uint32_t Size);
MMRESULT waveInAddBuffer(HWAVEIN Device, WAVEHDR* Header, std::uint32_t Size);
MMRESULT waveInStart(HWAVEIN Device);
MMRESULT waveInReset(HWAVEIN Device);
MMRESULT waveInClose(HWAVEIN Device);

} // namespace mmsys
