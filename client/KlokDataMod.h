#pragma once

// The clock module: turns the auction's messages into state and into calls
// on the screens, and decides when the buyer is logged in, follows a clock
// or is out. One instance, created before the first window; the screens and
// the box seam are attached once they exist. Qt Core only; every operation
// and handler runs on the user-interface thread.

#include "CheckAliveSystemV3.h"
#include "UnVOLM3DEFBuyer.h"
#include "udpaudio.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

class IHoofdScherm;
class IKlokDialogs;
class IKlokScherm;
class TMemTable;
class TRegInst;
class TVOLM3FileLog;

class TdmKlok {
public:
    static constexpr int ClockCount = 16;
    static constexpr int FirstVersion = 3000;

    struct TBuyerData {
        int BuyerID = 0;
        bool Locked = false;
        int Limit = 0;
    };
    struct TActualOffer {
        int ClockID = 0;
        QString Vessel;
        QString Specie;
        int Weight = 0;
    };

    // Arguments: the command line; "VOLM3LOG" in any case creates the
    // protocol file log. Settings must outlive the module.
    TdmKlok(TRegInst& Settings, const QStringList& Arguments,
        TCommEngineLoading Loading = TCommEngineLoading::FromLibrary);
    ~TdmKlok();
    TdmKlok(const TdmKlok&) = delete;
    TdmKlok& operator=(const TdmKlok&) = delete;

    // Not owned; nullptr detaches. Calls on a detached screen are skipped.
    void SetKlokScherm(IKlokScherm* Value) { m_klokScherm = Value; }
    void SetHoofdScherm(IHoofdScherm* Value) { m_hoofdScherm = Value; }
    void SetDialogs(IKlokDialogs* Value) { m_dialogs = Value; }

    // 3000 plus the last number of a dotted version text, which counts 0 when
    // it is not a number ("2.0.4.7" gives 3007, "" gives 3000).
    static int ApplicationVersionOf(const QString& FileVersion);

    // Operations.
    void OpenMezoLink(const QString& MezoClusterID, const QString& MezoAddress);
    void CloseMezoLink();
    // Sends the login request "LI" to the Mezo server of the open run, with
    // this computer's address looked up off the user-interface thread; a run
    // closed meanwhile sends nothing. Starts a login attempt.
    void SendLoginRequest(const QString& Password);
    // Whether a login response arrived since the last login request.
    bool LoginAnswered() const { return m_loginAnswered; }
    // Throws std::invalid_argument when characters 3 and 4 of Data are not
    // a decimal number.
    void mc2MezoMEZO2PXLO(const QString& Data);

    // State.
    bool Started() const { return m_run != nullptr; }
    bool LoginRefused() const { return m_loginRefused; }
    const std::string& MulticastMask() const { return m_multicastMask; }
    // Per clock; a clock number outside 0..15 reads the initial values.
    QString AuctionName(int Clock) const;
    const std::string& ClockClusterID(int Clock) const;
    const TBuyerData& BuyerData(int Clock) const;
    const TActualOffer& ActualOffer(int Clock) const;
    // Ignored outside 0..15.
    void SetActualOffer(int Clock, const TActualOffer& Offer);

    // Clock run parameters.
    int CurrencyCode() const { return m_currencyCode; }
    void SetCurrencyCode(int Value) { m_currencyCode = Value; }
    int StartingPrice() const { return m_startingPrice; }
    void SetStartingPrice(int Value) { m_startingPrice = Value; }
    bool SetBack() const { return m_setBack; }
    void SetSetBack(bool Value) { m_setBack = Value; }
    int ClockUpSpeed() const { return m_clockUpSpeed; }
    void SetClockUpSpeed(int Value) { m_clockUpSpeed = Value; }
    int ClockDownSpeed() const { return m_clockDownSpeed; }
    void SetClockDownSpeed(int Value) { m_clockDownSpeed = Value; }
    int SetBackSteps() const { return m_setBackSteps; }
    void SetSetBackSteps(int Value) { m_setBackSteps = Value; }

    // Handlers of VOLM3's events. The login response, a lost link and a
    // forced logout count only while a run is open.
    void VOLM3LoginResponseParluxTDL(const std::string& SenderID, const std::string& ReceiverID,
        int LoginResult, const std::string& MulticastMask, int MulticastPort,
        const std::string& AdminMulticastGroup, int CurrentVersion, int WorkVersion,
        const std::string& ServerPublicIP, const std::string& ServerPrivateIP,
        const std::string& UrlNewVersion, const std::string& WebLogin,
        const std::string& WebPassword);
    void VOLM3Disconnected(int ConnectionID, int ClientConnectionID, const std::string& NetworkID,
        const std::string& SourceAddress, int SourcePort);
    void VOLM3ForcedLogout(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, int RedenCode);
    void VOLM3MezoLoginRequestTDL(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& MezoIP, const std::string& MezoPublicIP);
    void VOLM3ClockInfoUnicastTDL(const std::string& SenderID, const std::string& ReceiverID,
        int ClockID, const std::string& AuctionName, const std::string& AuctionShortName,
        bool AuctionHasLists, const std::string& IPAddressClock,
        const std::string& GenginePrivateIP, bool Stacks, const std::string& ClusterID);
    void VOLM3ClockBuyerDataTDL(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, int ClockID, int BuyerID, bool Allowed);
    void VOLM3CreditLimitTDL(const std::string& SenderID, const std::string& ReceiverID,
        int ClockID, int BuyerID, bool Locked, int Limit);
    void VOLM3CurrentLotTDL(const std::string& SenderID, const std::string& ReceiverID, int ClockID,
        const std::string& CurrentData);
    void VOLM3NextLotTDL(const std::string& SenderID, const std::string& ReceiverID, int ClockID,
        const std::string& NextLot);
    void VOLM3TransactionTDL(const std::string& SenderID, const std::string& ReceiverID,
        int ClockID, const std::string& Transaction);
    void VOLM3DataMessage(const std::string& SenderID, const std::string& ReceiverID, int KlokID,
        const std::string& MessageType, int MessageTypeSub, bool LoginData, bool KlokFilter,
        const std::string& Content);
    void VOLM3ClockStartTDL(const std::string& SenderID, const std::string& ReceiverID, int ClockID,
        int CurrencyCode, int StartingPrice, bool SetBack);
    void VOLM3PriceChangeTDL(const std::string& SenderID, const std::string& ReceiverID,
        int ClockID, int Price, int StepValue);
    void VOLM3BuyerAgreementTDL(const std::string& SenderID, const std::string& ReceiverID,
        int ClockID, int BuyingPrice, int BuyerID, int SubNr, const std::string& ClusterID);
    void VOLM3ActualOfferTDL(const std::string& SenderID, const std::string& ReceiverID,
        int ClockID, const std::string& Vessel, const std::string& Specie, int Weight,
        int ProductCode);
    void VOLM3AuctionClosedTDL(
        const std::string& SenderID, const std::string& ReceiverID, int ClockID, int EndingTime);
    void VOLM3RoundTripAnswer(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, int AanvraagID, std::uint32_t TimeStamp);
    void VOLM3ClockSettings(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClockClusterID, int KlokID, int GoodConnection, int AverageConnection,
        int BadConnection, const std::string& ExtraInfo);
    void VOLM3AudioGatewayInformation(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& AudioGatewayClusterID, int KlokID, const std::string& LokaalIP,
        int LokaalPoort, const std::string& PubliekIP, int PubliekPoort, int PoortType);

    // Handlers of the check-alive clients' events.
    void ZARN_CheckAliveMezoSendCheckAlive(TZARN_CheckAliveClient_V300* Sender, int RequestID,
        int LastTime, int AverageTime, int LastStatus, int AverageStatus);
    void ZARN_CheckAliveMezoNewAverageTime(TZARN_CheckAliveClient_V300* Sender);
    void ZARN_CheckAliveMezoRequestMissed(TZARN_CheckAliveClient_V300* Sender, int MissedRequestId,
        int ReceivedRequestId, int Missed);
    void ZARN_CheckAliveGatewaySendCheckAlive(TZARN_CheckAliveClient_V300* Sender, int RequestID,
        int LastTime, int AverageTime, int LastStatus, int AverageStatus);
    void ZARN_CheckAliveGatewayNewAverageTime(TZARN_CheckAliveClient_V300* Sender);
    void ZARN_CheckAliveGatewayRequestMissedMaximum(
        TZARN_CheckAliveClient_V300* Sender, int TotalMissed);

    // Components.
    TVOLM3DEFBuyer VOLM3;
    TZARN_CheckAliveClient_V300 ZARN_CheckAliveMezo;
    TZARN_CheckAliveClient_V300 ZARN_CheckAliveGateway;
    QTimer tmrDisconnectFromMEzo;
    TUDPAudio UDPAudio;
    // The protocol file log; nullptr without the log switch.
    TVOLM3FileLog* FileLog() const { return m_fileLog.get(); }

private:
    struct TClock {
        QString AuctionName;
        std::string ClockClusterID;
        TBuyerData BuyerData;
        TActualOffer ActualOffer;
    };

    IKlokScherm& KlokScherm();
    IHoofdScherm& HoofdScherm();
    IKlokDialogs& Dialogs();
    void BindDialect();
    void BindCheckAlive();
    void CreateFileLog(const QStringList& Arguments);
    void SetUpAudio();
    std::string OwnID() const;
    // To the protocol log and standard error.
    void Report(const std::string& Message);
    TClock& ClockAt(int Clock);

    // True when the versions sent the program to its update.
    bool UpdateRequired(int CurrentVersion, int WorkVersion, const std::string& Url);
    void OpenNewVersion(const std::string& Url);
    void Refuse(int Result);
    void MergeTransaction(
        const TMemTable& Received, int Row, TMemTable& Table, std::optional<int> Buyer);
    void ShowNewAverage(const TZARN_CheckAliveClient_V300& Client);

    std::shared_ptr<TVOLM3FileLog> m_fileLog;
    TRegInst& m_settings;
    IKlokScherm* m_klokScherm = nullptr;
    IHoofdScherm* m_hoofdScherm = nullptr;
    IKlokDialogs* m_dialogs = nullptr;

    bool m_loginRefused = false;
    bool m_loginAnswered = false;
    std::string m_multicastMask;
    std::array<TClock, ClockCount> m_clocks;

    int m_currencyCode = 1;
    int m_startingPrice = 0;
    bool m_setBack = true;
    int m_clockUpSpeed = 20;
    int m_clockDownSpeed = 30;
    int m_setBackSteps = 10;

    // What OpenMezoLink used, and what this run joined and registered.
    std::string m_mezoID;
    bool m_useInternet = false;
    std::set<std::string> m_runClusters;
    std::set<std::string> m_runGateways;
    // Replaced by every run, so that a lookup finishing late finds its run gone.
    // Declared last: it goes before the components such a lookup uses.
    std::shared_ptr<int> m_run;
};
