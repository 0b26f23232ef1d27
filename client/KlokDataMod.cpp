#include "KlokDataMod.h"

#include "IHoofdScherm.h"
#include "IKlokDialogs.h"
#include "IKlokScherm.h"
#include "RegInstUnit.h"
#include "VOLM3LocalAddress.h"
#include "fileversion.h"
#include "memtable.h"
#include "unVOLM3FileLog.h"
#include "zarnutil.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>

namespace {

// Texts cross between the wire and the screens byte for byte.
std::string Wire(const QString& Text)
{
    // Characters outside Latin-1 cannot survive this conversion; Text below is its byte-for-byte
    // inverse for data coming off the wire.
    return Text.toLatin1().toStdString();
}

QString Text(const std::string& Bytes)
{
    return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

// Valid indexes into m_clocks; every per-clock accessor and handler that touches m_clocks checks
// this first, because ClockAt does not.
bool IsClock(int Clock)
{
    return Clock >= 0 && Clock < TdmKlok::ClockCount;
}

// Clock 0 is a valid clock index but never carries buyer data or a credit limit.
bool IsBuyerClock(int Clock)
{
    return Clock >= 1 && Clock < TdmKlok::ClockCount;
}

// Anything outside the TCP/UDP port range is turned into 0, which callers treat as "no port".
int PortOrZero(int Port)
{
    return Port >= 1 && Port <= 65535 ? Port : 0;
}

struct TRefusal {
    int Code;
    const char* Status;
    const char* Message;
};

// Looked up by the low byte of the login result; codes missing here, such as 5 or 6, refuse the
// login without any text or box.
constexpr TRefusal Refusals[] = {
    { 1, "NCI", "You have an incorrect clusterid. Please change your clusterid and try again" },
    { 2, "NPW", "Your password is not correct. Please try again" },
    { 3, "BLOCK", "Your clusterid is blocked." },
    { 4, "FAIL", "Logging into MEZO failed." },
    { 7, "ALI", "The specified clusterid is already logged in another computer." },
};

const char* const AutomaticUpdateText
    = "There is a new version of the parlux software. This version "
      "will be downloaded automaticly. Press ENTER to continue.";
const char* const OptionalUpdateText = "There is a new version of the parlux software. Do you want "
                                       "to \ndownload the new version?";

// Stand-ins while no screen or box seam is attached: they show nothing and
// answer No.
class TDetachedKlokScherm : public IKlokScherm {
public:
    int ClockNumber() const override { return 0; }
    void SetClockNumber(int) override { }
    std::optional<int> BuyerNumber() const override { return std::nullopt; }
    void ClockSelected() override { }
    void ShowBuyerData() override { }
    bool UpdateTestModeDisplay(bool) override { return false; }
    void ClockStart(int, int, int, bool, bool) override { }
    void ClockSettings(int, int, int, int, int, int) override { }
    void PriceChange(int, int, int) override { }
    void BuyerAgreement(int, int, int) override { }
    int AgreedPrice() const override { return 0; }
    void SetAgreedPrice(int) override { }
    void SetActualOffer(int, const QString&, const QString&, int) override { }
    void AuctionFinished(int) override { }
    bool ClockRunning() const override { return false; }
    void ShowLinkQuality(int, int) override { }
    void ShowLinkLost() override { }
    QString MezoText() const override { return {}; }
    void SetMezoText(const QString&) override { }
    void SetMezoColor(std::uint32_t) override { }
    // The tables are real, so a load through the detached screen still parses the data and then
    // drops it.
    TMemTable& dscurrentlot() override { return m_currentLot; }
    TMemTable& dsNextlots() override { return m_nextLots; }
    TMemTable& DsTransacties() override { return m_transactions; }
    void ApplyCurrentLotBinding() override { }

private:
    TMemTable m_currentLot;
    TMemTable m_nextLots;
    TMemTable m_transactions;
};

class TDetachedHoofdScherm : public IHoofdScherm {
public:
    void LostConnection(bool) override { }
    void StartTmrStart() override { }
    void HideConnectDialog() override { }
    void CloseMainWindow() override { }
};

class TDetachedDialogs : public IKlokDialogs {
public:
    void ShowInformation(const QString&) override { }
    void ShowWarning(const QString&) override { }
    void ShowMessage(const QString&) override { }
    bool ConfirmYesNo(const QString&) override { return false; }
    void OpenUrl(const QString&) override { }
};

// The buyer number in a transaction's "Buyer" value, when it holds one.
std::optional<std::int64_t> BuyerOf(const TFieldValue& Value)
{
    // A numeric value is taken as it is; a text value counts only when it parses completely as a
    // 32-bit decimal.
    if (const auto* number = std::get_if<std::int64_t>(&Value))
        return *number;
    if (const auto* text = std::get_if<std::string>(&Value)) {
        std::int32_t number = 0;
        if (ParseDecimal(*text, number))
            return number;
    }
    return std::nullopt;
}

// False when either side is missing, so a row with no readable buyer is never treated as the
// user's own.
bool IsOwnRow(const TFieldValue& Buyer, std::optional<int> BuyerNumber)
{
    const std::optional<std::int64_t> buyer = BuyerOf(Buyer);
    return buyer && BuyerNumber && *buyer == *BuyerNumber;
}

bool IsBuyerField(const std::string& Name)
{
    // Unlike the FindField lookup on first load, this match ignores case, so "BUYER" or "buyer"
    // also mark the owning field.
    return QString::fromLatin1(Name.data(), static_cast<qsizetype>(Name.size()))
               .compare(QLatin1String("Buyer"), Qt::CaseInsensitive)
        == 0;
}

// The first five items of a "|"-separated text as decimal integers; 1 for
// one that is missing, empty or not a number.
std::array<int, 5> SettingsItems(const std::string& Content)
{
    std::array<int, 5> values {};
    std::string rest = Content;
    std::string item;
    for (int& value : values) {
        // Getitem consumes one item from rest on each pass, so the loop reads the items from left
        // to right.
        Getitem(rest, "|", item);
        std::int32_t number = 0;
        value = ParseDecimal(item, number) ? number : 1;
    }
    return values;
}

} // namespace

TdmKlok::TdmKlok(TRegInst& Settings, const QStringList& Arguments, TCommEngineLoading Loading)
    : VOLM3(Loading)
    , m_settings(Settings)
    , m_mezoID(Wire(Settings.MezoClusterID()))
    , m_useInternet(Settings.UseInternet())
{
    // The module's check-alive clients start inactive with all quality times at 0; the Mezo one is
    // switched on only after a successful login, and the times come later from VOLM3ClockSettings.
    VOLM3.SetMessageDelimiter(';');
    VOLM3.SetApplicationVersion(ApplicationVersionOf(ProgramFileVersion()));
    for (TZARN_CheckAliveClient_V300* client : { &ZARN_CheckAliveMezo, &ZARN_CheckAliveGateway }) {
        client->SetActive(false);
        client->SetCheckAliveInterval(10);
        client->SetGoodQualityTime(0);
        client->SetAverageQualityTime(0);
        client->SetBadQualityTime(0);
        client->SetMaximumMissed(3);
    }
    // Closing the link from this timer rather than directly moves CloseMezoLink out of the
    // caller's stack; the timer stops itself first so it closes only once.
    tmrDisconnectFromMEzo.setInterval(10);
    QObject::connect(&tmrDisconnectFromMEzo, &QTimer::timeout, [this] {
        tmrDisconnectFromMEzo.stop();
        CloseMezoLink();
    });
    // The callbacks must be bound before any engine traffic arrives, or the events would reach no
    // handler.
    BindDialect();
    BindCheckAlive();
    CreateFileLog(Arguments);
    SetUpAudio();
}

TdmKlok::~TdmKlok()
{
    if (UDPAudio.Connected())
        UDPAudio.Disconnect();
}

IKlokScherm& TdmKlok::KlokScherm()
{
    static TDetachedKlokScherm detached;
    return m_klokScherm ? *m_klokScherm : detached;
}

IHoofdScherm& TdmKlok::HoofdScherm()
{
    static TDetachedHoofdScherm detached;
    return m_hoofdScherm ? *m_hoofdScherm : detached;
}

IKlokDialogs& TdmKlok::Dialogs()
{
    static TDetachedDialogs detached;
    return m_dialogs ? *m_dialogs : detached;
}

int TdmKlok::ApplicationVersionOf(const QString& FileVersion)
{
    const std::string last = Wire(FileVersion.mid(FileVersion.lastIndexOf(u'.') + 1));
    std::int32_t number = 0;
    if (!ParseDecimal(last, number))
        number = 0;
    const std::int64_t version = std::int64_t { FirstVersion } + number;
    return static_cast<int>(std::min<std::int64_t>(version, std::numeric_limits<int>::max()));
}

void TdmKlok::BindDialect()
{
    VOLM3.OnLoginResponseParluxTDL = [this](auto&&... a) { VOLM3LoginResponseParluxTDL(a...); };
    VOLM3.OnDisconnected = [this](auto&&... a) { VOLM3Disconnected(a...); };
    VOLM3.OnForcedLogout = [this](auto&&... a) { VOLM3ForcedLogout(a...); };
    VOLM3.OnMezoLoginRequestTDL = [this](auto&&... a) { VOLM3MezoLoginRequestTDL(a...); };
    VOLM3.OnClockInfoUnicastTDL = [this](auto&&... a) { VOLM3ClockInfoUnicastTDL(a...); };
    VOLM3.OnClockInfoMulticastTDL = [this](auto&&... a) { VOLM3ClockInfoUnicastTDL(a...); };
    VOLM3.OnClockBuyerDataTDL = [this](auto&&... a) { VOLM3ClockBuyerDataTDL(a...); };
    VOLM3.OnCreditLimitTDL = [this](auto&&... a) { VOLM3CreditLimitTDL(a...); };
    VOLM3.OnCurrentLotTDL = [this](auto&&... a) { VOLM3CurrentLotTDL(a...); };
    VOLM3.OnNextLotTDL = [this](auto&&... a) { VOLM3NextLotTDL(a...); };
    VOLM3.OnTransactionTDL = [this](auto&&... a) { VOLM3TransactionTDL(a...); };
    VOLM3.OnDataMessage = [this](auto&&... a) { VOLM3DataMessage(a...); };
    VOLM3.OnClockStartTDL = [this](auto&&... a) { VOLM3ClockStartTDL(a...); };
    VOLM3.OnPriceChangeTDL = [this](auto&&... a) { VOLM3PriceChangeTDL(a...); };
    VOLM3.OnBuyerAgreementTDL = [this](auto&&... a) { VOLM3BuyerAgreementTDL(a...); };
    VOLM3.OnActualOfferTDL = [this](auto&&... a) { VOLM3ActualOfferTDL(a...); };
    VOLM3.OnAuctionClosedTDL = [this](auto&&... a) { VOLM3AuctionClosedTDL(a...); };
    VOLM3.OnRoundTripAnswer = [this](auto&&... a) { VOLM3RoundTripAnswer(a...); };
    VOLM3.OnClockSettings = [this](auto&&... a) { VOLM3ClockSettings(a...); };
    VOLM3.OnAudioGatewayInformation = [this](auto&&... a) { VOLM3AudioGatewayInformation(a...); };
}

void TdmKlok::BindCheckAlive()
{
    ZARN_CheckAliveMezo.OnSendCheckAlive
        = [this](auto&&... a) { ZARN_CheckAliveMezoSendCheckAlive(a...); };
    ZARN_CheckAliveMezo.OnNewAverageTime
        = [this](auto&&... a) { ZARN_CheckAliveMezoNewAverageTime(a...); };
    ZARN_CheckAliveMezo.OnRequestMissed
        = [this](auto&&... a) { ZARN_CheckAliveMezoRequestMissed(a...); };
    ZARN_CheckAliveGateway.OnSendCheckAlive
        = [this](auto&&... a) { ZARN_CheckAliveGatewaySendCheckAlive(a...); };
    ZARN_CheckAliveGateway.OnNewAverageTime
        = [this](auto&&... a) { ZARN_CheckAliveGatewayNewAverageTime(a...); };
    ZARN_CheckAliveGateway.OnRequestMissedMaximum
        = [this](auto&&... a) { ZARN_CheckAliveGatewayRequestMissedMaximum(a...); };
    const auto reportFailure = [this](auto*, const std::string& Message) { Report(Message); };
    ZARN_CheckAliveMezo.OnError = reportFailure;
    ZARN_CheckAliveGateway.OnError = reportFailure;
}

void TdmKlok::CreateFileLog(const QStringList& Arguments)
{
    // Any argument equal to VOLM3LOG, in any letter case, turns the file log on; without one the
    // engine gets no logging form.
    const bool wanted = std::any_of(Arguments.begin(), Arguments.end(),
        [](const QString& Argument) { return Argument.toUpper() == QLatin1String("VOLM3LOG"); });
    if (!wanted)
        return;
    m_fileLog = std::make_shared<TVOLM3FileLog>();
    m_fileLog->SetDirectory(DefaultLogDirectory());
    m_fileLog->SetFileName(OwnID());
    VOLM3.SetLoggingForm(m_fileLog);
    m_fileLog->SetActive(true);
}

void TdmKlok::SetUpAudio()
{
    // The client only listens: transmitting stays off until VOLM3BuyerAgreementTDL finds this
    // client's cluster as the buyer.
    UDPAudio.SetAllowPlay(true);
    UDPAudio.SetAllowTransmit(false);
    UDPAudio.SetDefaultPort(0);
    UDPAudio.SetMaximumBuffers(4);
    UDPAudio.SetClusterID({});
}

std::string TdmKlok::OwnID() const
{
    return Wire(m_settings.TidelID());
}

void TdmKlok::Report(const std::string& Message)
{
    // Goes both to the engine's log as an error and to stderr, so a failure is seen even without a
    // file log.
    VOLM3.WriteLog(-1, -1, LogError, {}, "ERROR", 0, Message);
    std::fprintf(stderr, "%s\n", Message.c_str());
}

// ---- state ----

QString TdmKlok::AuctionName(int Clock) const
{
    return IsClock(Clock) ? m_clocks[static_cast<std::size_t>(Clock)].AuctionName : QString();
}

const std::string& TdmKlok::ClockClusterID(int Clock) const
{
    static const std::string none;
    return IsClock(Clock) ? m_clocks[static_cast<std::size_t>(Clock)].ClockClusterID : none;
}

const TdmKlok::TBuyerData& TdmKlok::BuyerData(int Clock) const
{
    static const TBuyerData none;
    return IsClock(Clock) ? m_clocks[static_cast<std::size_t>(Clock)].BuyerData : none;
}

const TdmKlok::TActualOffer& TdmKlok::ActualOffer(int Clock) const
{
    static const TActualOffer none;
    return IsClock(Clock) ? m_clocks[static_cast<std::size_t>(Clock)].ActualOffer : none;
}

void TdmKlok::SetActualOffer(int Clock, const TActualOffer& Offer)
{
    if (IsClock(Clock))
        m_clocks[static_cast<std::size_t>(Clock)].ActualOffer = Offer;
}

// Has no range check: callers must have passed IsClock or IsBuyerClock.
TdmKlok::TClock& TdmKlok::ClockAt(int Clock)
{
    return m_clocks[static_cast<std::size_t>(Clock)];
}

// ---- start-up and login ----

void TdmKlok::OpenMezoLink(const QString& MezoClusterID, const QString& MezoAddress)
{
    // The engine is started with the own cluster ID before the Mezo server is registered, so that
    // the server is known to a running engine.
    VOLM3.Start(OwnID());
    VOLM3.RegisterMezo(Wire(MezoClusterID), Wire(MezoAddress));
    // m_run marks an open link. A new token is made only when none exists, so a second open keeps
    // queued logins of the same run valid.
    if (!m_run)
        m_run = std::make_shared<int>(0);
    m_mezoID = Wire(MezoClusterID);
    // The mode is fixed here for the whole run, so CloseMezoLink tears down exactly what this run
    // joined, even if the setting changes meanwhile.
    m_useInternet = m_settings.UseInternet();
}

void TdmKlok::CloseMezoLink()
{
    if (!Started())
        return;
    ZARN_CheckAliveMezo.SetActive(false);
    VOLM3.SendLogout(m_mezoID, OwnID());
    VOLM3.UnregisterMezo(m_mezoID);
    // Internet runs registered gateways and local runs joined multicast groups, as
    // VOLM3ClockInfoUnicastTDL decided; each is undone the same way.
    if (m_useInternet) {
        for (const std::string& gateway : m_runGateways)
            VOLM3.UnregisterGateway(gateway);
    } else {
        VOLM3.LeaveAllMulticast(m_mezoID);
        for (const std::string& cluster : m_runClusters)
            VOLM3.LeaveAllMulticast(cluster);
    }
    VOLM3.Stop();
    m_runGateways.clear();
    m_runClusters.clear();
    // Dropping the token expires every weak copy held by login requests still queued, so none of
    // them is sent after the link closes.
    m_run.reset();
    m_loginRefused = false;
}

void TdmKlok::SendLoginRequest(const QString& Password)
{
    // Cleared even when the link is closed, so a stale answered state never survives a new
    // attempt.
    m_loginAnswered = false;
    if (!Started())
        return;
    // Everything the pool thread and the queued call need is copied here on the user-interface
    // thread, so neither reads a member later.
    std::weak_ptr<int> run = m_run;
    const std::string receiver = m_mezoID;
    const std::string clusterID = OwnID();
    const std::string password = Wire(Password);
    const bool useInternet = m_useInternet;
    QThreadPool::globalInstance()->start([=, this] {
        // Looking up the local address runs off the user-interface thread; the send itself is
        // queued back to the application object's thread.
        const std::string address = LocalIPv4Address();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=, this] {
                // The run is owned by this module: while it lives, so does the module.
                if (run.expired())
                    return;
                VOLM3.SendLoginRequest(receiver, clusterID, password, useInternet, address);
            },
            Qt::QueuedConnection);
    });
}

void TdmKlok::VOLM3LoginResponseParluxTDL(const std::string&, const std::string&, int LoginResult,
    const std::string& MulticastMask, int, const std::string& AdminMulticastGroup,
    int CurrentVersion, int WorkVersion, const std::string&, const std::string&,
    const std::string& UrlNewVersion, const std::string&, const std::string&)
{
    if (!Started())
        return;
    m_loginAnswered = true;
    // An update that is forced or accepted closes the main window, so the login result is not
    // processed any further.
    if (UpdateRequired(CurrentVersion, WorkVersion, UrlNewVersion))
        return;
    // Only the low byte is the result code: a LoginResult of 0x0102 gives 2 and the "NPW" refusal.
    const int result = LoginResult & 0xFF;
    if (result != 0) {
        ZARN_CheckAliveMezo.SetActive(false);
        HoofdScherm().HideConnectDialog();
        // Set before the refusal is shown, so that the disconnect the server sends next is handled
        // silently in VOLM3Disconnected.
        m_loginRefused = true;
        Refuse(result);
        HoofdScherm().StartTmrStart();
        return;
    }
    m_loginRefused = false;
    KlokScherm().ShowLinkQuality(1, 1);
    ZARN_CheckAliveMezo.SetActive(true);
    m_multicastMask = MulticastMask;
    if (!m_useInternet)
        VOLM3.JoinMulticast(m_mezoID, TVOLM3DEFBuyer::MulticastGeneral, AdminMulticastGroup);
    UDPAudio.SetClusterID(VOLM3.MasterNetworkID());
    // A failing audio start is only reported; the login stays in force without audio.
    try {
        UDPAudio.StartAudio();
    } catch (const std::exception& e) {
        Report(std::string("Audio not started: ") + e.what());
    }
}

// Returns true when the program is about to close for an update. Example with version 105:
// WorkVersion 110 forces the update after a plain message; WorkVersion 100 and CurrentVersion 110
// ask first, and No continues normally; CurrentVersion 105 or lower continues without asking.
bool TdmKlok::UpdateRequired(int CurrentVersion, int WorkVersion, const std::string& Url)
{
    const int version = VOLM3.ApplicationVersion();
    if (version < WorkVersion)
        Dialogs().ShowMessage(QString::fromLatin1(AutomaticUpdateText));
    else if (version >= CurrentVersion
        || !Dialogs().ConfirmYesNo(QString::fromLatin1(OptionalUpdateText)))
        return false;
    OpenNewVersion(Url);
    HoofdScherm().CloseMainWindow();
    return true;
}

void TdmKlok::OpenNewVersion(const std::string& Url)
{
    // Strict parsing, a non-empty host and an http or https scheme are all required before the
    // desktop is asked to open the address.
    const QUrl url(Text(Url), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        Dialogs().OpenUrl(url.toString());
    else
        Report("Update address not opened (not http or https): " + Url);
}

void TdmKlok::Refuse(int Result)
{
    for (const TRefusal& refusal : Refusals) {
        if (refusal.Code != Result)
            continue;
        KlokScherm().SetMezoText(QString::fromLatin1(refusal.Status));
        Dialogs().ShowMessage(QString::fromLatin1(refusal.Message));
    }
}

// Silent only for a disconnect from the Mezo server right after a refused login; the flag is
// consumed so later losses are reported. Disconnects from other networks always report.
void TdmKlok::VOLM3Disconnected(int, int, const std::string& NetworkID, const std::string&, int)
{
    if (!Started())
        return;
    bool silent = false;
    if (NetworkID == m_mezoID) {
        silent = m_loginRefused;
        m_loginRefused = false;
    }
    HoofdScherm().LostConnection(silent);
}

void TdmKlok::VOLM3ForcedLogout(const std::string&, const std::string&, const std::string&, int)
{
    if (Started())
        HoofdScherm().LostConnection(false);
}

void TdmKlok::VOLM3MezoLoginRequestTDL(
    const std::string&, const std::string&, const std::string&, const std::string&)
{
}

void TdmKlok::mc2MezoMEZO2PXLO(const QString& Data)
{
    // The result code sits in the third and fourth characters of Data. Text that is not decimal
    // throws, while any code other than 1 or 2 shows nothing.
    const QString digits = Data.mid(2, 2);
    std::int32_t code = 0;
    if (!ParseDecimal(Wire(digits), code))
        throw std::invalid_argument("'" + Wire(digits) + "' is not a valid integer value");
    if (code == 1)
        Dialogs().ShowWarning(QStringLiteral("Please login again (your cluster id is wrong)"));
    else if (code == 2)
        Dialogs().ShowWarning(
            QStringLiteral("You are being disconnected by the auction, try again later..."));
}

// ---- clock and lot events ----

void TdmKlok::VOLM3ClockInfoUnicastTDL(const std::string&, const std::string&, int ClockID,
    const std::string& AuctionName, const std::string&, bool, const std::string& IPAddressClock,
    const std::string& GenginePrivateIP, bool, const std::string& ClusterID)
{
    // Bound to both the unicast and the multicast clock info, so repeated info for the same clock
    // re-registers and re-joins it.
    if (!IsClock(ClockID))
        return;
    ClockAt(ClockID).AuctionName = Text(AuctionName);
    ClockAt(ClockID).ClockClusterID = ClusterID;
    // In a local run the client talks to the clock directly and joins its multicast group; the
    // cluster is remembered so CloseMezoLink can leave it.
    if (!m_useInternet) {
        VOLM3.RegisterClock(ClusterID, IPAddressClock);
        VOLM3.JoinMulticast(
            ClusterID, TVOLM3DEFBuyer::MulticastGeneral, m_multicastMask + std::to_string(ClockID));
        m_runClusters.insert(ClusterID);
        VOLM3.SendClockSwitch(m_mezoID, OwnID(), ClockID, false);
    } else if (!GenginePrivateIP.empty()) {
        VOLM3.RegisterGateway(ClusterID, GenginePrivateIP);
        m_runGateways.insert(ClusterID);
        VOLM3.SendGatewayLogin(ClusterID, OwnID());
        return;
    } else {
        VOLM3.SendClockSwitch(m_mezoID, OwnID(), ClockID, true);
    }
    KlokScherm().SetClockNumber(ClockID);
    KlokScherm().ClockSelected();
}

void TdmKlok::VOLM3ClockBuyerDataTDL(const std::string&, const std::string&,
    const std::string& ClusterID, int ClockID, int BuyerID, bool Allowed)
{
    // Buyer data meant for another cluster ID or for clock 0 is ignored.
    if (ClusterID != OwnID() || !IsBuyerClock(ClockID))
        return;
    TBuyerData& data = ClockAt(ClockID).BuyerData;
    data.BuyerID = BuyerID;
    data.Locked = !Allowed;
    KlokScherm().ShowBuyerData();
}

void TdmKlok::VOLM3CreditLimitTDL(
    const std::string&, const std::string&, int ClockID, int BuyerID, bool Locked, int Limit)
{
    // Applies only to the buyer already stored for this clock by VOLM3ClockBuyerDataTDL.
    if (!IsBuyerClock(ClockID) || ClockAt(ClockID).BuyerData.BuyerID != BuyerID)
        return;
    TBuyerData& data = ClockAt(ClockID).BuyerData;
    data.Locked = Locked;
    data.Limit = Limit;
    KlokScherm().ShowBuyerData();
}

void TdmKlok::VOLM3CurrentLotTDL(
    const std::string&, const std::string&, int, const std::string& CurrentData)
{
    // The box appears only when the screen reports that the test-mode display took this update.
    if (KlokScherm().UpdateTestModeDisplay(false))
        Dialogs().ShowInformation(QStringLiteral("AG Bericht ontvangen "));
    // The binding is applied after loading, so the panels show the first row of the new data.
    KlokScherm().dscurrentlot().LoadFromBase64(CurrentData);
    KlokScherm().ApplyCurrentLotBinding();
}

void TdmKlok::VOLM3NextLotTDL(
    const std::string&, const std::string&, int, const std::string& NextLot)
{
    KlokScherm().dsNextlots().LoadFromBase64(NextLot);
}

void TdmKlok::VOLM3TransactionTDL(
    const std::string&, const std::string&, int, const std::string& Transaction)
{
    TMemTable& table = KlokScherm().DsTransacties();
    const std::optional<int> buyer = KlokScherm().BuyerNumber();
    // First transaction of the run: the received table becomes the screen table, and its first row
    // is deleted unless it carries the user's own buyer number.
    if (!table.Active()) {
        table.LoadFromBase64(Transaction);
        if (table.RecordCount() == 0)
            return;
        const int field = table.FindField("Buyer");
        if (field < 0 || !IsOwnRow(table.RowValue(0, field), buyer)) {
            table.First();
            table.Delete();
        }
        return;
    }
    TMemTable received;
    received.LoadFromBase64(Transaction);
    // Each received row is merged separately; MergeTransaction keeps only rows of the user's own
    // buyer.
    table.First();
    for (int row = 0; row < received.RecordCount(); ++row)
        MergeTransaction(received, row, table, buyer);
}

void TdmKlok::MergeTransaction(
    const TMemTable& Received, int Row, TMemTable& Table, std::optional<int> Buyer)
{
    // A new row is opened before the fields are copied. Fields the screen table lacks are skipped,
    // and the last Buyer-named field decides ownership.
    Table.Insert();
    bool own = false;
    try {
        for (int field = 0; field < Received.FieldCount(); ++field) {
            const std::string& name = Received.Fields()[static_cast<std::size_t>(field)].Name;
            const TFieldValue value = Received.RowValue(Row, field);
            if (Table.FindField(name) >= 0)
                Table.SetValue(name, value);
            if (IsBuyerField(name))
                own = IsOwnRow(value, Buyer);
        }
    } catch (...) {
        // A failing copy leaves no half-filled row behind; the error still reaches the caller.
        Table.Cancel();
        throw;
    }
    if (!own) {
        Table.Cancel();
        return;
    }
    Table.Post();
    // Back to the first row, so the next insert is placed the same way as this one.
    Table.First();
}

void TdmKlok::VOLM3DataMessage(const std::string&, const std::string&, int KlokID,
    const std::string& MessageType, int, bool, bool, const std::string& Content)
{
    if (MessageType != "KI")
        return;
    // Example: content "20|30|10|10|0" gives up speed 20, down speed 30, 10 set-back steps,
    // currency code 10 and price 0.
    const auto [upSpeed, downSpeed, setBackSteps, currencyCode, price] = SettingsItems(Content);
    KlokScherm().ClockSettings(KlokID, upSpeed, downSpeed, setBackSteps, currencyCode, price);
}

void TdmKlok::VOLM3ClockStartTDL(const std::string&, const std::string&, int ClockID,
    int CurrencyCode, int StartingPrice, bool SetBack)
{
    // The agreed price of the previous lot is cleared before the clock starts running.
    KlokScherm().SetAgreedPrice(0);
    KlokScherm().ClockStart(ClockID, CurrencyCode, StartingPrice, SetBack, true);
    // No audio may be sent while the clock runs; only a buyer agreement for this client allows it
    // again.
    UDPAudio.SetAllowTransmit(false);
}

void TdmKlok::VOLM3PriceChangeTDL(
    const std::string&, const std::string&, int ClockID, int Price, int StepValue)
{
    KlokScherm().PriceChange(ClockID, Price, StepValue);
}

void TdmKlok::VOLM3BuyerAgreementTDL(const std::string&, const std::string&, int ClockID,
    int BuyingPrice, int BuyerID, int, const std::string& ClusterID)
{
    KlokScherm().BuyerAgreement(ClockID, BuyerID, BuyingPrice);
    // Transmission is allowed only when the agreeing cluster is this client's own master network
    // ID; any other buyer turns it off.
    UDPAudio.SetAllowTransmit(ClusterID == VOLM3.MasterNetworkID());
}

void TdmKlok::VOLM3ActualOfferTDL(const std::string&, const std::string&, int ClockID,
    const std::string& Vessel, const std::string& Specie, int Weight, int)
{
    KlokScherm().SetActualOffer(ClockID, Text(Vessel), Text(Specie), Weight);
}

void TdmKlok::VOLM3AuctionClosedTDL(const std::string&, const std::string&, int ClockID, int)
{
    if (!IsClock(ClockID))
        return;
    // An unknown cluster is empty and nothing is left; the clock's cluster stays in m_runClusters,
    // so CloseMezoLink leaves its groups again.
    const std::string& cluster = ClockAt(ClockID).ClockClusterID;
    if (!cluster.empty())
        VOLM3.LeaveAllMulticast(cluster);
    KlokScherm().AuctionFinished(ClockID);
}

// ---- link quality ----

void TdmKlok::ZARN_CheckAliveMezoSendCheckAlive(TZARN_CheckAliveClient_V300*, int RequestID,
    int LastTime, int AverageTime, int LastStatus, int AverageStatus)
{
    VOLM3.SendRoundTripRequest(
        m_mezoID, OwnID(), RequestID, LastTime, AverageTime, LastStatus, AverageStatus);
}

void TdmKlok::ZARN_CheckAliveGatewaySendCheckAlive(TZARN_CheckAliveClient_V300*, int RequestID,
    int LastTime, int AverageTime, int LastStatus, int AverageStatus)
{
    // The request goes to the cluster of the clock shown on screen; a screen showing none gives 0
    // and the cluster of clock 0, and a number out of range gives an empty ID.
    VOLM3.SendRoundTripRequest(ClockClusterID(KlokScherm().ClockNumber()), OwnID(), RequestID,
        LastTime, AverageTime, LastStatus, AverageStatus);
}

void TdmKlok::ZARN_CheckAliveMezoNewAverageTime(TZARN_CheckAliveClient_V300*)
{
    ShowNewAverage(ZARN_CheckAliveMezo);
}

void TdmKlok::ZARN_CheckAliveGatewayNewAverageTime(TZARN_CheckAliveClient_V300*)
{
    ShowNewAverage(ZARN_CheckAliveGateway);
}

// The quality on the screen and, while a buyer number is shown, in a link
// status to the Mezo server.
void TdmKlok::ShowNewAverage(const TZARN_CheckAliveClient_V300& Client)
{
    KlokScherm().ShowLinkQuality(Client.LastStatus(), Client.AverageStatus());
    const std::optional<int> buyer = KlokScherm().BuyerNumber();
    if (!buyer)
        return;
    const int clock = KlokScherm().ClockNumber();
    // The buyer number is sent as decimal text, along with the cluster of the clock now shown.
    VOLM3.SendLinkStatus(m_mezoID, OwnID(), clock, std::to_string(*buyer), ClockClusterID(clock),
        Client.LastTime(), Client.AverageTime(), Client.LastStatus(), Client.AverageStatus());
}

void TdmKlok::ZARN_CheckAliveMezoRequestMissed(TZARN_CheckAliveClient_V300*, int, int, int Missed)
{
    // Every miss marks the link as lost. A count of exactly 3 paints txtMezo red, any other count
    // navy. At 4 the connection is given up with a visible message, otherwise txtMezo reads e.g.
    // "MISS 2".
    KlokScherm().ShowLinkLost();
    KlokScherm().SetMezoColor(Missed == 3 ? IKlokScherm::clRed : IKlokScherm::clNavy);
    if (Missed == 4)
        HoofdScherm().LostConnection(false);
    else
        KlokScherm().SetMezoText(QStringLiteral("MISS %1").arg(Missed));
}

void TdmKlok::ZARN_CheckAliveGatewayRequestMissedMaximum(TZARN_CheckAliveClient_V300*, int)
{
}

void TdmKlok::VOLM3RoundTripAnswer(const std::string& SenderID, const std::string&,
    const std::string&, int AanvraagID, std::uint32_t)
{
    // Answers are told apart only by sender: anything not from the Mezo server counts for the
    // gateway client.
    if (SenderID == m_mezoID)
        ZARN_CheckAliveMezo.AnswerReceived(AanvraagID, true);
    else
        ZARN_CheckAliveGateway.AnswerReceived(AanvraagID, true);
}

void TdmKlok::VOLM3ClockSettings(const std::string&, const std::string&, const std::string&, int,
    int GoodConnection, int AverageConnection, int BadConnection, const std::string&)
{
    // The same thresholds apply to both check-alive clients.
    for (TZARN_CheckAliveClient_V300* client : { &ZARN_CheckAliveMezo, &ZARN_CheckAliveGateway }) {
        client->SetGoodQualityTime(GoodConnection);
        client->SetAverageQualityTime(AverageConnection);
        client->SetBadQualityTime(BadConnection);
    }
}

void TdmKlok::VOLM3AudioGatewayInformation(const std::string&, const std::string&,
    const std::string&, int, const std::string& LokaalIP, int LokaalPoort,
    const std::string& PubliekIP, int PubliekPoort, int)
{
    // The public pair is used in internet runs, the local pair otherwise. A missing host or a port
    // outside 1..65535, such as 70000, leaves audio unconnected.
    const std::string& host = m_useInternet ? PubliekIP : LokaalIP;
    const int port = PortOrZero(m_useInternet ? PubliekPoort : LokaalPoort);
    if (host.empty() || port == 0)
        return;
    // The default port always comes from the local port, even in an internet run, and falls back
    // to 0 when that port is out of range.
    UDPAudio.SetDefaultPort(PortOrZero(LokaalPoort));
    UDPAudio.Connect(host, port);
}
