// The buyer's outgoing requests.

#include "UnVOLM3DEFBuyer.h"

namespace {

// Booleans go on the wire as the text "T" or "F", not as a number.
TVariant Flag(bool Value)
{
    return std::string(Value ? "T" : "F");
}
// Every integer field is widened to the int64 alternative of TVariant, whatever its range.
TVariant Number(int Value)
{
    return std::int64_t { Value };
}
TVariant Text(const std::string& Value)
{
    return Value;
}

} // namespace

// The "LI" login holds eight fields in a fixed order: a false flag, the cluster, the application's
// version, the password, a true flag, a false flag, the internet choice and the local address.
// Like every request here except "BR", it is sent with the final Reliable argument set to false.
void TVOLM3DEFBuyer::SendLoginRequest(const std::string& ReceiverID, const std::string& ClusterID,
    const std::string& Password, bool UseInternet, const std::string& LocalAddress)
{
    SendMessage(ReceiverID, "LI",
        { Flag(false), Text(ClusterID), Number(ApplicationVersion()), Text(Password), Flag(true),
            Flag(false), Flag(UseInternet), Text(LocalAddress) },
        false);
}

void TVOLM3DEFBuyer::SendLogout(const std::string& ReceiverID, const std::string& ClusterID)
{
    SendMessage(ReceiverID, "LU", { Text(ClusterID), Flag(true), Number(0) }, false);
}

void TVOLM3DEFBuyer::SendClockSwitch(
    const std::string& ReceiverID, const std::string& ClusterID, int ClockID, bool UseInternet)
{
    SendMessage(ReceiverID, "KW",
        { Text(ClusterID), Number(0), Number(ClockID), Flag(UseInternet) }, false);
}

// The lower-case "li" is a different trigger from "LI". Its second field is an empty text and its
// third the constant 2.
void TVOLM3DEFBuyer::SendGatewayLogin(const std::string& ReceiverID, const std::string& ClusterID)
{
    SendMessage(ReceiverID, "li",
        { Text(ClusterID), Text({}), Number(2), Number(ApplicationVersion()), Flag(true) }, false);
}

void TVOLM3DEFBuyer::SendRoundTripRequest(const std::string& ReceiverID,
    const std::string& ClusterID, int RequestID, int LastTime, int AverageTime, int LastStatus,
    int AverageStatus)
{
    // The fourth field is always 0. Only the request ID and the four timing and status figures
    // vary from call to call.
    SendMessage(ReceiverID, "rtr",
        { Text(ClusterID), Text({}), Number(RequestID), Number(0), Number(LastTime),
            Number(AverageTime), Number(LastStatus), Number(AverageStatus) },
        false);
}

void TVOLM3DEFBuyer::SendLinkStatus(const std::string& ReceiverID, const std::string& ClusterID,
    int ClockID, const std::string& BuyerID, const std::string& ClockClusterID, int LastTime,
    int AverageTime, int LastStatus, int AverageStatus)
{
    SendMessage(ReceiverID, "bst",
        { Text(ClusterID), Number(ClockID), Text(BuyerID), Text(ClockClusterID), Number(LastTime),
            Number(AverageTime), Number(LastStatus), Number(AverageStatus) },
        false);
}

// "KKU", "KKM" and "BR" share one eight-field layout through SendBuyMessage. That layout is the
// same one the catalogue reads for these triggers: BuyingPrice, BuyingTime, ClusterID, BuyerID,
// ClockId, DesiredAmount, Subnumber, ProductCode.
void TVOLM3DEFBuyer::SendInitialBuyIntentionLocalBuyer(const std::string& ReceiverID,
    int BuyingPrice, int BuyingTime, const std::string& ClusterID, int BuyerID, int ClockId)
{
    SendBuyMessage(ReceiverID, "KKU", BuyingPrice, BuyingTime, ClusterID, BuyerID, ClockId, false);
}

void TVOLM3DEFBuyer::SendInitialBuyIntentionParlux(const std::string& ReceiverID, int BuyingPrice,
    int BuyingTime, const std::string& ClusterID, int BuyerID, int ClockId)
{
    SendBuyMessage(ReceiverID, "KKM", BuyingPrice, BuyingTime, ClusterID, BuyerID, ClockId, false);
}

void TVOLM3DEFBuyer::SendBuyReply(const std::string& ReceiverID, int BuyingPrice, int BuyingTime,
    const std::string& ClusterID, int BuyerID, int ClockId)
{
    // This is the only request sent with Reliable set to true.
    SendBuyMessage(ReceiverID, "BR", BuyingPrice, BuyingTime, ClusterID, BuyerID, ClockId, true);
}

// DesiredAmount is always empty, Subnumber and ProductCode always 0.
void TVOLM3DEFBuyer::SendBuyMessage(const std::string& ReceiverID, const std::string& Trigger,
    int BuyingPrice, int BuyingTime, const std::string& ClusterID, int BuyerID, int ClockId,
    bool Reliable)
{
    SendMessage(ReceiverID, Trigger,
        { Number(BuyingPrice), Number(BuyingTime), Text(ClusterID), Number(BuyerID),
            Number(ClockId), Text({}), Number(0), Number(0) },
        Reliable);
}
