// volm3 audio-gateway: a small audio gateway for tests and demos. It keeps every
// client that sent a connect datagram within the last 30 s, streams a WAV file to
// them as GSM audio datagrams in real time, and records what they send.

#include "ZarnUDPClientServer.h"
#include "audio/wavfile.h"
#include "cli.h"
#include "commands.h"
#include "deACM.h"
#include "json.h"
#include "udpaudiowire.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>
#include <utility>

namespace {

constexpr qint64 BlockMs = 40; // 320 samples at 8000 Hz
constexpr qint64 RegistrationMs = 30000;
constexpr std::size_t BlockSize = volm3::GsmWavWriter::BlockSize;
constexpr std::size_t PcmBlockSize = 640;

// The whole file as GSM blocks; a last part-block is filled up with silence.
std::string EncodeGsm(std::string Pcm)
{
    Pcm.resize((Pcm.size() + PcmBlockSize - 1) / PcmBlockSize * PcmBlockSize, '\0');
    std::string gsm;
    TdeAudioConvertor encoder;
    encoder.SetFormatIn(udpaudiowire::PlayFormat());
    encoder.SetFormatOut(udpaudiowire::TransferFormat());
    encoder.OnAudioConverted = [&](TdeAudioComponent*, const void* Data, int Size, bool&) {
        gsm.append(static_cast<const char*>(Data), static_cast<std::size_t>(Size));
    };
    encoder.SetActive(true);
    encoder.Convert(Pcm.data(), static_cast<int>(Pcm.size()));
    return gsm;
}

std::string Endpoint(const std::string& Address, int Port)
{
    return Address + ":" + std::to_string(Port);
}

class AudioGateway {
public:
    AudioGateway(std::string Gsm, bool Loop, std::unique_ptr<volm3::GsmWavWriter> Recorder)
        : m_gsm(std::move(Gsm))
        , m_loop(Loop)
        , m_recorder(std::move(Recorder))
    {
        m_server.OnDataIn = [this](TZarnIPUDPClientServer*, const std::string& Datagram,
                                const std::string& Address,
                                std::uint16_t Port) { Received(Datagram, Address, Port); };
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(static_cast<int>(BlockMs / 2));
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
    }

    void Listen(const volm3::HostPort& Address)
    {
        TZarnSocketHandles bindings;
        bindings.Add().SetIP(Address.Host);
        bindings[0].SetPort(Address.Port);
        m_server.SetBindings(bindings);
        m_server.SetActive(true);
        volm3::PrintLine(volm3::JsonObject()
                             .Add("event", "listening")
                             .Add("host", m_server.Bindings()[0].IP())
                             .Add("port", m_server.Bindings()[0].Port())
                             .Add("blocks", static_cast<std::int64_t>(m_gsm.size() / BlockSize))
                             .Text());
        m_ticker.start();
    }

private:
    struct Registration {
        std::string ClusterID;
        qint64 LastSeen = 0;
    };
    using Key = std::pair<std::string, int>;

    void Received(const std::string& Datagram, const std::string& Address, int Port)
    {
        if (Datagram.empty())
            return;
        const Key key { Address, Port };
        const std::string payload = Datagram.substr(1);
        switch (Datagram.front()) {
        case udpaudiowire::Connect:
            Register(key, payload);
            break;
        case udpaudiowire::Disconnect:
            if (m_clients.erase(key))
                Print("disconnect", key).Add("clusterId", payload);
            break;
        case udpaudiowire::Audio:
            Record(key, payload);
            break;
        default:
            break;
        }
    }

    void Register(const Key& Client, const std::string& ClusterID)
    {
        const bool fresh = m_clients.find(Client) == m_clients.end();
        m_clients[Client] = { ClusterID, m_clock.elapsed() };
        Print("connect", Client).Add("clusterId", ClusterID).Add("new", fresh);
        if (!m_streaming && !m_gsm.empty()) {
            m_streaming = true;
            m_streamStart = m_clock.elapsed();
            m_sent = 0;
        }
    }

    void Record(const Key& Client, const std::string& Audio)
    {
        if (m_clients.find(Client) == m_clients.end())
            return;
        const bool whole = Audio.size() % BlockSize == 0;
        if (m_recorder && whole)
            m_recorder->Append(Audio);
        Print("audio", Client)
            .Add("bytes", static_cast<std::int64_t>(Audio.size()))
            .Add("recorded", m_recorder != nullptr && whole);
    }

    void Tick()
    {
        Expire();
        if (!m_streaming)
            return;
        const qint64 blocks = static_cast<qint64>(m_gsm.size() / BlockSize);
        const qint64 due = (m_clock.elapsed() - m_streamStart) / BlockMs + 1;
        while (m_streaming && m_sent < due) {
            const qint64 index = m_loop ? m_sent % blocks : m_sent;
            Broadcast(m_gsm.substr(static_cast<std::size_t>(index) * BlockSize, BlockSize));
            ++m_sent;
            if (!m_loop && m_sent == blocks) {
                m_streaming = false;
                volm3::PrintLine(volm3::JsonObject()
                                     .Add("event", "end")
                                     .Add("blocks", static_cast<std::int64_t>(m_sent))
                                     .Text());
            }
        }
    }

    void Broadcast(const std::string& Block)
    {
        const std::string datagram = udpaudiowire::Datagram(udpaudiowire::Audio, Block);
        for (const auto& [client, state] : m_clients) {
            try {
                m_server.SendDatagram(client.first, client.second, datagram);
            } catch (const std::exception& error) {
                Print("error", client).Add("message", error.what());
            }
        }
    }

    void Expire()
    {
        const qint64 now = m_clock.elapsed();
        std::erase_if(m_clients, [&](const auto& Entry) {
            if (now - Entry.second.LastSeen <= RegistrationMs)
                return false;
            Print("expired", Entry.first).Add("clusterId", Entry.second.ClusterID);
            return true;
        });
    }

    // Prints the line when the returned object goes out of scope.
    class Line {
    public:
        explicit Line(volm3::JsonObject Object)
            : m_object(std::move(Object))
        {
        }
        ~Line() { volm3::PrintLine(m_object.Text()); }
        template <typename T> Line& Add(const std::string& Key, T Value)
        {
            m_object.Add(Key, Value);
            return *this;
        }

    private:
        volm3::JsonObject m_object;
    };

    Line Print(const char* Event, const Key& Client)
    {
        return Line(volm3::JsonObject()
                        .Add("event", Event)
                        .Add("from", Endpoint(Client.first, Client.second)));
    }

    TZarnIPUDPClientServer m_server;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    std::string m_gsm;
    bool m_loop;
    std::unique_ptr<volm3::GsmWavWriter> m_recorder;
    std::map<Key, Registration> m_clients;
    bool m_streaming = false;
    qint64 m_streamStart = 0;
    qint64 m_sent = 0;
};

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
    AudioGateway gateway(
        EncodeGsm(volm3::ReadPcmWav(opts.Value("--wav"))), opts.Has("--loop"), std::move(recorder));
    gateway.Listen(listen);
    return QCoreApplication::exec();
}

const volm3::CommandRegistration audioGateway { "audio-gateway",
    "--listen HOST:PORT --wav FILE [--loop] [--record FILE]   (runs until ended by a signal)",
    RunAudioGateway };

} // namespace
