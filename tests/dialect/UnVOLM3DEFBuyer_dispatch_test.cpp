/*
 * Verifies the buyer dialect's event catalogue and how it dispatches messages. Expected rows are
 * grouped into families. For each row, CheckFamily confirms that the catalogue has the trigger,
 * field names and kinds, binds a generic handler through the row, and dispatches text made by
 * Sample. It then checks that exactly one event arrived with the right sender, receiver and
 * converted values. The other tests set typed handlers on Buyer and pin down how dispatch picks
 * between rows, fills missing fields, converts Boolean and number text, and routes unhandled
 * messages and handler exceptions, using the Buyer, Comm and Errors of DialectTest.
 */
#include "dialect_fixture.h"

#include "VOLM3EventCatalogue.h"

#include <set>
#include <sstream>

using Type = TZARNConnectionType;

namespace {

// Fields: "Name:kind ..." with kind i integer, u unsigned integer, s text, b Boolean.
struct ExpectedRow {
    // Exact, case-sensitive trigger text the catalogue row must carry.
    const char* Trigger;
    // Event name used as the catalogue lookup key; each name appears in only one family.
    const char* Event;
    // Space-separated Name:kind pairs in field order; an empty string means the event takes no
    // fields, as for OnOutOfSyncTDL.
    const char* Fields;
};

// LgM appears twice, once for each event, because two catalogue rows share that trigger.
const ExpectedRow ClockModuleEvents[] = {
    { "AO", "OnActualOfferTDL", "ClockID:i Vessel:s Specie:s Weight:i ProductCode:i" },
    { "LV", "OnAuctionClosedTDL", "ClockID:i EndingTime:i" },
    { "agi", "OnAudioGatewayInformation",
        "AudioGatewayClusterID:s KlokID:i LokaalIP:s LokaalPoort:i PubliekIP:s PubliekPoort:i "
        "PoortType:i" },
    { "KB", "OnBuyerAgreementTDL", "ClockID:i BuyingPrice:i BuyerID:i SubNr:i ClusterID:s" },
    { "LE", "OnClockBuyerDataTDL", "ClusterID:s ClockID:i BuyerID:i Allowed:b" },
    { "LgM", "OnClockInfoMulticast",
        "ClockID:i AuctionName:s AuctionShortName:s AuctionHasLists:b IPAddressClock:s "
        "GenginePrivateIP:s Stacks:b ClusterID:s" },
    { "LgM", "OnClockInfoMulticastTDL",
        "ClockID:i AuctionName:s AuctionShortName:s AuctionHasLists:b IPAddressClock:s "
        "GenginePrivateIP:s Stacks:b ClusterID:s" },
    { "LgU", "OnClockInfoUnicastTDL",
        "ClockID:i AuctionName:s AuctionShortName:s AuctionHasLists:b IPAddressClock:s "
        "GenginePrivateIP:s Stacks:b ClusterID:s" },
    { "cst", "OnClockSettings",
        "ClockClusterID:s KlokID:i GoodConnection:i AverageConnection:i BadConnection:i "
        "ExtraInfo:s" },
    { "KS", "OnClockStartTDL", "ClockID:i CurrencyCode:i StartingPrice:i SetBack:b" },
    { "BL", "OnCreditLimitTDL", "ClockID:i BuyerID:i Locked:b Limit:i" },
    { "AG", "OnCurrentLotTDL", "ClockID:i CurrentData:s" },
    { "dm", "OnDataMessage",
        "KlokID:i MessageType:s MessageTypeSub:i LoginData:b KlokFilter:b Content:s" },
    { "flo", "OnForcedLogout", "ClusterID:s RedenCode:i" },
    { "LA", "OnLoginResponseParluxTDL",
        "LoginResult:i MulticastMask:s MulticastPort:i AdminMulticastGroup:s CurrentVersion:i "
        "WorkVersion:i ServerPublicIP:s ServerPrivateIP:s UrlNewVersion:s WebLogin:s "
        "WebPassword:s" },
    { "AL", "OnNextLotTDL", "ClockID:i NextLot:s" },
    { "PC", "OnPriceChangeTDL", "ClockID:i Price:i StepValue:i" },
    { "rta", "OnRoundTripAnswer", "ClusterID:s AanvraagID:i TimeStamp:u" },
    { "KT", "OnTransactionTDL", "ClockID:i Transaction:s" },
    { "VLR", "OnMezoLoginRequestTDL", "MezoIP:s MezoPublicIP:s" },
};

const ExpectedRow ClockAndLotMessages[] = {
    { "ACI", "OnAdditionalCurrentLotInformationTDL",
        "ClockID:i RestBox:i BoxContent:i MaxBoxes:i SaleMethod:s Stack1:i Stack2:i Stack3:i "
        "Stack4:i Stack5:i Stack6:i Stack7:i Stack8:i Stack9:i Stack10:i Stack11:i Stack12:i" },
    { "cim", "OnClockInfo",
        "ClockID:i AuctionName:s AuctionShortName:s AuctionHasLists:b IPAddressClock:s "
        "GenginePrivateIP:s Stacks:b ClusterID:s" },
    { "cli", "OnClockInformation",
        "ClockClusterID:s IPAdres:s IPPoort:i KlokID:i Multicast:s MulticastPoort:i "
        "AudioMulticast:s AudioMulticastPoort:i AudioReturnIP:s AudioReturnPoort:i UseGateway:b "
        "GatewayClusterID:s UseAudioGateway:b AudioGatewayID:s" },
    { "KIM", "OnClockSettingsMulticastTDL",
        "ClockID:i ClockUpSpeed:i ClockDownSpeed:i SetBackSteps:i GoodConnection:i "
        "AverageConnection:i PoorConnection:i MaxInputTime:i" },
    { "KIU", "OnClockSettingsUnicastTDL",
        "ClockID:i ClockUpSpeed:i ClockDownSpeed:i SetBackSteps:i GoodConnection:i "
        "AverageConnection:i PoorConnection:i MaxInputTime:i" },
    { "cs", "OnClockStart",
        "KlokID:i CheckID:s MuntEenheid:i VeilType:s VeilMode:i SnelheidOmhoog:i SnelheidOmlaag:i "
        "OpgooiStapGrootte:i AfmijnStapGrootte:i StartRonde:i StartPositie:i OpgooiRonde:i "
        "OpgooiPositie:i MinRonde:i MinPositie:i MultiTransactie:b MultiTransactieNascanTijd:i "
        "VoorloopTijd:i" },
    { "csp", "OnClockStop", "KlokID:i MuntEenheid:i StopRonde:i StopPositie:i StopReden:i" },
    { "dsp", "OnDisplay", "KlokID:i DisplayID:s DisplayWaarde:s DisplayFormatering:s" },
    { "GTZ", "OnGotoClockZeroTDL", "ClockId:i" },
    { "ALH", "OnNextLotHullTDL", "ClockID:i NextLot:s" },
    { "OS", "OnOutOfSyncTDL", "" },
    { "PAM", "OnPauseMessageTDL", "ClockID:i PauseText:s" },
    { "pc", "OnPriceChange", "KlokID:i MuntEenheid:i Ronde:i Positie:i" },
    { "KP", "OnPriceInformationTDL", "ClockID:i PriceInfo:s" },
    { "sta", "OnStatus", "KlokID:i StatusID:i StatusData:s" },
    { "TRH", "OnTransactionHullTDL", "ClockID:i Transaction:s" },
};

const ExpectedRow StatusBroadcasts[] = {
    { "ags", "OnAudioGatewayStatus",
        "AudioGatewayClusterID:s IPAdres:s PubliekIP:s KlokID:i Status:b Version:i" },
    { "bas", "OnBuyerAudioGatewayStatus", "ClusterID:s AudioGatewayClusterID:s Status:b" },
    { "bgs", "OnBuyerGatewayStatus", "ClusterID:s GatewayClusterID:s KlokNr:i Status:b BuyerID:s" },
    { "bys", "OnBuyerStatus",
        "BuyerClusterID:s IPAdres:s KlokID:i KoperID:s InternetMode:b GatewayID:s AudioGatewayID:s "
        "Status:b Version:i" },
    { "cls", "OnClockStatus",
        "ClockClusterID:s IPAdres:s KlokID:i InternetMode:b GatewayID:s AudioGatewayID:s Status:b "
        "Version:i" },
    { "cas", "OnCustomAppStatus", "ClusterID:s IPAdres:s Status:b Version:i" },
    { "gws", "OnGatewayStatus",
        "GatewayClusterID:s IPAdres:s PubliekIP:s KlokMask:i Status:b Version:i" },
    { "nms", "OnNetworkMonitorStatus", "ClusterID:s IPAdres:s Status:b Version:i" },
    { "vst", "OnMezoStatus", "ClusterID:s LokaalIP:s PubliekIP:s Status:b Version:i" },
};

const ExpectedRow BuyMessages[] = {
    { "ba", "OnBuyerAgreement", "KlokID:i BuyerClusterID:s KoperID:s SubNr:i BuyingPrice:i" },
    { "bi", "OnBuyIntention",
        "KlokID:i CheckID:s BuyerClusterID:s BuyerID:s SubNr:i KoopPrijs:i KoopRonde:i "
        "KoopPositie:i KoopTijd:i GewenstAantal:s AccepteerRestant:i IsPrebid:b" },
    { "BR", "OnBuyReplyTDL",
        "BuyingPrice:i BuyingTime:i ClusterID:s BuyerID:i ClockId:i DesiredAmount:s Subnumber:i "
        "ProductCode:i" },
    { "cbd", "OnClockBuyerData", "ClusterID:s ClockID:i BuyerID:s Rights:i" },
    { "clm", "OnCreditLimit", "KlokID:i BuyerClusterID:s BuyerID:s SubNr:i Locked:b Limiet:i" },
    { "KKU", "OnInitialBuyIntentionLocalBuyerTDL",
        "BuyingPrice:i BuyingTime:i ClusterID:s BuyerID:i ClockId:i DesiredAmount:s Subnumber:i "
        "ProductCode:i" },
    { "KKM", "OnInitialBuyIntentionParluxTDL",
        "BuyingPrice:i BuyingTime:i ClusterID:s BuyerID:i ClockId:i DesiredAmount:s Subnumber:i "
        "ProductCode:i" },
    { "sub", "OnSubnumbers",
        "BuyerClusterID:s KlokID:i BuyerID:s SubNr:i EndUser:s BuyerName:s Allowed:b" },
};

const ExpectedRow LoginGatewayAndGeneralMessages[] = {
    { "auc", "OnAudioControl", "KlokID:i BuyerClusterID:s AudioMode:i AudioStatus:b" },
    { "AC", "OnCheckAliveAnswerTDL", "ClusterId:s" },
    { "fcc", "OnForcedClockChange", "ClusterID:s OudeKlok:i NieuweKlok:i" },
    { "GAN", "OnGatewayAnnouncementTDL", "ClusterID:s ClockMask:i LocalIP:s PublicIP:s" },
    { "gwi", "OnGatewayInformation",
        "GatewayClusterID:s KlokMask:i LokaalIP:s LokaallPoortTCP:i LokaalPoortUDP:i PubliekIP:s "
        "PubliekPoortTCP:i PubliekPoortUDP:i GatewayMCGroup:s MulticastMask:s MulticastPort:i "
        "AdminMCastGroup:s" },
    { "giU", "OnGatewayInfoUnicastTDL", "ClockId:i IPAddressGateway:s ClusterID:s" },
    { "GLV", "OnGatewayLeaveTDL", "ClusterId:s" },
    { "gm", "OnGeneralMessage", "MsgID:i MsgType:s MsgText:s" },
    { "GM", "OnGeneralMessageTDL", "Text:s MsgType:i MsgId:i" },
    { "LCA", "OnLineCheckAnswerTDL", "ClusterID:s BuyerID:s LastTime:i" },
    { "lr", "OnLoginResponse",
        "ClusterID:s LoginResultaat:i MinimumVersie:i LaatsteVersie:i UrlVersie:s FTPServer:s "
        "FTPServerPort:i FTPUser:s FTPPassword:s MulticastMask:s MulticastPort:i "
        "AdminMulticastGroup:s ServerPublicIP:s ServerPrivateIP:s WebLogin:s WebPassword:s" },
    { "LO", "OnLogOffParluxTDL", "ClusterID:s" },
    { "Va", "OnSwitchAudioTDL", "ClockClusterID:s BuyerClusterID:s Action:s" },
    { "SAB", "OnSwitchAudioForBuyerTDL", "BuyerClusterID:s ClockClusterID:s" },
    { "VFW", "OnMezoForwardsTDL", "IpForwardMezo:s PublicIpForwardMezo:s ForwardMezoName:s" },
    { "VRF", "OnMezoRefreshTDL", "Data:i" },
};
// All five families; together their rows must match the catalogue exactly, which the
// EventCatalogue test checks.
const std::span<const ExpectedRow> Families[] = { ClockModuleEvents, ClockAndLotMessages,
    StatusBroadcasts, BuyMessages, LoginGatewayAndGeneralMessages };

// Any letter other than i, u or b, including s, maps to Text.
TVOLM3FieldKind KindOf(char Letter)
{
    switch (Letter) {
    case 'i':
        return TVOLM3FieldKind::Integer;
    case 'u':
        return TVOLM3FieldKind::Unsigned;
    case 'b':
        return TVOLM3FieldKind::Boolean;
    default:
        return TVOLM3FieldKind::Text;
    }
}

// A field text for position Index and the value it must arrive as; every
// position gets a value of its own, so a swapped field shows.
std::pair<std::string, TVOLM3FieldValue> Sample(TVOLM3FieldKind Kind, int Index)
{
    // Integer text is negative and grows by 1001 per position, so index 0 gives "-1001" and index
    // 2 gives "-3003". Unsigned sends "-1", "-2" and so on and expects the uint32 wrap, so index 0
    // must arrive as 4294967295.
    switch (Kind) {
    case TVOLM3FieldKind::Integer:
        return { "-" + std::to_string(1001 * (Index + 1)), -1001 * (Index + 1) };
    case TVOLM3FieldKind::Unsigned:
        return { "-" + std::to_string(Index + 1), static_cast<std::uint32_t>(-(Index + 1)) };
    case TVOLM3FieldKind::Boolean:
        // The mixed case "tRuE" on even positions shows that Boolean text is matched without
        // regard to case; odd positions use "false".
        return Index % 2 ? std::pair<std::string, TVOLM3FieldValue> { "false", false }
                         : std::pair<std::string, TVOLM3FieldValue> { "tRuE", true };
    case TVOLM3FieldKind::Text:
        break;
    }
    // Text comes back exactly as sent, so the same string serves as both the field text and the
    // expected value.
    const std::string text = "t" + std::to_string(Index) + "\xE9";
    return { text, text };
}

// One event as seen by the generic handler that Bind installs.
struct Raised {
    std::string Sender;
    std::string Receiver;
    std::vector<TVOLM3FieldValue> Fields;
};

class DispatchTest : public DialectTest {
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        // The receiver name is given in lower case; the tests expect it back as BUYER7.
        Buyer->Start("buyer7");
        // Messages that no row handles are logged as "connection sender host:port trigger
        // [field]...", so tests can compare the fields as they were received.
        Buyer->OnUnknownMessage
            = [this](int Connection, const std::string& Sender, const std::string& Host, int Port,
                  const std::string& Trigger, const TVariantArray& Data) {
                  std::string text = std::to_string(Connection) + " " + Sender + " " + Host + ":"
                      + std::to_string(Port) + " " + Trigger;
                  for (const auto& field : Data)
                      text += " [" + FieldToString(field) + "]";
                  Unknown.push_back(text);
              };
    }

    void Dispatch(const std::string& Trigger, std::vector<std::string> Fields,
        const std::string& Sender = "KLOK3")
    {
        TVariantArray data(Fields.begin(), Fields.end());
        Buyer->DispatchMessage(0, Sender, "127.0.0.2", 8002, Trigger, data);
    }

    void CheckFamily(std::span<const ExpectedRow> Rows)
    {
        for (const ExpectedRow& expected : Rows) {
            SCOPED_TRACE(expected.Event);
            const TVOLM3EventRow* row = TVOLM3EventCatalogue::FindEvent(expected.Event);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->Trigger, expected.Trigger);

            // Builds the expected names and kinds from the spec and, for each position, the text
            // to send and the value it must convert to.
            std::vector<std::string> names;
            std::vector<TVOLM3FieldKind> kinds;
            std::vector<std::string> texts;
            std::vector<TVOLM3FieldValue> values;
            std::istringstream fields(expected.Fields);
            for (std::string field; fields >> field;) {
                const auto colon = field.find(':');
                names.push_back(field.substr(0, colon));
                // The letter after the colon is the kind; every spec word in the tables has a
                // colon.
                kinds.push_back(KindOf(field[colon + 1]));
                // texts.size() is this field's position, so each field gets its own Sample value.
                auto [text, value] = Sample(kinds.back(), static_cast<int>(texts.size()));
                texts.push_back(text);
                values.push_back(value);
            }
            EXPECT_EQ(
                std::vector<std::string>(row->FieldNames.begin(), row->FieldNames.end()), names);
            EXPECT_EQ(row->FieldKinds, kinds);

            std::vector<Raised> raised;
            // Bind attaches a handler that receives the converted values as one vector, whatever
            // the event's typed signature.
            row->Bind(*Buyer,
                [&](const std::string& Sender, const std::string& Receiver,
                    const std::vector<TVOLM3FieldValue>& Values) {
                    raised.push_back({ Sender, Receiver, Values });
                });
            Dispatch(expected.Trigger, texts);
            // Unbinding with nullptr leaves the row unassigned, so a later row sharing the trigger
            // (LgM) is not shadowed, and Assigned returns false below.
            row->Bind(*Buyer, nullptr);

            // Exactly one raise shows that the message went to this row and no other.
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_EQ(raised[0].Sender, "KLOK3");
            EXPECT_EQ(raised[0].Receiver, "BUYER7");
            EXPECT_EQ(raised[0].Fields, values);
            EXPECT_FALSE(row->Assigned(*Buyer));
        }
        // An empty log shows that every trigger reached a bound row rather than the unknown path.
        EXPECT_TRUE(Unknown.empty());
    }

    std::vector<std::string> Unknown;
};

} // namespace

// Each family runs as its own test, so a failing row is reported under its family.
TEST_F(DispatchTest, EventsOfTheClockModule)
{
    CheckFamily(ClockModuleEvents);
}
TEST_F(DispatchTest, ClockAndLotMessages)
{
    CheckFamily(ClockAndLotMessages);
}
TEST_F(DispatchTest, StatusBroadcasts)
{
    CheckFamily(StatusBroadcasts);
}
TEST_F(DispatchTest, BuyMessages)
{
    CheckFamily(BuyMessages);
}
TEST_F(DispatchTest, LoginGatewayAndGeneralMessages)
{
    CheckFamily(LoginGatewayAndGeneralMessages);
}

TEST(EventCatalogue, HasSixtyNineRowsEachInOneFamily)
{
    std::set<std::string_view> listed;
    // insert returns false for a repeated event, so an event listed in two families fails here.
    for (const auto& family : Families)
        for (const ExpectedRow& row : family)
            EXPECT_TRUE(listed.insert(row.Event).second) << row.Event;
    std::set<std::string_view> catalogued;
    for (const TVOLM3EventRow& row : TVOLM3EventCatalogue::Rows())
        catalogued.insert(row.Event);
    // The families hold 20 + 16 + 9 + 8 + 16 = 69 rows.
    EXPECT_EQ(TVOLM3EventCatalogue::Rows().size(), 69u);
    EXPECT_EQ(catalogued, listed);
    // Trigger lookup is case sensitive: "LgM" finds both rows and "lgm" finds none.
    EXPECT_EQ(TVOLM3EventCatalogue::RowsOf("LgM").size(), 2u);
    EXPECT_TRUE(TVOLM3EventCatalogue::RowsOf("lgm").empty());
    EXPECT_EQ(TVOLM3EventCatalogue::FindEvent("OnNothing"), nullptr);
}

TEST_F(DispatchTest, ClockInfoMulticastGoesToTheFirstAssignedOfItsTwoEvents)
{
    std::vector<std::string> seen;
    auto handler = [&](const char* Name) {
        return [&seen, Name](const std::string&, const std::string&, int ClockID,
                   const std::string&, const std::string&, bool, const std::string&,
                   const std::string&, bool Stacks, const std::string& ClusterID) {
            seen.push_back(Name + std::string(" ") + std::to_string(ClockID) + " "
                + (Stacks ? "T" : "F") + " " + ClusterID);
        };
    };
    // The fields in order are ClockID, AuctionName, AuctionShortName, AuctionHasLists,
    // IPAddressClock, GenginePrivateIP, Stacks and ClusterID, so the handler reads 4, "t" as true
    // and K4.
    const std::vector<std::string> fields
        = { "4", "Veiling", "V", "T", "127.0.0.9", "", "t", "K4" };

    Buyer->OnClockInfoMulticast = handler("first");
    Buyer->OnClockInfoMulticastTDL = handler("second");
    // With both events assigned, the first one gets the message.
    Dispatch("LgM", fields);
    Buyer->OnClockInfoMulticast = nullptr;
    // Clearing the first event makes the second one receive the message.
    Dispatch("LgM", fields);
    Buyer->OnClockInfoMulticastTDL = nullptr;
    // With neither assigned, the message goes to OnUnknownMessage, which makes the single Unknown
    // entry.
    Dispatch("LgM", fields);
    EXPECT_EQ(seen, (std::vector<std::string> { "first 4 T K4", "second 4 T K4" }));
    EXPECT_EQ(Unknown.size(), 1u);
}

TEST_F(DispatchTest, TriggersAreCaseSensitiveAndUnassignedRowsFallThrough)
{
    std::vector<std::string> seen;
    Buyer->OnPriceChangeTDL
        = [&](const std::string&, const std::string&, int ClockID, int Price, int StepValue) {
              seen.push_back("PC " + std::to_string(ClockID) + " " + std::to_string(Price) + " "
                  + std::to_string(StepValue));
          };
    // Only the upper-case PC event is assigned, so "pc" finds no handler and falls through to the
    // unknown path with its fields unchanged.
    Dispatch("pc", { "3", "1250" });
    // PC carries only two of its three fields; the missing StepValue arrives as 0.
    Dispatch("PC", { "3", "1250" });
    // gm has a row but no assigned handler, so it is also reported as unknown.
    Dispatch("gm", { "1" });
    Buyer->OnPriceChange = [&](const std::string&, const std::string&, int KlokID, int MuntEenheid,
                               int Ronde, int Positie) {
        seen.push_back("pc " + std::to_string(KlokID) + " " + std::to_string(MuntEenheid) + " "
            + std::to_string(Ronde) + " " + std::to_string(Positie));
    };
    Dispatch("pc", { "3", "10", "2", "57" });
    EXPECT_EQ(seen, (std::vector<std::string> { "PC 3 1250 0", "pc 3 10 2 57" }));
    EXPECT_EQ(Unknown,
        (std::vector<std::string> {
            "0 KLOK3 127.0.0.2:8002 pc [3] [1250]", "0 KLOK3 127.0.0.2:8002 gm [1]" }))
        << "the unknown-message path gets the message as it came";
}

TEST_F(DispatchTest, ShortAndLongFieldLists)
{
    std::vector<std::string> seen;
    Buyer->OnCurrentLotTDL
        = [&](const std::string&, const std::string&, int ClockID, const std::string& CurrentData) {
              seen.push_back("AG " + std::to_string(ClockID) + " " + CurrentData);
          };
    Buyer->OnOutOfSyncTDL = [&](const std::string& SenderID, const std::string& ReceiverID) {
        seen.push_back("OS " + SenderID + " " + ReceiverID);
    };
    Buyer->OnAdditionalCurrentLotInformationTDL
        = [&](const std::string&, const std::string&, int ClockID, int, int, int MaxBoxes,
              const std::string& SaleMethod, int Stack1, int Stack2, int Stack3, int Stack4,
              int Stack5, int Stack6, int Stack7, int Stack8, int Stack9, int Stack10, int Stack11,
              int Stack12) {
              // ORing the twelve stacks gives 0 only when every stack arrived as 0.
              const int stacks = Stack1 | Stack2 | Stack3 | Stack4 | Stack5 | Stack6 | Stack7
                  | Stack8 | Stack9 | Stack10 | Stack11 | Stack12;
              seen.push_back("ACI " + std::to_string(ClockID) + " " + std::to_string(MaxBoxes)
                  + " [" + SaleMethod + "] " + std::to_string(stacks));
          };
    Buyer->OnCreditLimitTDL = [&](const std::string&, const std::string&, int ClockID, int BuyerID,
                                  bool Locked, int Limit) {
        seen.push_back("BL " + std::to_string(ClockID) + " " + std::to_string(BuyerID) + " "
            + (Locked ? "T" : "F") + " " + std::to_string(Limit));
    };

    // Three fields for a two-field event: the handler sees only the first two.
    TVariantArray data = { std::string("2"), std::string("QUJD"), std::string("extra") };
    Buyer->DispatchMessage(0, "KLOK2", "127.0.0.2", 8002, "AG", data);
    EXPECT_EQ(data.size(), 3u) << "a longer list is not cut";
    // Extra fields are ignored, and an empty sender arrives as an empty SenderID, hence the double
    // space in "OS  BUYER7".
    Dispatch("OS", { "a", "b", "c" }, "");
    Dispatch("OS", {});
    // Only five of ACI's seventeen fields are sent, so all twelve stacks arrive as 0.
    Dispatch("ACI", { "5", "1", "2", "40", "K" });
    // With no fields at all, the numbers arrive as 0 and the Boolean as false.
    Dispatch("BL", {});
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "AG 2 QUJD", "OS  BUYER7", "OS KLOK3 BUYER7", "ACI 5 40 [K] 0", "BL 0 0 F 0" }));
}

TEST_F(DispatchTest, BooleanFields)
{
    std::vector<bool> setBack;
    Buyer->OnClockStartTDL = [&](const std::string&, const std::string&, int, int, int,
                                 bool SetBack) { setBack.push_back(SetBack); };
    // Only "T" and "TRUE", in any case, read as true. Digits, Y or yes, empty text, surrounding
    // spaces and trailing characters all read as false.
    const std::vector<std::pair<std::string, bool>> cases
        = { { "T", true }, { "t", true }, { "TRUE", true }, { "true", true }, { "TrUe", true },
              { "1", false }, { "Y", false }, { "yes", false }, { "", false }, { "F", false },
              { " T", false }, { "TRUE ", false }, { "TRUEX", false } };
    for (const auto& [text, value] : cases)
        Dispatch("KS", { "1", "10", "5000", text });
    ASSERT_EQ(setBack.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(setBack[i], cases[i].second) << "[" << cases[i].first << "]";

    std::vector<std::pair<bool, bool>> status;
    Buyer->OnBuyerStatus
        = [&](const std::string&, const std::string&, const std::string&, const std::string&, int,
              const std::string&, bool InternetMode, const std::string&, const std::string&,
              bool Status, int) { status.emplace_back(InternetMode, Status); };
    // InternetMode is "TRUE" and Status is "F", so the recorded pair is {true, false}.
    Dispatch("bys", { "B1", "127.0.0.5", "3", "12", "TRUE", "G", "A", "F", "3000" });
    EXPECT_EQ(status, (std::vector<std::pair<bool, bool>> { { true, false } }));
}

TEST_F(DispatchTest, NumberFields)
{
    std::vector<int> prices;
    Buyer->OnBuyerAgreementTDL
        = [&](const std::string&, const std::string&, int, int BuyingPrice, int, int,
              const std::string&) { prices.push_back(BuyingPrice); };
    std::vector<std::uint32_t> stamps;
    Buyer->OnRoundTripAnswer = [&](const std::string&, const std::string&, const std::string&, int,
                                   std::uint32_t TimeStamp) { stamps.push_back(TimeStamp); };
    // text, as integer, as unsigned integer
    const std::vector<std::tuple<std::string, int, std::uint32_t>> cases = {
        { "125050", 125050, 125050u },
        { "007", 7, 7u },
        { "-1", -1, 4294967295u },
        { "2147483647", 2147483647, 2147483647u },
        { "-2147483648", INT32_MIN, 2147483648u },
        { "2147483648", 0, 0u },
        { "4294967295", 0, 0u },
        { "", 0, 0u },
        { " 5", 0, 0u },
        { "+5", 0, 0u },
        { "0x10", 0, 0u },
        { "1.5", 0, 0u },
        { "1e3", 0, 0u },
        { "12abc", 0, 0u },
    };
    // KB's second field is BuyingPrice (Integer) and rta's third is TimeStamp (Unsigned), so each
    // text goes through both conversions.
    for (const auto& [text, integer, unsignedInteger] : cases) {
        Dispatch("KB", { "1", text });
        Dispatch("rta", { "MEZO", "1", text });
    }
    // The table follows one rule for both kinds: plain decimal digits with an optional leading
    // minus that fit a 32-bit signed integer. Anything else becomes 0, including a plus sign,
    // spaces, hex, fractions, exponents and values above 2147483647. The unsigned result keeps the
    // same 32 bits, so -1 becomes 4294967295 and -2147483648 becomes 2147483648.
    ASSERT_EQ(prices.size(), cases.size());
    ASSERT_EQ(stamps.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(prices[i], std::get<1>(cases[i])) << "[" << std::get<0>(cases[i]) << "]";
        EXPECT_EQ(stamps[i], std::get<2>(cases[i])) << "[" << std::get<0>(cases[i]) << "]";
    }
}

TEST_F(DispatchTest, ReceivedMessagesCarryTheResolvedSenderAndHandlerFailuresStayInTheEngine)
{
    Buyer->RegisterClock("KLOK3", "127.0.0.2");
    std::vector<std::string> seen;
    Buyer->OnPriceChangeTDL = [&](const std::string& SenderID, const std::string& ReceiverID,
                                  int ClockID, int Price, int) {
        seen.push_back("[" + SenderID + "] " + ReceiverID + " " + std::to_string(ClockID) + " "
            + std::to_string(Price));
        // The handler throws only after recording, so the third message still shows in seen.
        if (Price < 0)
            throw std::runtime_error("bad price");
    };
    // RaiseDataIn delivers a datagram as if it had been received, so the message takes the whole
    // path from the comm layer to the handler.
    Comm->RaiseDataIn(
        0, -1, Datagram(Type::Multicast, "PC", { "3", "990", "10" }), "127.0.0.2", 8002);
    // The same message from an unregistered host arrives with an empty sender.
    Comm->RaiseDataIn(
        0, -1, Datagram(Type::Multicast, "PC", { "3", "980", "10" }), "127.0.0.77", 8002);
    Comm->RaiseDataIn(
        0, -1, Datagram(Type::Multicast, "PC", { "3", "-5", "10" }), "127.0.0.2", 8002);
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "[KLOK3] BUYER7 3 990", "[] BUYER7 3 980", "[KLOK3] BUYER7 3 -5" }));
    // The handler's exception text ends up in Errors, and RaiseDataIn returns normally.
    EXPECT_EQ(Errors, (std::vector<std::string> { "bad price" }));
}

TEST_F(DispatchTest, AHandlerThatStopsTheDialectKeepsItsReceiverID)
{
    std::vector<std::string> seen;
    Buyer->OnForcedLogout = [&](const std::string&, const std::string& ReceiverID,
                                const std::string& ClusterID, int RedenCode) {
        // Stopping inside the handler must leave the ReceiverID it was given intact, since that
        // value is read afterwards.
        Buyer->Stop();
        seen.push_back(ReceiverID + " " + ClusterID + " " + std::to_string(RedenCode));
    };
    // The ClusterID field "buyer7" stays in lower case; only the receiver name comes back
    // upper-cased.
    Dispatch("flo", { "buyer7", "2" });
    EXPECT_EQ(seen, (std::vector<std::string> { "BUYER7 buyer7 2" }));
}
