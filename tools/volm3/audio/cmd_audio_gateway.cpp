// volm3 audio-gateway: a small audio gateway for tests and demos. It keeps every
// client that sent a connect datagram within the last 30 s, streams a WAV file to
// them as GSM audio datagrams in real time, and records what they send.

#include "audio/audiogateway.h"
#include "audio/wavfile.h"
#include "cli.h"
#include "commands.h"
#include "json.h"

#include <QCoreApplication>

#include <memory>

namespace {

int RunAudioGateway(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args,
        { { "--listen", true }, { "--wav", true }, { "--loop", false }, { "--record", true } });
    if (!opts.Positional().empty())
        throw volm3::UsageError("unexpected argument " + opts.Positional()[0]);
    if (!opts.Has("--listen"))
        throw volm3::UsageError("missing --listen HOST:PORT");
    if (!opts.Has("--wav"))
        throw volm3::UsageError("missing --wav FILE");
    const volm3::HostPort listen = volm3::ParseHostPort(opts.Value("--listen"), "--listen");
    std::unique_ptr<volm3::GsmWavWriter> recorder;
    if (opts.Has("--record"))
        recorder = std::make_unique<volm3::GsmWavWriter>(opts.Value("--record"));
    const std::string gsm = volm3::EncodeGsm(volm3::ReadPcmWav(opts.Value("--wav")));
    volm3::AudioGateway gateway(opts.Has("--loop"), std::move(recorder), volm3::PrintLine);
    gateway.Listen(listen);
    gateway.Stream(gsm);
    return QCoreApplication::exec();
}

const volm3::CommandRegistration audioGateway { "audio-gateway",
    "--listen HOST:PORT --wav FILE [--loop] [--record FILE]   (runs until ended by a signal)",
    RunAudioGateway };

} // namespace
