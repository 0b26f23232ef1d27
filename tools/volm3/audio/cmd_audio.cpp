// volm3 audio: a buyer-side audio check on the client's audio stream. Connects to
// a gateway, plays what arrives, optionally sends the microphone, and prints the
// running totals once a second.

#include "cli.h"
#include "commands.h"
#include "json.h"
#include "udpaudio.h"

#include <QCoreApplication>
#include <QTimer>

#include <iostream>

namespace {

// Wraps a TUDPAudio set up as the client does. It counts decoded and played blocks and gathers
// errors until the next totals line.
class AudioCheck {
public:
    AudioCheck(const std::string& ClusterID, bool Transmit)
        : m_transmit(Transmit)
    {
        // As the client sets the stream up.
        m_stream.SetAllowPlay(true);
        m_stream.SetAllowTransmit(false);
        m_stream.SetDefaultPort(0);
        m_stream.SetMaximumBuffers(4);
        m_stream.SetClusterID(ClusterID);
        // Errors pile up here until PrintTotals lists and clears them.
        m_stream.OnError = [this](const std::string& Message) { m_errors.push_back(Message); };
        m_stream.OnAudioReceived
            = [this](TdeAudioComponent*, const void*, int, bool&) { ++m_decoded; };
        m_stream.AudioOut().OnAudioPlayed
            = [this](TdeAudioComponent*, const void*, int) { ++m_played; };
    }

    // False when the stream could not connect.
    bool Start(const volm3::HostPort& Gateway)
    {
        m_stream.StartAudio();
        // Transmit stays off until audio has started and is turned on just before connecting.
        m_stream.SetAllowTransmit(m_transmit);
        m_stream.Connect(Gateway.Host, Gateway.Port);
        // A failed connect still prints one line, with second 1 and connected false.
        if (!m_stream.Connected())
            PrintTotals();
        return m_stream.Connected();
    }

    void Finish()
    {
        m_stream.SetAllowTransmit(false);
        m_stream.Disconnect();
    }

    void PrintTotals()
    {
        const TUDPAudioTraffic& traffic = m_stream.Traffic();
        TdeAudioOut& out = m_stream.AudioOut();
        // Blocks still waiting in the output count as neither played nor dropped.
        const std::uint64_t pending
            = out.QueuedBlocks() + static_cast<std::uint64_t>(out.HeldBlocks());
        volm3::PrintLine(
            volm3::JsonObject()
                .Add("second", ++m_second)
                .Add("connected", m_stream.Connected())
                .Add("datagramsIn", static_cast<std::int64_t>(traffic.DatagramsIn))
                .Add("bytesIn", static_cast<std::int64_t>(traffic.BytesIn))
                .Add("datagramsOut", static_cast<std::int64_t>(traffic.DatagramsOut))
                .Add("bytesOut", static_cast<std::int64_t>(traffic.BytesOut))
                .Add("blocksPlayed", static_cast<std::int64_t>(m_played))
                .Add("blocksDropped", static_cast<std::int64_t>(m_decoded - m_played - pending))
                .Add("errors", m_errors)
                .Text());
        m_errors.clear();
    }

private:
    TUDPAudio m_stream;
    bool m_transmit;
    std::int64_t m_second = 0;
    std::uint64_t m_decoded = 0;
    std::uint64_t m_played = 0;
    std::vector<std::string> m_errors;
};

int RunAudio(const volm3::Arguments& Args)
{
    const volm3::Options opts(Args,
        { { "--gateway", true }, { "--cluster-id", true }, { "--seconds", true },
            { "--transmit", false } });
    if (!opts.Positional().empty())
        throw volm3::UsageError("unexpected argument " + opts.Positional()[0]);
    if (!opts.Has("--gateway"))
        throw volm3::UsageError("missing --gateway HOST:PORT");
    if (!opts.Has("--cluster-id"))
        throw volm3::UsageError("missing --cluster-id ID");
    const volm3::HostPort gateway = volm3::ParseHostPort(opts.Value("--gateway"), "--gateway");
    // Allowed range is 1 to 86400, with 10 when the option is absent.
    const auto seconds = opts.Integer("--seconds", 1, 86400, 10);

    AudioCheck check(opts.Value("--cluster-id"), opts.Has("--transmit"));
    // Exits with 1 on a failed connect, without entering the event loop.
    if (!check.Start(gateway))
        return 1;
    std::int64_t elapsed = 0;
    QTimer ticker;
    ticker.setInterval(1000);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // On the last second the stream is finished before that second's line is printed, so there
        // is exactly one line per second and the last one shows the state after disconnecting.
        if (++elapsed == seconds) {
            check.Finish();
            QCoreApplication::quit();
        }
        check.PrintTotals();
    });
    ticker.start();
    QCoreApplication::exec();
    return 0;
}

const volm3::CommandRegistration audio { "audio",
    "--gateway HOST:PORT --cluster-id ID [--seconds S] [--transmit]   "
    "(one line of running totals per second; devices from ZARN_WAVE_OUT / ZARN_WAVE_IN)",
    RunAudio };

} // namespace
