// Messages of every trigger the clock module handles, with any field count
// and values, raised through the buyer dialect into the clock module, between
// logins, logouts, heartbeats and dropped links, with screens that answer
// as the real ones do. Only the table load errors may leave a handler.
//
// Input: one settings byte (bit 0 internet mode, bit 1 test mode, bit 2 a
// buyer number shown, bits 3-7 that number, bit 5 the answer to a Yes/No
// box), then actions: an action byte (bits 0-4 what, bits 5-7 the sender),
// a field-count byte (0-31), and per field a length byte (255: two more
// bytes, little-endian) and its bytes.

#include "IHoofdScherm.h"
#include "IKlokDialogs.h"
#include "IKlokScherm.h"
#include "KlokDataMod.h"
#include "RegInstUnit.h"
#include "dataerrors.h"
#include "memtable.h"
#include "standin_commengine.h"
#include "zarnutil.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Act's actions 2 and 3 use this class to call Heartbeat on a check-alive client directly.
class CheckAliveClientProbe {
public:
    static void Heartbeat(TZARN_CheckAliveClient_V300& Client) { Client.Heartbeat(); }
};

namespace {

// Screen stands in for the clock screen. It keeps the clock number, the agreed price, the link
// text and three tables; every other call does nothing.
class Screen : public IKlokScherm {
public:
    int ClockNumber() const override { return m_clock; }
    void SetClockNumber(int ClockID) override
    {
        // Clock IDs outside 0..15 fall back to 0. Act's default case passes sender bits worth
        // 0..7.
        m_clock = ClockID >= 0 && ClockID <= 15 ? ClockID : 0;
    }
    std::optional<int> BuyerNumber() const override { return Buyer; }
    void ClockSelected() override { }
    void ShowBuyerData() override { }
    // The answer is the TestMode from settings bit 1, whatever is asked.
    bool UpdateTestModeDisplay(bool) override { return TestMode; }
    void ClockStart(int, int, int, bool, bool) override { }
    void ClockSettings(int, int, int, int, int, int) override { }
    void PriceChange(int, int, int) override { }
    void BuyerAgreement(int, int, int BuyingPrice) override { m_agreed = BuyingPrice; }
    int AgreedPrice() const override { return m_agreed; }
    void SetAgreedPrice(int Value) override { m_agreed = Value; }
    void SetActualOffer(int, const QString&, const QString&, int) override { }
    // Both tables are closed, so later handlers meet inactive tables.
    void AuctionFinished(int) override
    {
        m_currentLot.Close();
        m_nextLots.Close();
    }
    bool ClockRunning() const override { return false; }
    // Any quality report sets "OK"; the text starts as "Not Ok".
    void ShowLinkQuality(int, int) override { m_mezo = QStringLiteral("OK"); }
    void ShowLinkLost() override { }
    QString MezoText() const override { return m_mezo; }
    void SetMezoText(const QString& Text) override { m_mezo = Text; }
    void SetMezoColor(std::uint32_t) override { }
    TMemTable& dscurrentlot() override { return m_currentLot; }
    TMemTable& dsNextlots() override { return m_nextLots; }
    TMemTable& DsTransacties() override { return m_transactions; }
    void ApplyCurrentLotBinding() override
    {
        // As the screen does: field N of the first row for each Tag N.
        if (m_currentLot.RecordCount() > 0)
            for (int field = 0; field < m_currentLot.FieldCount() && field < 7; ++field)
                m_currentLot.RowDisplayText(0, field);
    }

    std::optional<int> Buyer;
    bool TestMode = false;

private:
    int m_clock = 0;
    int m_agreed = 0;
    QString m_mezo = QStringLiteral("Not Ok");
    TMemTable m_currentLot;
    TMemTable m_nextLots;
    TMemTable m_transactions;
};

class MainWindow : public IHoofdScherm {
public:
    // A lost connection closes the clock module's link, as the main window does, so a dropped link
    // reaches CloseMezoLink.
    explicit MainWindow(TdmKlok& Klok)
        : m_klok(Klok)
    {
    }
    void LostConnection(bool) override { m_klok.CloseMezoLink(); }
    void StartTmrStart() override { }
    void HideConnectDialog() override { }
    void CloseMainWindow() override { }

private:
    TdmKlok& m_klok;
};

class Dialogs : public IKlokDialogs {
public:
    void ShowInformation(const QString&) override { }
    void ShowWarning(const QString&) override { }
    void ShowMessage(const QString&) override { }
    // Yes/No boxes get the answer from settings bit 5.
    bool ConfirmYesNo(const QString&) override { return Yes; }
    void OpenUrl(const QString&) override { }

    bool Yes = false;
};

struct Process {
    // Built once on the first TheProcess call. The environment is set before the application and
    // the clock module are made.
    Process()
    {
        static int argc = 1;
        static char name[] = "fuzz_klokdatamod";
        static char* argv[] = { name, nullptr };
        qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
        qputenv("ZARN_WAVE_OUT", "zarn_absent");
        qputenv("ZARN_WAVE_IN", "zarn_absent");
        // Qt log output is swallowed.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        App = std::make_unique<QCoreApplication>(argc, argv);
        // User-scope INI settings go to the temporary directory.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Store.path());
        // The TRegInst constructor loads its values first, and these setters then override them
        // for every run.
        Settings = std::make_unique<TRegInst>();
        Settings->SetTidelID("buyer7");
        Settings->SetMezoClusterID("MEZO");
        Settings->SetMezoAdres("127.0.0.2");
        // Port 0 lets the system pick a free port; KeepAudioLocal rewrites ports to it.
        AudioSink.bind(QHostAddress::LocalHost, 0);
    }

    std::unique_ptr<QCoreApplication> App;
    QTemporaryDir Store;
    std::unique_ptr<TRegInst> Settings;
    // Where the audio stream's datagrams go: the fuzzer sends nothing elsewhere.
    QUdpSocket AudioSink;
};

Process& TheProcess()
{
    // A function-local static shared by every input. Per-input state such as SetUseInternet must
    // therefore be set again each run.
    static Process process;
    return process;
}

// There are 19 triggers. Action values 0..18 raise a trigger, 19..24 pick Act's cases 0..5, and
// 25..31 go to its default case.
const char* const Triggers[] = { "LA", "flo", "VLR", "LgU", "LgM", "LE", "BL", "AG", "AL", "KT",
    "dm", "KS", "PC", "KB", "AO", "LV", "rta", "cst", "agi" };
constexpr int TriggerCount = sizeof(Triggers) / sizeof(Triggers[0]);
// Indexed by action >> 5 (0..7). The empty and wrong-case names test sender checks.
const char* const Senders[] = { "MEZO", "KLOK5", "", "buyer7", "C7", "BUYER7", "mezo", "?" };

class Input {
public:
    Input(const std::uint8_t* Data, std::size_t Size)
        : m_data(Data)
        , m_size(Size)
    {
    }
    bool AtEnd() const { return m_at >= m_size; }
    // Reading past the end gives 0, so truncated input still yields whole actions.
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string Bytes(std::size_t Length)
    {
        // The length is clamped to what remains.
        Length = std::min(Length, m_size - std::min(m_at, m_size));
        std::string text(reinterpret_cast<const char*>(m_data + m_at), Length);
        m_at += Length;
        return text;
    }
    std::vector<std::string> Fields()
    {
        // The count byte keeps its low five bits, giving 0..31 fields.
        std::vector<std::string> fields(Byte() & 31);
        for (std::string& field : fields) {
            std::size_t length = Byte();
            // Length 255 escapes to two bytes; 255, 0x10, 0x01 gives 0x0110 = 272.
            if (length == 255) {
                const std::size_t low = Byte();
                length = low | (std::size_t { Byte() } << 8);
            }
            field = Bytes(length);
        }
        return fields;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The audio gateway's addresses become loopback and its valid ports the
// sink's: the stream may bind and send, but only to this process.
void KeepAudioLocal(std::vector<std::string>& Fields, int SinkPort)
{
    // Fields 2 and 4 are addresses and become loopback only when non-empty. Fields 3 and 5 are
    // ports, replaced only when they parse as 1..65535, so "0" or "x" stay as sent.
    for (std::size_t i : { 2u, 4u })
        if (i < Fields.size() && !Fields[i].empty())
            Fields[i] = "127.0.0.1";
    for (std::size_t i : { 3u, 5u }) {
        std::int32_t port = 0;
        if (i < Fields.size() && ParseDecimal(Fields[i], port) && port >= 1 && port <= 65535)
            Fields[i] = std::to_string(SinkPort);
    }
}

void Raise(TdmKlok& Klok, const std::string& Sender, const std::string& Trigger,
    const std::vector<std::string>& Fields)
{
    // Each text becomes the string alternative of a TVariant.
    TVariantArray data(Fields.begin(), Fields.end());
    try {
        // Every message arrives on connection 4 from a fixed address and port. Any exception other
        // than these two escapes and ends the run.
        Klok.VOLM3.DispatchMessage(4, Sender, "127.0.0.9", 8003, Trigger, data);
    } catch (const EReadError&) {
    } catch (const EDatabaseError&) {
    }
}

void Act(TdmKlok& Klok, Screen& Scherm, Input& In, int SinkPort)
{
    const std::uint8_t action = In.Byte();
    const std::string sender = Senders[action >> 5];
    std::vector<std::string> fields = In.Fields();
    const int what = action & 31;
    if (what < TriggerCount) {
        // Only "agi" fields are rewritten before dispatch.
        if (std::string(Triggers[what]) == "agi")
            KeepAudioLocal(fields, SinkPort);
        Raise(Klok, sender, Triggers[what], fields);
        return;
    }
    switch (what - TriggerCount) {
    case 0:
        Klok.OpenMezoLink("MEZO", "127.0.0.2");
        break;
    case 1:
        Klok.CloseMezoLink();
        break;
    case 2:
        CheckAliveClientProbe::Heartbeat(Klok.ZARN_CheckAliveMezo);
        break;
    case 3:
        Klok.ZARN_CheckAliveGateway.SetActive(true);
        CheckAliveClientProbe::Heartbeat(Klok.ZARN_CheckAliveGateway);
        break;
    case 4:
        if (TStandInCommEngine* comm = TStandInCommEngine::Latest())
            comm->RaiseDisconnected(4, 1, sender, "127.0.0.2", 8003);
        break;
    case 5:
        try {
            // With no fields, an empty text is passed. The invalid_argument this may throw is
            // tolerated.
            const std::string data = fields.empty() ? std::string() : fields[0];
            Klok.mc2MezoMEZO2PXLO(
                QString::fromLatin1(data.data(), static_cast<qsizetype>(data.size())));
        } catch (const std::invalid_argument&) {
        }
        break;
    default:
        // Action values 25..31 set the clock number from the sender bits.
        Scherm.SetClockNumber(action >> 5);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    Process& process = TheProcess();
    Input in(Data, Size);
    // Empty input gives settings 0.
    const std::uint8_t settings = in.Byte();
    process.Settings->SetUseInternet(settings & 1);

    // A fresh clock module for each input, built on the shared TRegInst.
    TdmKlok klok(*process.Settings, {});
    Screen scherm;
    scherm.TestMode = settings & 2;
    // Bits 3-7 give buyer 0..31. Bit 5 also sets the Yes answer below.
    if (settings & 4)
        scherm.Buyer = settings >> 3;
    MainWindow hoofd(klok);
    Dialogs dialogs;
    dialogs.Yes = settings & 32;
    // The screens are attached before OpenMezoLink so the first messages can reach them.
    klok.SetKlokScherm(&scherm);
    klok.SetHoofdScherm(&hoofd);
    klok.SetDialogs(&dialogs);

    klok.OpenMezoLink("MEZO", "127.0.0.2");
    while (!in.AtEnd())
        Act(klok, scherm, in, process.AudioSink.localPort());
    klok.CloseMezoLink();
    // After CloseMezoLink the clock must not be started, its routes must be empty and the Mezo
    // check-alive must be inactive.
    if (klok.Started() || klok.VOLM3.Routes().Count() != 0 || klok.ZARN_CheckAliveMezo.Active())
        __builtin_trap();

    // Drains the sink so datagrams do not pile up across inputs.
    while (process.AudioSink.hasPendingDatagrams())
        process.AudioSink.receiveDatagram();
    return 0;
}
