#pragma once

// The audio stream to and from the auction's audio gateway: registers with a
// connect datagram naming ClusterID and repeats it every TriggerInterval ms while
// connected, plays the GSM audio the gateway sends, records the microphone and
// sends it encoded while transmitting is allowed, and unregisters with a
// disconnect datagram. Failures are reported as text through OnError; nothing
// the stream catches goes further. Everything runs on the application's thread.

#include "ZarnUDPClientServer.h"
#include "deACM.h"
#include "deAudioIn.h"
#include "deAudioOut.h"
#include "deWaveFormat.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

// Datagrams and bytes that went through the stream's socket, of every kind.
struct TUDPAudioTraffic {
    std::uint64_t DatagramsIn = 0;
    std::uint64_t BytesIn = 0;
    std::uint64_t DatagramsOut = 0;
    std::uint64_t BytesOut = 0;
};

class TUDPAudio {
public:
    using TOnErrorMessage = std::function<void(const std::string& ErrorMessage)>;
    // Sender is the receive convertor; the audio is in PlayFormat.
    using TOnAudioReceived = TAbortableBufferEvent;
    // Sender is the input device; the audio is in PlayFormat.
    using TOnAudioRecorded = TBufferEvent;

    TUDPAudio();
    // Sends no disconnect datagram; the owner disconnects first.
    ~TUDPAudio();
    TUDPAudio(const TUDPAudio&) = delete;
    TUDPAudio& operator=(const TUDPAudio&) = delete;

    // Writing a format copies it.
    const TdeWaveFormat& TransferFormat() const { return m_transferFormat; }
    void SetTransferFormat(const TdeWaveFormat& Value) { m_transferFormat.Assign(Value); }
    const TdeWaveFormat& PlayFormat() const { return m_playFormat; }
    void SetPlayFormat(const TdeWaveFormat& Value) { m_playFormat.Assign(Value); }
    // -1 is the system's default device. Setting fails while the device is open.
    int RecordDeviceNumber() const { return m_audioIn.DeviceNumber(); }
    void SetRecordDeviceNumber(int Value) { m_audioIn.SetDeviceNumber(Value); }
    int PlayDeviceNumber() const { return m_audioOut.DeviceNumber(); }
    void SetPlayDeviceNumber(int Value) { m_audioOut.SetDeviceNumber(Value); }
    // 0: no limit. Setting fails while the output device is open.
    std::uint32_t MaximumBuffers() const { return m_maximumBuffers; }
    void SetMaximumBuffers(std::uint32_t Value);
    bool AllowPlay() const { return m_allowPlay; }
    void SetAllowPlay(bool Value) { m_allowPlay = Value; }
    bool AllowTransmit() const { return m_allowTransmit; }
    void SetAllowTransmit(bool Value) { m_allowTransmit = Value; }
    bool Connected() const { return m_connected; }
    // Local port, taken at each Connect; 0 means any free port.
    int DefaultPort() const { return m_defaultPort; }
    void SetDefaultPort(int Value) { m_defaultPort = Value; }
    const std::string& ClusterID() const { return m_clusterID; }
    void SetClusterID(const std::string& Value) { m_clusterID = Value; }
    // Milliseconds between keep-open datagrams; a change applies to the running timer.
    int TriggerInterval() const { return m_keepOpen.interval(); }
    void SetTriggerInterval(int Value) { m_keepOpen.setInterval(Value); }
    // Stored only: the socket binds to all local addresses.
    const std::string& NetworkInterface() const { return m_networkInterface; }
    void SetNetworkInterface(const std::string& Value) { m_networkInterface = Value; }
    bool TriggerInputPort() const { return m_triggerInputPort; }
    void SetTriggerInputPort(bool Value) { m_triggerInputPort = Value; }
    const TOnAudioRecorded& OnAudioRecorded() const { return m_audioIn.OnAudioRecorded; }
    void SetOnAudioRecorded(const TOnAudioRecorded& Value) { m_audioIn.OnAudioRecorded = Value; }

    // Registers with the gateway at Host (name or dotted address) and Port.
    void Connect(const std::string& Host, int Port);
    void Disconnect();
    // Opens the convertors and devices and starts recording; does nothing while the
    // input device is open. Errors go to the caller; what opened stays open.
    void StartAudio();

    const TUDPAudioTraffic& Traffic() const { return m_traffic; }
    TZarnIPUDPClientServer& ClientServer() { return m_clientServer; }
    TdeAudioIn& AudioIn() { return m_audioIn; }
    TdeAudioOut& AudioOut() { return m_audioOut; }
    TdeAudioConvertor& TransmitConvertor() { return m_transmit; }
    TdeAudioConvertor& ReceiveConvertor() { return m_receive; }

    TOnErrorMessage OnError;
    TOnAudioReceived OnAudioReceived;

private:
    void ReceiveDatagram(const std::string& Datagram);
    void Decode(const char* Piece, int Size);
    void PlayAudio(TdeAudioComponent* Sender, const void* AudioData, int AudioDataSize);
    void SendAudio(const void* AudioData, int AudioDataSize);
    void KeepOpen();
    void Send(char Kind, std::string_view Payload);
    bool HasRemote() const { return !m_remoteHost.empty() && m_remotePort != 0; }
    void ClearRemote();
    void ReportError(const std::string& Message);

    TZarnIPUDPClientServer m_clientServer;
    QTimer m_keepOpen;
    TdeWaveFormat m_transferFormat;
    TdeWaveFormat m_playFormat;
    TdeAudioIn m_audioIn;
    TdeAudioOut m_audioOut;
    TdeAudioConvertor m_transmit;
    TdeAudioConvertor m_receive;

    std::uint32_t m_maximumBuffers = 0;
    bool m_allowPlay = true;
    bool m_allowTransmit = true;
    bool m_connected = false;
    int m_defaultPort = 0;
    std::string m_clusterID = "?";
    std::string m_networkInterface;
    bool m_triggerInputPort = false;
    std::string m_remoteHost;
    int m_remotePort = 0;
    // Reused for every datagram sent, so sending allocates nothing once it has grown.
    std::string m_outgoing;
    TUDPAudioTraffic m_traffic;
};
