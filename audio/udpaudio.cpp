/*
 * Carries audio between this program and one remote peer over a single UDP socket, where every
 * datagram starts with a one-byte kind. Incoming audio datagrams are cut into pieces and fed to
 * the receive convertor, whose output goes to the output device. Recorded audio runs from the
 * input device through the transmit convertor into Send. Connect and the keep-open timer send a
 * connect datagram carrying the cluster ID, and Disconnect sends a disconnect one. A stored remote
 * host and port (HasRemote) gate both playing and sending.
 */
#include "udpaudio.h"

#include "udpaudiowire.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Incoming audio goes to the convertor in slices of at most this many bytes; a 12000-byte payload
// becomes 5000, 5000 and 2000.
constexpr int PieceSize = 5000;
// A stage's input buffer is sized by the first block that converts; a later,
// larger piece does not fit it until the convertor is opened again.
constexpr std::string_view TooLargeForBuffer = "Audio is too large to fit into conversion buffer";

// True when no application object exists or it is closing down; incoming datagrams are dropped
// then.
bool ShuttingDown()
{
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

TUDPAudio::TUDPAudio()
{
    // The sender's address and port are ignored, so a datagram from any source reaches
    // ReceiveDatagram.
    m_clientServer.OnDataIn = [this](TZarnIPUDPClientServer*, const std::string& Datagram,
                                  const std::string&, std::uint16_t) { ReceiveDatagram(Datagram); };
    // Ten seconds by default; the timer only starts once Connect has sent successfully.
    m_keepOpen.setInterval(10000);
    QObject::connect(&m_keepOpen, &QTimer::timeout, [this] {
        try {
            KeepOpen();
        } catch (const std::exception& error) {
            // Only a failing OnError handler gets here; the event loop must not see it.
            qWarning("TUDPAudio keep-open: %s", error.what());
        } catch (...) {
            qWarning("TUDPAudio keep-open: unknown exception");
        }
    });

    m_audioIn.SetName("FdeAudioIn");
    m_audioOut.SetName("FdeAudioOut");
    m_audioIn.SetDeviceNumber(0);
    m_audioOut.SetDeviceNumber(0);
    m_transferFormat.Assign(udpaudiowire::TransferFormat());
    m_playFormat.Assign(udpaudiowire::PlayFormat());
    m_audioIn.SetBufferCount(2);
    m_audioIn.SetBufferSize(1000);
    m_audioIn.OnError = [this](const std::string& Message) { ReportError(Message); };
    m_audioOut.OnError = [this](const std::string& Message) { ReportError(Message); };

    m_receive.SetRequestRealTime(true);
    m_receive.SetSet8087FPUFlag(true);
    m_receive.OnAudioConverted
        = [this](TdeAudioComponent* Sender, const void* AudioData, int AudioDataSize, bool&) {
              PlayAudio(Sender, AudioData, AudioDataSize);
          };
    m_receive.SetFormatIn(m_transferFormat);
    // StartAudio later replaces these formats, setting both convertor sides next to the devices to
    // m_playFormat.
    m_receive.SetFormatOut(m_audioOut.Format());

    m_transmit.SetAudioSource(&m_audioIn);
    m_transmit.SetFormatIn(m_audioIn.Format());
    m_transmit.SetFormatOut(m_transferFormat);
    m_transmit.OnAudioConverted
        = [this](TdeAudioComponent*, const void* AudioData, int AudioDataSize, bool&) {
              SendAudio(AudioData, AudioDataSize);
          };
}

TUDPAudio::~TUDPAudio()
{
    m_keepOpen.stop();
    // Clears the handlers that capture this, so nothing raised while members are destroyed calls
    // back into the object.
    m_clientServer.OnDataIn = nullptr;
    m_audioIn.OnError = nullptr;
    m_audioOut.OnError = nullptr;
}

void TUDPAudio::SetMaximumBuffers(std::uint32_t Value)
{
    m_maximumBuffers = Value;
    m_audioOut.SetMaximumBuffers(Value);
}

void TUDPAudio::Connect(const std::string& Host, int Port)
{
    m_remoteHost = Host;
    m_remotePort = Port;
    m_clientServer.SetRemoteHost(Host);
    m_clientServer.SetRemotePort(Port);
    m_clientServer.SetDefaultPort(m_defaultPort);
    try {
        // Send throws on failure, so m_connected and the timer are only set after the connect
        // datagram went out; on failure the remote is cleared and HasRemote turns false.
        Send(udpaudiowire::Connect, m_clusterID);
        m_connected = true;
        m_keepOpen.start();
    } catch (const std::exception& error) {
        ClearRemote();
        m_connected = false;
        ReportError(std::string("Fout bij Audio connectie: ") + error.what());
    }
}

void TUDPAudio::Disconnect()
{
    // Goes through OnError even when the disconnect succeeds.
    ReportError("Audio.disconnect");
    try {
        Send(udpaudiowire::Disconnect, m_clusterID);
    } catch (const std::exception& error) {
        ReportError(error.what());
        // A failed send leaves the stream connected, with the timer running and the remote kept.
        return;
    }
    m_keepOpen.stop();
    m_connected = false;
    ClearRemote();
}

void TUDPAudio::StartAudio()
{
    if (m_audioIn.Active())
        return;
    m_audioIn.SetFormat(m_playFormat);
    m_transmit.SetFormatOut(m_transferFormat);
    m_transmit.SetFormatIn(m_playFormat);
    m_audioOut.SetFormat(m_playFormat);
    m_receive.SetFormatIn(m_transferFormat);
    m_receive.SetFormatOut(m_playFormat);

    // The input device is opened last, after the convertor and output its recorded data flows
    // into.
    m_transmit.SetActive(true);
    m_receive.SetActive(true);
    m_audioOut.SetActive(true);
    m_audioIn.SetActive(true);
}

void TUDPAudio::ReceiveDatagram(const std::string& Datagram)
{
    // Counted before any filtering, so traffic includes datagrams that are then dropped.
    ++m_traffic.DatagramsIn;
    m_traffic.BytesIn += Datagram.size();
    if (ShuttingDown() || !m_audioOut.Active() || !m_allowPlay || !HasRemote() || Datagram.empty())
        return;
    if (Datagram.front() != udpaudiowire::Audio)
        return;
    try {
        const char* piece = Datagram.data() + 1;
        // The payload excludes the leading kind byte.
        int remaining = static_cast<int>(Datagram.size() - 1);
        while (remaining > 0) {
            const int size = std::min(remaining, PieceSize);
            Decode(piece, size);
            piece += size;
            remaining -= size;
        }
    } catch (const std::exception& error) {
        ReportError(error.what());
    }
}

void TUDPAudio::Decode(const char* Piece, int Size)
{
    try {
        m_receive.Convert(Piece, Size);
    } catch (const EACMConversionError& error) {
        // Only the too-large error is retried; any other error reaches ReceiveDatagram, which
        // reports it and skips the remaining pieces.
        if (error.what() != TooLargeForBuffer)
            throw;
        // The part-block carried over is lost with the old buffer.
        m_receive.SetActive(false);
        m_receive.SetActive(true);
        m_receive.Convert(Piece, Size);
    }
}

void TUDPAudio::PlayAudio(TdeAudioComponent* Sender, const void* AudioData, int AudioDataSize)
{
    if (OnAudioReceived) {
        // The handler's abort flag is not read.
        bool abort = false;
        OnAudioReceived(Sender, AudioData, AudioDataSize, abort);
    }
    if (m_allowPlay)
        m_audioOut.Play(AudioData, AudioDataSize);
}

void TUDPAudio::SendAudio(const void* AudioData, int AudioDataSize)
{
    if (!m_allowTransmit || !HasRemote())
        return;
    try {
        Send(udpaudiowire::Audio,
            std::string_view(static_cast<const char*>(AudioData),
                static_cast<std::size_t>(std::max(AudioDataSize, 0))));
    } catch (const std::exception& error) {
        ReportError(std::string("ERROR: ") + error.what());
    }
}

// A failed keep-open send is reported like a failed audio send; the timer goes on.
void TUDPAudio::KeepOpen()
{
    if (!m_connected)
        return;
    try {
        Send(udpaudiowire::Connect, m_clusterID);
    } catch (const std::exception& error) {
        ReportError(std::string("ERROR: ") + error.what());
    }
}

void TUDPAudio::Send(char Kind, std::string_view Payload)
{
    // A 160-byte payload gives a 161-byte datagram; the traffic counters only grow once SendText
    // returns without throwing.
    m_outgoing.assign(1, Kind);
    m_outgoing.append(Payload);
    m_clientServer.SendText(m_outgoing);
    ++m_traffic.DatagramsOut;
    m_traffic.BytesOut += m_outgoing.size();
}

// Emptying the host makes HasRemote false, which stops both playing and sending audio.
void TUDPAudio::ClearRemote()
{
    m_remoteHost.clear();
    m_remotePort = 0;
    m_clientServer.SetRemoteHost({});
    m_clientServer.SetRemotePort(0);
}

void TUDPAudio::ReportError(const std::string& Message)
{
    if (OnError)
        OnError(Message);
}
