#pragma once

// The buyer dialect: the buyer client's connections, routes and peers, one
// send operation per outgoing request and one typed event per incoming
// message code.

#include "VOLM3DEFBuyerEvents.h"
#include "zarnbasevolm3.h"

#include <string>

class TVOLM3DEFBuyer : public TZARNBaseVOLM3 {
public:
    // Connections.
    static constexpr int MulticastGeneral = 0;
    static constexpr int UnicastClient = 2;
    static constexpr int TCPClient = 4;
    // Application types of peers.
    static constexpr int MezoApplication = 0;
    static constexpr int GatewayApplication = 1;
    static constexpr int ClockApplication = 3;

    explicit TVOLM3DEFBuyer(TCommEngineLoading Loading = TCommEngineLoading::FromLibrary);

    // MasterNetworkID := NetworkID upper-cased, then the connections and routes.
    void Start(const std::string& NetworkID);
    void Stop();
    void DeclareConnections();
    void DeclareRoutes();
    void AddRoute(
        const std::string& Trigger, int ApplicationType, int ConnectionID, bool Scrambled);

    // A peer new to the user table is connected; a known one is left as it is.
    void RegisterMezo(const std::string& NetworkID, const std::string& Address);
    void RegisterClock(const std::string& NetworkID, const std::string& Address);
    void RegisterGateway(const std::string& NetworkID, const std::string& Address);
    void UnregisterMezo(const std::string& NetworkID);
    void UnregisterGateway(const std::string& NetworkID);

    // Outgoing requests. ClusterID is the buyer's own ID as configured;
    // fields with fixed values are filled in here.
    void SendLoginRequest(const std::string& ReceiverID, const std::string& ClusterID,
        const std::string& Password, bool UseInternet, const std::string& LocalAddress);
    void SendLogout(const std::string& ReceiverID, const std::string& ClusterID);
    void SendClockSwitch(
        const std::string& ReceiverID, const std::string& ClusterID, int ClockID, bool UseInternet);
    void SendGatewayLogin(const std::string& ReceiverID, const std::string& ClusterID);
    void SendRoundTripRequest(const std::string& ReceiverID, const std::string& ClusterID,
        int RequestID, int LastTime, int AverageTime, int LastStatus, int AverageStatus);
    void SendLinkStatus(const std::string& ReceiverID, const std::string& ClusterID, int ClockID,
        const std::string& BuyerID, const std::string& ClockClusterID, int LastTime,
        int AverageTime, int LastStatus, int AverageStatus);
    void SendInitialBuyIntentionLocalBuyer(const std::string& ReceiverID, int BuyingPrice,
        int BuyingTime, const std::string& ClusterID, int BuyerID, int ClockId);
    void SendInitialBuyIntentionParlux(const std::string& ReceiverID, int BuyingPrice,
        int BuyingTime, const std::string& ClusterID, int BuyerID, int ClockId);
    // Reliable: repeated by the engine when it leaves over unicast.
    void SendBuyReply(const std::string& ReceiverID, int BuyingPrice, int BuyingTime,
        const std::string& ClusterID, int BuyerID, int ClockId);

    // Raises the event of the first assigned row for Trigger, with Data
    // padded to its field count; without one, the engine's unknown-message
    // path. Public so that a received message can be dispatched without a
    // communication engine.
    void DispatchMessage(int ConnectionID, const std::string& NetworkID,
        const std::string& RemoteHost, int RemotePort, const std::string& Trigger,
        TVariantArray& Data) override;

    // Events, in dispatch order.
    TOnActualOfferTDL OnActualOfferTDL;
    TOnAdditionalCurrentLotInformationTDL OnAdditionalCurrentLotInformationTDL;
    TOnAuctionClosedTDL OnAuctionClosedTDL;
    TOnAudioControl OnAudioControl;
    TOnAudioGatewayInformation OnAudioGatewayInformation;
    TOnAudioGatewayStatus OnAudioGatewayStatus;
    TOnBuyIntention OnBuyIntention;
    TOnBuyReplyTDL OnBuyReplyTDL;
    TOnBuyerAgreement OnBuyerAgreement;
    TOnBuyerAgreementTDL OnBuyerAgreementTDL;
    TOnBuyerAudioGatewayStatus OnBuyerAudioGatewayStatus;
    TOnBuyerGatewayStatus OnBuyerGatewayStatus;
    TOnBuyerStatus OnBuyerStatus;
    TOnCheckAliveAnswerTDL OnCheckAliveAnswerTDL;
    TOnClockBuyerData OnClockBuyerData;
    TOnClockBuyerDataTDL OnClockBuyerDataTDL;
    TOnClockInfo OnClockInfo;
    TOnClockInfoMulticastTDL OnClockInfoMulticast;
    TOnClockInfoMulticastTDL OnClockInfoMulticastTDL;
    TOnClockInfoUnicastTDL OnClockInfoUnicastTDL;
    TOnClockInformation OnClockInformation;
    TOnClockSettings OnClockSettings;
    TOnClockSettingsMulticastTDL OnClockSettingsMulticastTDL;
    TOnClockSettingsUnicastTDL OnClockSettingsUnicastTDL;
    TOnClockStart OnClockStart;
    TOnClockStartTDL OnClockStartTDL;
    TOnClockStatus OnClockStatus;
    TOnClockStop OnClockStop;
    TOnCreditLimit OnCreditLimit;
    TOnCreditLimitTDL OnCreditLimitTDL;
    TOnCurrentLotTDL OnCurrentLotTDL;
    TOnCustomAppStatus OnCustomAppStatus;
    TOnDataMessage OnDataMessage;
    TOnDisplay OnDisplay;
    TOnForcedClockChange OnForcedClockChange;
    TOnForcedLogout OnForcedLogout;
    TOnGatewayAnnouncementTDL OnGatewayAnnouncementTDL;
    TOnGatewayInfoUnicastTDL OnGatewayInfoUnicastTDL;
    TOnGatewayInformation OnGatewayInformation;
    TOnGatewayLeaveTDL OnGatewayLeaveTDL;
    TOnGatewayStatus OnGatewayStatus;
    TOnGeneralMessage OnGeneralMessage;
    TOnGeneralMessageTDL OnGeneralMessageTDL;
    TOnGotoClockZeroTDL OnGotoClockZeroTDL;
    TOnInitialBuyIntentionLocalBuyerTDL OnInitialBuyIntentionLocalBuyerTDL;
    TOnInitialBuyIntentionParluxTDL OnInitialBuyIntentionParluxTDL;
    TOnLineCheckAnswerTDL OnLineCheckAnswerTDL;
    TOnLogOffParluxTDL OnLogOffParluxTDL;
    TOnLoginResponse OnLoginResponse;
    TOnLoginResponseParluxTDL OnLoginResponseParluxTDL;
    TOnMezoForwardsTDL OnMezoForwardsTDL;
    TOnMezoLoginRequestTDL OnMezoLoginRequestTDL;
    TOnMezoRefreshTDL OnMezoRefreshTDL;
    TOnMezoStatus OnMezoStatus;
    TOnNetworkMonitorStatus OnNetworkMonitorStatus;
    TOnNextLotHullTDL OnNextLotHullTDL;
    TOnNextLotTDL OnNextLotTDL;
    TOnOutOfSyncTDL OnOutOfSyncTDL;
    TOnPauseMessageTDL OnPauseMessageTDL;
    TOnPriceChange OnPriceChange;
    TOnPriceChangeTDL OnPriceChangeTDL;
    TOnPriceInformationTDL OnPriceInformationTDL;
    TOnRoundTripAnswer OnRoundTripAnswer;
    TOnStatus OnStatus;
    TOnSubnumbers OnSubnumbers;
    TOnSwitchAudioForBuyerTDL OnSwitchAudioForBuyerTDL;
    TOnSwitchAudioTDL OnSwitchAudioTDL;
    TOnTransactionHullTDL OnTransactionHullTDL;
    TOnTransactionTDL OnTransactionTDL;

private:
    void SendBuyMessage(const std::string& ReceiverID, const std::string& Trigger, int BuyingPrice,
        int BuyingTime, const std::string& ClusterID, int BuyerID, int ClockId, bool Reliable);
};
