#pragma once

// The codec manager: conversion streams between format records, shaped after
// the acm stream functions. GSM 06.10 (WAV #49) to and from 16-bit PCM
// 8000 Hz mono, and PCM to PCM (sample size, channels, sample rate).
// A stream is used by one thread at a time.

#include "mmsystem.h"

namespace mmsys {

inline constexpr std::uint32_t ACM_STREAMOPENF_QUERY = 0x1;
inline constexpr std::uint32_t ACM_STREAMOPENF_NONREALTIME = 0x4;

inline constexpr std::uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x10000;
inline constexpr std::uint32_t ACM_FORMATSUGGESTF_NCHANNELS = 0x20000;
inline constexpr std::uint32_t ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x40000;
inline constexpr std::uint32_t ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x80000;

inline constexpr std::uint32_t ACM_STREAMSIZEF_SOURCE = 0x0;
inline constexpr std::uint32_t ACM_STREAMSIZEF_DESTINATION = 0x1;

inline constexpr std::uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x4;
inline constexpr std::uint32_t ACM_STREAMCONVERTF_START = 0x10;
inline constexpr std::uint32_t ACM_STREAMCONVERTF_END = 0x20;

inline constexpr std::uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x10000;
inline constexpr std::uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x20000;

struct ACMSTREAMHEADER {
    std::uint32_t cbStruct;
    std::uint32_t fdwStatus;
    std::uintptr_t dwUser;
    std::uint8_t* pbSrc;
    std::uint32_t cbSrcLength;
    std::uint32_t cbSrcLengthUsed;
    std::uintptr_t dwSrcUser;
    std::uint8_t* pbDst;
    std::uint32_t cbDstLength;
    std::uint32_t cbDstLengthUsed;
    std::uintptr_t dwDstUser;
    // The stream keeps the prepared buffers here.
    std::uintptr_t dwReservedDriver[10];
};

struct AcmStream;
using HACMSTREAM = AcmStream*;

// Without ACM_STREAMOPENF_NONREALTIME only real-time conversions are allowed.
// With ACM_STREAMOPENF_QUERY only tells whether the conversion is possible;
// Stream may then be null.
MMRESULT acmStreamOpen(
    HACMSTREAM* Stream, const void* Source, const void* Destination, std::uint32_t Flags);
// Fills the Destination record (DestinationSize bytes) with a format that Source converts to;
// the fields named by Flags are taken from Destination as they stand.
MMRESULT acmFormatSuggest(
    const void* Source, void* Destination, std::uint32_t DestinationSize, std::uint32_t Flags);
MMRESULT acmStreamSize(
    HACMSTREAM Stream, std::uint32_t Input, std::uint32_t* Output, std::uint32_t Flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER* Header, std::uint32_t Flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM Stream, ACMSTREAMHEADER* Header, std::uint32_t Flags);
MMRESULT acmStreamConvert(HACMSTREAM Stream, ACMSTREAMHEADER* Header, std::uint32_t Flags);
MMRESULT acmStreamReset(HACMSTREAM Stream, std::uint32_t Flags);
MMRESULT acmStreamClose(HACMSTREAM Stream, std::uint32_t Flags);

} // namespace mmsys
