#pragma once

// A small audio gateway: it keeps every client that sent a connect datagram
// within the last 30 s, streams GSM audio to them in real time and records
// what they send. Each event becomes one JSON line handed to Emit.

#include "ZarnUDPClientServer.h"
#include "audio/wavfile.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace volm3 {

struct HostPort;
class JsonObject;

// 16-bit PCM, 8000 Hz mono, as GSM blocks; a last part-block is filled up with silence.
std::string EncodeGsm(std::string Pcm);

class AudioGateway {
public:
    using Emitter = std::function<void(const std::string& JsonLine)>;

    AudioGateway(bool Loop, std::unique_ptr<GsmWavWriter> Recorder, Emitter Emit);
    ~AudioGateway();
    AudioGateway(const AudioGateway&) = delete;
    AudioGateway& operator=(const AudioGateway&) = delete;

    void Listen(const HostPort& Address);
    // Streams Gsm once from its start: now when a client is registered, else
    // at the next new registration (a keep-open repeats nothing).
    void Stream(std::string Gsm);

private:
    struct Registration {
        std::string ClusterID;
        qint64 LastSeen = 0;
    };
    using Key = std::pair<std::string, int>;

    void Received(const std::string& Datagram, const std::string& Address, int Port);
    void Register(const Key& Client, const std::string& ClusterID);
    void Record(const Key& Client, const std::string& Audio);
    void StartStreaming();
    void Tick();
    void Broadcast(const std::string& Block);
    void Expire();
    void Print(
        const char* Event, const Key& Client, const std::function<void(JsonObject&)>& Details = {});

    TZarnIPUDPClientServer m_server;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    std::string m_gsm;
    bool m_loop;
    std::unique_ptr<GsmWavWriter> m_recorder;
    Emitter m_emit;
    std::map<Key, Registration> m_clients;
    bool m_streaming = false;
    qint64 m_streamStart = 0;
    qint64 m_sent = 0;
};

} // namespace volm3
