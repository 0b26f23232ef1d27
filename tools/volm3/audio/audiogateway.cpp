/*
 * Runs a UDP audio gateway. Received sorts each datagram by its first byte into a registration, a
 * disconnect or recorded audio, and all three work on one map of clients keyed by sender address
 * and port. A 20 ms precise timer calls Tick, which first expires stale clients and then, while
 * streaming, broadcasts as many 65-byte GSM blocks as the time since StartStreaming calls for.
 * Stream swaps in new GSM data, and every event leaves as one JSON line through the emitter.
 */
#include "audio/audiogateway.h"

#include "audio/wavfile.h"
#include "cli.h"
#include "deACM.h"
#include "json.h"
#include "udpaudiowire.h"

namespace volm3 {

namespace {

constexpr qint64 BlockMs = 40; // 320 samples at 8000 Hz
// Only connect datagrams refresh LastSeen, so a client that sends audio but no connect for longer
// than this is dropped by Expire.
constexpr qint64 RegistrationMs = 30000;
constexpr std::size_t BlockSize = GsmWavWriter::BlockSize;
// One block of PCM: 320 samples of 16 bits each.
constexpr std::size_t PcmBlockSize = 640;

std::string Endpoint(const std::string& Address, int Port)
{
    return Address + ":" + std::to_string(Port);
}

} // namespace

std::string EncodeGsm(std::string Pcm)
{
    // Rounds up to whole blocks with zero bytes. For example, 1000 bytes become (1000+639)/640*640
    // = 1280, so 280 bytes of silence are added; empty input stays empty.
    Pcm.resize((Pcm.size() + PcmBlockSize - 1) / PcmBlockSize * PcmBlockSize, '\0');
    std::string gsm;
    TdeAudioConvertor encoder;
    encoder.SetFormatIn(udpaudiowire::PlayFormat());
    encoder.SetFormatOut(udpaudiowire::TransferFormat());
    // The encoder hands its output to this callback, so gsm holds whatever was delivered by the
    // time Convert returns.
    encoder.OnAudioConverted = [&](TdeAudioComponent*, const void* Data, int Size, bool&) {
        gsm.append(static_cast<const char*>(Data), static_cast<std::size_t>(Size));
    };
    encoder.SetActive(true);
    encoder.Convert(Pcm.data(), static_cast<int>(Pcm.size()));
    return gsm;
}

AudioGateway::AudioGateway(bool Loop, std::unique_ptr<GsmWavWriter> Recorder, Emitter Emit)
    : m_loop(Loop)
    , m_recorder(std::move(Recorder))
    , m_emit(std::move(Emit))
{
    m_server.OnDataIn
        = [this](TZarnIPUDPClientServer*, const std::string& Datagram, const std::string& Address,
              std::uint16_t Port) { Received(Datagram, Address, Port); };
    m_ticker.setTimerType(Qt::PreciseTimer);
    // Ticks come at half a block. Tick works out the due count from the clock, so a late tick
    // catches up by sending several blocks.
    m_ticker.setInterval(static_cast<int>(BlockMs / 2));
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { Tick(); });
    // Every LastSeen and stream start is measured from this clock.
    m_clock.start();
}

AudioGateway::~AudioGateway() = default;

void AudioGateway::Listen(const HostPort& Address)
{
    TZarnSocketHandles bindings;
    bindings.Add().SetIP(Address.Host);
    bindings[0].SetPort(Address.Port);
    m_server.SetBindings(bindings);
    m_server.SetActive(true);
    m_emit(JsonObject()
               .Add("event", "listening")
               .Add("host", m_server.Bindings()[0].IP())
               .Add("port", m_server.Bindings()[0].Port())
               .Text());
    // The ticker starts only once bound, so neither Tick nor Expire runs earlier.
    m_ticker.start();
}

void AudioGateway::Stream(std::string Gsm)
{
    m_gsm = std::move(Gsm);
    // Stops any stream in progress. A partial trailing block under 65 bytes is not counted or
    // sent.
    m_streaming = false;
    m_emit(JsonObject()
               .Add("event", "stream")
               .Add("blocks", static_cast<std::int64_t>(m_gsm.size() / BlockSize))
               .Text());
    if (!m_clients.empty())
        StartStreaming();
}

void AudioGateway::Received(const std::string& Datagram, const std::string& Address, int Port)
{
    // front() needs one byte. The rest of the datagram is the payload: a cluster ID for connect
    // and disconnect, GSM data for audio. Unknown types are ignored.
    if (Datagram.empty())
        return;
    const Key key { Address, Port };
    const std::string payload = Datagram.substr(1);
    switch (Datagram.front()) {
    case udpaudiowire::Connect:
        Register(key, payload);
        break;
    case udpaudiowire::Disconnect:
        // A disconnect from an unknown sender prints nothing.
        if (m_clients.erase(key))
            Print("disconnect", key, [&](JsonObject& Line) { Line.Add("clusterId", payload); });
        break;
    case udpaudiowire::Audio:
        Record(key, payload);
        break;
    default:
        break;
    }
}

void AudioGateway::Register(const Key& Client, const std::string& ClusterID)
{
    const bool fresh = m_clients.find(Client) == m_clients.end();
    m_clients[Client] = { ClusterID, m_clock.elapsed() };
    Print("connect", Client,
        [&](JsonObject& Line) { Line.Add("clusterId", ClusterID).Add("new", fresh); });
    // A client joining mid-stream gets the rest of that stream rather than a restart. After a
    // non-looping stream has ended, the next new client restarts it from block zero.
    if (fresh && !m_streaming)
        StartStreaming();
}

void AudioGateway::Record(const Key& Client, const std::string& Audio)
{
    // Audio from unregistered senders is dropped with no event. Payloads that are not a multiple
    // of 65, e.g. 100 bytes, are still reported but not recorded.
    if (m_clients.find(Client) == m_clients.end())
        return;
    const bool whole = Audio.size() % BlockSize == 0;
    if (m_recorder && whole)
        m_recorder->Append(Audio);
    Print("audio", Client, [&](JsonObject& Line) {
        Line.Add("bytes", static_cast<std::int64_t>(Audio.size()))
            .Add("recorded", m_recorder != nullptr && whole);
    });
}

void AudioGateway::StartStreaming()
{
    // Under one whole block there is nothing to send. This also keeps blocks above zero for the
    // modulo in Tick.
    if (m_gsm.size() < BlockSize)
        return;
    m_streaming = true;
    m_streamStart = m_clock.elapsed();
    m_sent = 0;
}

void AudioGateway::Tick()
{
    Expire();
    if (!m_streaming)
        return;
    const qint64 blocks = static_cast<qint64>(m_gsm.size() / BlockSize);
    // Counts the block at time zero. For example, 130 ms after the start gives 130/40+1 = 4 blocks
    // due, at 0, 40, 80 and 120 ms.
    const qint64 due = (m_clock.elapsed() - m_streamStart) / BlockMs + 1;
    while (m_streaming && m_sent < due) {
        // When looping, for example with 10 blocks and m_sent at 23, block 3 is sent.
        const qint64 index = m_loop ? m_sent % blocks : m_sent;
        Broadcast(m_gsm.substr(static_cast<std::size_t>(index) * BlockSize, BlockSize));
        ++m_sent;
        if (!m_loop && m_sent == blocks) {
            m_streaming = false;
            m_emit(JsonObject()
                       .Add("event", "end")
                       .Add("blocks", static_cast<std::int64_t>(m_sent))
                       .Text());
        }
    }
}

void AudioGateway::Broadcast(const std::string& Block)
{
    // Blocks are counted as sent even when no client is registered. A send that fails for one
    // client is reported and the others still get the block.
    const std::string datagram = udpaudiowire::Datagram(udpaudiowire::Audio, Block);
    for (const auto& [client, state] : m_clients) {
        try {
            m_server.SendDatagram(client.first, client.second, datagram);
        } catch (const std::exception& error) {
            Print("error", client, [&](JsonObject& Line) { Line.Add("message", error.what()); });
        }
    }
}

void AudioGateway::Expire()
{
    const qint64 now = m_clock.elapsed();
    std::erase_if(m_clients, [&](const auto& Entry) {
        // A client at exactly 30000 ms is still kept.
        if (now - Entry.second.LastSeen <= RegistrationMs)
            return false;
        Print("expired", Entry.first,
            [&](JsonObject& Line) { Line.Add("clusterId", Entry.second.ClusterID); });
        return true;
    });
}

void AudioGateway::Print(
    const char* Event, const Key& Client, const std::function<void(JsonObject&)>& Details)
{
    JsonObject line;
    line.Add("event", Event).Add("from", Endpoint(Client.first, Client.second));
    if (Details)
        Details(line);
    m_emit(line.Text());
}

} // namespace volm3
