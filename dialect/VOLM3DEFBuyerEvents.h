#pragma once

// The event types of the buyer dialect: one per incoming message code, with
// the sender's and receiver's network IDs first and the message's fields
// after them in field order.

#include <cstdint>
#include <functional>
#include <string>

using TOnActualOfferTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int ClockID,
        const std::string& Vessel, const std::string& Specie, int Weight, int ProductCode)>;
using TOnAdditionalCurrentLotInformationTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, int RestBox, int BoxContent, int MaxBoxes,
    const std::string& SaleMethod, int Stack1, int Stack2, int Stack3, int Stack4, int Stack5,
    int Stack6, int Stack7, int Stack8, int Stack9, int Stack10, int Stack11, int Stack12)>;
using TOnAuctionClosedTDL = std::function<void(
    const std::string& SenderID, const std::string& ReceiverID, int ClockID, int EndingTime)>;
using TOnAudioControl
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int KlokID,
        const std::string& BuyerClusterID, int AudioMode, bool AudioStatus)>;
using TOnAudioGatewayInformation
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& AudioGatewayClusterID, int KlokID, const std::string& LokaalIP,
        int LokaalPoort, const std::string& PubliekIP, int PubliekPoort, int PoortType)>;
using TOnAudioGatewayStatus
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& AudioGatewayClusterID, const std::string& IPAdres,
        const std::string& PubliekIP, int KlokID, bool Status, int Version)>;
using TOnBuyIntention
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int KlokID,
        const std::string& CheckID, const std::string& BuyerClusterID, const std::string& BuyerID,
        int SubNr, int KoopPrijs, int KoopRonde, int KoopPositie, int KoopTijd,
        const std::string& GewenstAantal, int AccepteerRestant, bool IsPrebid)>;
using TOnBuyReplyTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int BuyingPrice, int BuyingTime, const std::string& ClusterID,
    int BuyerID, int ClockId, const std::string& DesiredAmount, int Subnumber, int ProductCode)>;
using TOnBuyerAgreement
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int KlokID,
        const std::string& BuyerClusterID, const std::string& KoperID, int SubNr, int BuyingPrice)>;
using TOnBuyerAgreementTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int ClockID,
        int BuyingPrice, int BuyerID, int SubNr, const std::string& ClusterID)>;
using TOnBuyerAudioGatewayStatus
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, const std::string& AudioGatewayClusterID, bool Status)>;
using TOnBuyerGatewayStatus = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClusterID,
    const std::string& GatewayClusterID, int KlokNr, bool Status, const std::string& BuyerID)>;
using TOnBuyerStatus = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& BuyerClusterID, const std::string& IPAdres,
    int KlokID, const std::string& KoperID, bool InternetMode, const std::string& GatewayID,
    const std::string& AudioGatewayID, bool Status, int Version)>;
using TOnCheckAliveAnswerTDL = std::function<void(
    const std::string& SenderID, const std::string& ReceiverID, const std::string& ClusterId)>;
using TOnClockBuyerData
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, int ClockID, const std::string& BuyerID, int Rights)>;
using TOnClockBuyerDataTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, int ClockID, int BuyerID, bool Allowed)>;
using TOnClockInfo = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
    int ClockID, const std::string& AuctionName, const std::string& AuctionShortName,
    bool AuctionHasLists, const std::string& IPAddressClock, const std::string& GenginePrivateIP,
    bool Stacks, const std::string& ClusterID)>;
using TOnClockInfoMulticastTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& AuctionName,
    const std::string& AuctionShortName, bool AuctionHasLists, const std::string& IPAddressClock,
    const std::string& GenginePrivateIP, bool Stacks, const std::string& ClusterID)>;
using TOnClockInfoUnicastTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& AuctionName,
    const std::string& AuctionShortName, bool AuctionHasLists, const std::string& IPAddressClock,
    const std::string& GenginePrivateIP, bool Stacks, const std::string& ClusterID)>;
using TOnClockInformation = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClockClusterID, const std::string& IPAdres,
    int IPPoort, int KlokID, const std::string& Multicast, int MulticastPoort,
    const std::string& AudioMulticast, int AudioMulticastPoort, const std::string& AudioReturnIP,
    int AudioReturnPoort, bool UseGateway, const std::string& GatewayClusterID,
    bool UseAudioGateway, const std::string& AudioGatewayID)>;
using TOnClockSettings = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClockClusterID, int KlokID,
    int GoodConnection, int AverageConnection, int BadConnection, const std::string& ExtraInfo)>;
using TOnClockSettingsMulticastTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int ClockID,
        int ClockUpSpeed, int ClockDownSpeed, int SetBackSteps, int GoodConnection,
        int AverageConnection, int PoorConnection, int MaxInputTime)>;
using TOnClockSettingsUnicastTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int ClockID,
        int ClockUpSpeed, int ClockDownSpeed, int SetBackSteps, int GoodConnection,
        int AverageConnection, int PoorConnection, int MaxInputTime)>;
using TOnClockStart
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int KlokID,
        const std::string& CheckID, int MuntEenheid, const std::string& VeilType, int VeilMode,
        int SnelheidOmhoog, int SnelheidOmlaag, int OpgooiStapGrootte, int AfmijnStapGrootte,
        int StartRonde, int StartPositie, int OpgooiRonde, int OpgooiPositie, int MinRonde,
        int MinPositie, bool MultiTransactie, int MultiTransactieNascanTijd, int VoorloopTijd)>;
using TOnClockStartTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, int CurrencyCode, int StartingPrice, bool SetBack)>;
using TOnClockStatus = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClockClusterID, const std::string& IPAdres,
    int KlokID, bool InternetMode, const std::string& GatewayID, const std::string& AudioGatewayID,
    bool Status, int Version)>;
using TOnClockStop = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
    int KlokID, int MuntEenheid, int StopRonde, int StopPositie, int StopReden)>;
using TOnCreditLimit = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int KlokID, const std::string& BuyerClusterID,
    const std::string& BuyerID, int SubNr, bool Locked, int Limiet)>;
using TOnCreditLimitTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, int BuyerID, bool Locked, int Limit)>;
using TOnCurrentLotTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& CurrentData)>;
using TOnCustomAppStatus
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, const std::string& IPAdres, bool Status, int Version)>;
using TOnDataMessage = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int KlokID, const std::string& MessageType, int MessageTypeSub,
    bool LoginData, bool KlokFilter, const std::string& Content)>;
using TOnDisplay = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
    int KlokID, const std::string& DisplayID, const std::string& DisplayWaarde,
    const std::string& DisplayFormatering)>;
using TOnForcedClockChange = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClusterID, int OudeKlok, int NieuweKlok)>;
using TOnForcedLogout = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClusterID, int RedenCode)>;
using TOnGatewayAnnouncementTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClusterID, int ClockMask,
    const std::string& LocalIP, const std::string& PublicIP)>;
using TOnGatewayInfoUnicastTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int ClockId,
        const std::string& IPAddressGateway, const std::string& ClusterID)>;
using TOnGatewayInformation
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& GatewayClusterID, int KlokMask, const std::string& LokaalIP,
        int LokaallPoortTCP, int LokaalPoortUDP, const std::string& PubliekIP, int PubliekPoortTCP,
        int PubliekPoortUDP, const std::string& GatewayMCGroup, const std::string& MulticastMask,
        int MulticastPort, const std::string& AdminMCastGroup)>;
using TOnGatewayLeaveTDL = std::function<void(
    const std::string& SenderID, const std::string& ReceiverID, const std::string& ClusterId)>;
using TOnGatewayStatus = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& GatewayClusterID, const std::string& IPAdres,
    const std::string& PubliekIP, int KlokMask, bool Status, int Version)>;
using TOnGeneralMessage
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int MsgID,
        const std::string& MsgType, const std::string& MsgText)>;
using TOnGeneralMessageTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& Text, int MsgType, int MsgId)>;
using TOnGotoClockZeroTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int ClockId)>;
using TOnInitialBuyIntentionLocalBuyerTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int BuyingPrice, int BuyingTime, const std::string& ClusterID,
    int BuyerID, int ClockId, const std::string& DesiredAmount, int Subnumber, int ProductCode)>;
using TOnInitialBuyIntentionParluxTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int BuyingPrice, int BuyingTime, const std::string& ClusterID,
    int BuyerID, int ClockId, const std::string& DesiredAmount, int Subnumber, int ProductCode)>;
using TOnLineCheckAnswerTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, const std::string& BuyerID, int LastTime)>;
using TOnLogOffParluxTDL = std::function<void(
    const std::string& SenderID, const std::string& ReceiverID, const std::string& ClusterID)>;
using TOnLoginResponse
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, int LoginResultaat, int MinimumVersie, int LaatsteVersie,
        const std::string& UrlVersie, const std::string& FTPServer, int FTPServerPort,
        const std::string& FTPUser, const std::string& FTPPassword,
        const std::string& MulticastMask, int MulticastPort, const std::string& AdminMulticastGroup,
        const std::string& ServerPublicIP, const std::string& ServerPrivateIP,
        const std::string& WebLogin, const std::string& WebPassword)>;
using TOnLoginResponseParluxTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int LoginResult, const std::string& MulticastMask,
    int MulticastPort, const std::string& AdminMulticastGroup, int CurrentVersion, int WorkVersion,
    const std::string& ServerPublicIP, const std::string& ServerPrivateIP,
    const std::string& UrlNewVersion, const std::string& WebLogin, const std::string& WebPassword)>;
using TOnMezoForwardsTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& IpForwardMezo,
    const std::string& PublicIpForwardMezo, const std::string& ForwardMezoName)>;
using TOnMezoLoginRequestTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& MezoIP, const std::string& MezoPublicIP)>;
using TOnMezoRefreshTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID, int Data)>;
using TOnMezoStatus = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
    const std::string& ClusterID, const std::string& LokaalIP, const std::string& PubliekIP,
    bool Status, int Version)>;
using TOnNetworkMonitorStatus
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, const std::string& IPAdres, bool Status, int Version)>;
using TOnNextLotHullTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& NextLot)>;
using TOnNextLotTDL = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
    int ClockID, const std::string& NextLot)>;
using TOnOutOfSyncTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID)>;
using TOnPauseMessageTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& PauseText)>;
using TOnPriceChange = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int KlokID, int MuntEenheid, int Ronde, int Positie)>;
using TOnPriceChangeTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, int Price, int StepValue)>;
using TOnPriceInformationTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& PriceInfo)>;
using TOnRoundTripAnswer
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& ClusterID, int AanvraagID, std::uint32_t TimeStamp)>;
using TOnStatus = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
    int KlokID, int StatusID, const std::string& StatusData)>;
using TOnSubnumbers = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
    const std::string& BuyerClusterID, int KlokID, const std::string& BuyerID, int SubNr,
    const std::string& EndUser, const std::string& BuyerName, bool Allowed)>;
using TOnSwitchAudioForBuyerTDL
    = std::function<void(const std::string& SenderID, const std::string& ReceiverID,
        const std::string& BuyerClusterID, const std::string& ClockClusterID)>;
using TOnSwitchAudioTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, const std::string& ClockClusterID,
    const std::string& BuyerClusterID, const std::string& Action)>;
using TOnTransactionHullTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& Transaction)>;
using TOnTransactionTDL = std::function<void(const std::string& SenderID,
    const std::string& ReceiverID, int ClockID, const std::string& Transaction)>;
