/*
 * Maps each incoming trigger of the buyer dialect to the TVOLM3DEFBuyer event it raises, in one
 * static table of rows. Each row holds the trigger, the event's name, its field names and field
 * kinds, and three functions: one tests whether a handler is assigned, one raises the event from a
 * received field array, and one binds a generic handler. EventBinding derives the arity and kinds
 * from the std::function type of the event member itself, so a row cannot disagree with its
 * event's signature. Rows gives the table in listed order, RowsOf gives the rows of one trigger
 * through a lazily built index, and FindEvent searches by event name.
 */
#include "VOLM3EventCatalogue.h"

#include "UnVOLM3DEFBuyer.h"
#include "zarnutil.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {

// FieldType turns one handler parameter type into a field kind and a converter from TVariant. A
// parameter type with no specialization here fails to compile.
template <typename T> struct FieldType;

template <> struct FieldType<std::string> {
    static constexpr TVOLM3FieldKind Kind = TVOLM3FieldKind::Text;
    // std::get throws unless the field holds a string. Raise converts every field it reads to a
    // string first, so this read always finds one.
    static const std::string& From(const TVariant& Field) { return std::get<std::string>(Field); }
};

template <> struct FieldType<int> {
    static constexpr TVOLM3FieldKind Kind = TVOLM3FieldKind::Integer;
    static int From(const TVariant& Field) { return FieldToInteger(Field); }
};

template <> struct FieldType<std::uint32_t> {
    static constexpr TVOLM3FieldKind Kind = TVOLM3FieldKind::Unsigned;
    // The same 32 bits as the signed reading: "-1" gives 4294967295, while a
    // text beyond the signed range, "4294967295" included, is no number and
    // gives 0.
    static std::uint32_t From(const TVariant& Field)
    {
        return static_cast<std::uint32_t>(FieldToInteger(Field));
    }
};

template <> struct FieldType<bool> {
    static constexpr TVOLM3FieldKind Kind = TVOLM3FieldKind::Boolean;
    static bool From(const TVariant& Field) { return FieldToBoolean(Field); }
};

// This is the exact member type. For example, &TVOLM3DEFBuyer::OnGotoClockZeroTDL gives
// std::function<void(const std::string&, const std::string&, int)>.
template <auto Event>
using EventHandlerOf = std::remove_reference_t<decltype(std::declval<TVOLM3DEFBuyer&>().*Event)>;

// The primary template is only declared. Only the specialization below is defined, so an event
// whose handler does not begin with two const std::string& parameters does not compile.
template <auto Event, typename Handler = EventHandlerOf<Event>> struct EventBinding;

template <auto Event, typename... Args>
struct EventBinding<Event, std::function<void(const std::string&, const std::string&, Args...)>> {
    // Arity counts only the fields after the sender and receiver IDs. OnAuctionClosedTDL gives 2
    // (ClockID, EndingTime) and OnOutOfSyncTDL gives 0.
    static constexpr int Arity = static_cast<int>(sizeof...(Args));

    static bool Assigned(const TVOLM3DEFBuyer& Owner) { return static_cast<bool>(Owner.*Event); }

    // Data is changed in place. The loop reads Data.begin() + Arity, so Data must hold at least
    // Arity entries once PadFields returns.
    static void Raise(TVOLM3DEFBuyer& Owner, const std::string& SenderID, TVariantArray& Data)
    {
        PadFields(Data, Arity);
        // Fields built by a caller rather than received may hold numbers.
        for (auto field = Data.begin(); field != Data.begin() + Arity; ++field)
            if (!std::holds_alternative<std::string>(*field))
                *field = FieldToString(*field);
        // Converting the fields first means each From call below sees a string, including the
        // integer and boolean kinds.
        RaiseFields(Owner, SenderID, Data, std::index_sequence_for<Args...> {});
    }

    template <std::size_t... I>
    static void RaiseFields(TVOLM3DEFBuyer& Owner, const std::string& SenderID,
        [[maybe_unused]] const TVariantArray& Data, std::index_sequence<I...>)
    {
        // A copy: a handler may stop the dialect, which clears MasterNetworkID.
        const std::string receiverID = Owner.MasterNetworkID();
        (Owner.*Event)(SenderID, receiverID, FieldType<std::decay_t<Args>>::From(Data[I])...);
    }

    // An empty generic handler clears the event rather than storing a wrapper around nothing.
    // Assigned would then report false.
    static void Bind(TVOLM3DEFBuyer& Owner, TVOLM3AnyEventHandler Handler)
    {
        if (!Handler) {
            Owner.*Event = nullptr;
            return;
        }
        // The wrapper owns the handler. Each typed argument is stored in a TVOLM3FieldValue of its
        // exact decayed type, in parameter order, matching the kinds that Row lists.
        Owner.*Event = [Handler = std::move(Handler)](const std::string& SenderID,
                           const std::string& ReceiverID, Args... Fields) {
            Handler(SenderID, ReceiverID,
                { TVOLM3FieldValue(std::in_place_type<std::decay_t<Args>>, Fields)... });
        };
    }

    // Row pairs the caller's names with the kinds taken from the event's signature. The
    // static_assert rejects a row with too few or too many names, for example "LV" with anything
    // other than two.
    template <typename... Names>
    static TVOLM3EventRow Row(std::string_view Trigger, std::string_view Name, Names... FieldNames)
    {
        static_assert(sizeof...(Names) == sizeof...(Args), "one name per field");
        // &Assigned, &Raise and &Bind are this event's own instantiations, so each row calls only
        // into its own event member.
        return { Trigger, Name, { std::string_view(FieldNames)... },
            { FieldType<std::decay_t<Args>>::Kind... }, &Assigned, &Raise, &Bind };
    }
};

// #Event turns the member name into the row's name, as in "OnAuctionClosedTDL". __VA_OPT__ drops
// the comma when no field names follow, as in the "OS" row.
#define VOLM3_EVENT_ROW(Trigger, Event, ...)                                                       \
    EventBinding<&TVOLM3DEFBuyer::Event>::Row(Trigger, #Event __VA_OPT__(, ) __VA_ARGS__)

// Sorted by event name: only "LgM" has two rows, and its OnClockInfoMulticast
// comes first.
const std::vector<TVOLM3EventRow>& AllRows()
{
    // The table is built once, on the first call, and lives until the program exits. Spans and
    // pointers to its rows stay valid for that whole time. Triggers differ by case, as "gm" and
    // "GM" or "pc" and "PC" do, and are matched exactly.
    static const std::vector<TVOLM3EventRow> rows = {
        VOLM3_EVENT_ROW(
            "AO", OnActualOfferTDL, "ClockID", "Vessel", "Specie", "Weight", "ProductCode"),
        VOLM3_EVENT_ROW("ACI", OnAdditionalCurrentLotInformationTDL, "ClockID", "RestBox",
            "BoxContent", "MaxBoxes", "SaleMethod", "Stack1", "Stack2", "Stack3", "Stack4",
            "Stack5", "Stack6", "Stack7", "Stack8", "Stack9", "Stack10", "Stack11", "Stack12"),
        VOLM3_EVENT_ROW("LV", OnAuctionClosedTDL, "ClockID", "EndingTime"),
        VOLM3_EVENT_ROW(
            "auc", OnAudioControl, "KlokID", "BuyerClusterID", "AudioMode", "AudioStatus"),
        VOLM3_EVENT_ROW("agi", OnAudioGatewayInformation, "AudioGatewayClusterID", "KlokID",
            "LokaalIP", "LokaalPoort", "PubliekIP", "PubliekPoort", "PoortType"),
        VOLM3_EVENT_ROW("ags", OnAudioGatewayStatus, "AudioGatewayClusterID", "IPAdres",
            "PubliekIP", "KlokID", "Status", "Version"),
        VOLM3_EVENT_ROW("bi", OnBuyIntention, "KlokID", "CheckID", "BuyerClusterID", "BuyerID",
            "SubNr", "KoopPrijs", "KoopRonde", "KoopPositie", "KoopTijd", "GewenstAantal",
            "AccepteerRestant", "IsPrebid"),
        VOLM3_EVENT_ROW("BR", OnBuyReplyTDL, "BuyingPrice", "BuyingTime", "ClusterID", "BuyerID",
            "ClockId", "DesiredAmount", "Subnumber", "ProductCode"),
        VOLM3_EVENT_ROW(
            "ba", OnBuyerAgreement, "KlokID", "BuyerClusterID", "KoperID", "SubNr", "BuyingPrice"),
        VOLM3_EVENT_ROW(
            "KB", OnBuyerAgreementTDL, "ClockID", "BuyingPrice", "BuyerID", "SubNr", "ClusterID"),
        VOLM3_EVENT_ROW(
            "bas", OnBuyerAudioGatewayStatus, "ClusterID", "AudioGatewayClusterID", "Status"),
        VOLM3_EVENT_ROW("bgs", OnBuyerGatewayStatus, "ClusterID", "GatewayClusterID", "KlokNr",
            "Status", "BuyerID"),
        VOLM3_EVENT_ROW("bys", OnBuyerStatus, "BuyerClusterID", "IPAdres", "KlokID", "KoperID",
            "InternetMode", "GatewayID", "AudioGatewayID", "Status", "Version"),
        VOLM3_EVENT_ROW("AC", OnCheckAliveAnswerTDL, "ClusterId"),
        VOLM3_EVENT_ROW("cbd", OnClockBuyerData, "ClusterID", "ClockID", "BuyerID", "Rights"),
        VOLM3_EVENT_ROW("LE", OnClockBuyerDataTDL, "ClusterID", "ClockID", "BuyerID", "Allowed"),
        VOLM3_EVENT_ROW("cim", OnClockInfo, "ClockID", "AuctionName", "AuctionShortName",
            "AuctionHasLists", "IPAddressClock", "GenginePrivateIP", "Stacks", "ClusterID"),
        VOLM3_EVENT_ROW("LgM", OnClockInfoMulticast, "ClockID", "AuctionName", "AuctionShortName",
            "AuctionHasLists", "IPAddressClock", "GenginePrivateIP", "Stacks", "ClusterID"),
        VOLM3_EVENT_ROW("LgM", OnClockInfoMulticastTDL, "ClockID", "AuctionName",
            "AuctionShortName", "AuctionHasLists", "IPAddressClock", "GenginePrivateIP", "Stacks",
            "ClusterID"),
        VOLM3_EVENT_ROW("LgU", OnClockInfoUnicastTDL, "ClockID", "AuctionName", "AuctionShortName",
            "AuctionHasLists", "IPAddressClock", "GenginePrivateIP", "Stacks", "ClusterID"),
        VOLM3_EVENT_ROW("cli", OnClockInformation, "ClockClusterID", "IPAdres", "IPPoort", "KlokID",
            "Multicast", "MulticastPoort", "AudioMulticast", "AudioMulticastPoort", "AudioReturnIP",
            "AudioReturnPoort", "UseGateway", "GatewayClusterID", "UseAudioGateway",
            "AudioGatewayID"),
        VOLM3_EVENT_ROW("cst", OnClockSettings, "ClockClusterID", "KlokID", "GoodConnection",
            "AverageConnection", "BadConnection", "ExtraInfo"),
        VOLM3_EVENT_ROW("KIM", OnClockSettingsMulticastTDL, "ClockID", "ClockUpSpeed",
            "ClockDownSpeed", "SetBackSteps", "GoodConnection", "AverageConnection",
            "PoorConnection", "MaxInputTime"),
        VOLM3_EVENT_ROW("KIU", OnClockSettingsUnicastTDL, "ClockID", "ClockUpSpeed",
            "ClockDownSpeed", "SetBackSteps", "GoodConnection", "AverageConnection",
            "PoorConnection", "MaxInputTime"),
        VOLM3_EVENT_ROW("cs", OnClockStart, "KlokID", "CheckID", "MuntEenheid", "VeilType",
            "VeilMode", "SnelheidOmhoog", "SnelheidOmlaag", "OpgooiStapGrootte",
            "AfmijnStapGrootte", "StartRonde", "StartPositie", "OpgooiRonde", "OpgooiPositie",
            "MinRonde", "MinPositie", "MultiTransactie", "MultiTransactieNascanTijd",
            "VoorloopTijd"),
        VOLM3_EVENT_ROW(
            "KS", OnClockStartTDL, "ClockID", "CurrencyCode", "StartingPrice", "SetBack"),
        VOLM3_EVENT_ROW("cls", OnClockStatus, "ClockClusterID", "IPAdres", "KlokID", "InternetMode",
            "GatewayID", "AudioGatewayID", "Status", "Version"),
        VOLM3_EVENT_ROW(
            "csp", OnClockStop, "KlokID", "MuntEenheid", "StopRonde", "StopPositie", "StopReden"),
        VOLM3_EVENT_ROW("clm", OnCreditLimit, "KlokID", "BuyerClusterID", "BuyerID", "SubNr",
            "Locked", "Limiet"),
        VOLM3_EVENT_ROW("BL", OnCreditLimitTDL, "ClockID", "BuyerID", "Locked", "Limit"),
        VOLM3_EVENT_ROW("AG", OnCurrentLotTDL, "ClockID", "CurrentData"),
        VOLM3_EVENT_ROW("cas", OnCustomAppStatus, "ClusterID", "IPAdres", "Status", "Version"),
        VOLM3_EVENT_ROW("dm", OnDataMessage, "KlokID", "MessageType", "MessageTypeSub", "LoginData",
            "KlokFilter", "Content"),
        VOLM3_EVENT_ROW(
            "dsp", OnDisplay, "KlokID", "DisplayID", "DisplayWaarde", "DisplayFormatering"),
        VOLM3_EVENT_ROW("fcc", OnForcedClockChange, "ClusterID", "OudeKlok", "NieuweKlok"),
        VOLM3_EVENT_ROW("flo", OnForcedLogout, "ClusterID", "RedenCode"),
        VOLM3_EVENT_ROW(
            "GAN", OnGatewayAnnouncementTDL, "ClusterID", "ClockMask", "LocalIP", "PublicIP"),
        VOLM3_EVENT_ROW("giU", OnGatewayInfoUnicastTDL, "ClockId", "IPAddressGateway", "ClusterID"),
        VOLM3_EVENT_ROW("gwi", OnGatewayInformation, "GatewayClusterID", "KlokMask", "LokaalIP",
            "LokaallPoortTCP", "LokaalPoortUDP", "PubliekIP", "PubliekPoortTCP", "PubliekPoortUDP",
            "GatewayMCGroup", "MulticastMask", "MulticastPort", "AdminMCastGroup"),
        VOLM3_EVENT_ROW("GLV", OnGatewayLeaveTDL, "ClusterId"),
        VOLM3_EVENT_ROW("gws", OnGatewayStatus, "GatewayClusterID", "IPAdres", "PubliekIP",
            "KlokMask", "Status", "Version"),
        VOLM3_EVENT_ROW("gm", OnGeneralMessage, "MsgID", "MsgType", "MsgText"),
        VOLM3_EVENT_ROW("GM", OnGeneralMessageTDL, "Text", "MsgType", "MsgId"),
        VOLM3_EVENT_ROW("GTZ", OnGotoClockZeroTDL, "ClockId"),
        VOLM3_EVENT_ROW("KKU", OnInitialBuyIntentionLocalBuyerTDL, "BuyingPrice", "BuyingTime",
            "ClusterID", "BuyerID", "ClockId", "DesiredAmount", "Subnumber", "ProductCode"),
        VOLM3_EVENT_ROW("KKM", OnInitialBuyIntentionParluxTDL, "BuyingPrice", "BuyingTime",
            "ClusterID", "BuyerID", "ClockId", "DesiredAmount", "Subnumber", "ProductCode"),
        VOLM3_EVENT_ROW("LCA", OnLineCheckAnswerTDL, "ClusterID", "BuyerID", "LastTime"),
        VOLM3_EVENT_ROW("LO", OnLogOffParluxTDL, "ClusterID"),
        VOLM3_EVENT_ROW("lr", OnLoginResponse, "ClusterID", "LoginResultaat", "MinimumVersie",
            "LaatsteVersie", "UrlVersie", "FTPServer", "FTPServerPort", "FTPUser", "FTPPassword",
            "MulticastMask", "MulticastPort", "AdminMulticastGroup", "ServerPublicIP",
            "ServerPrivateIP", "WebLogin", "WebPassword"),
        VOLM3_EVENT_ROW("LA", OnLoginResponseParluxTDL, "LoginResult", "MulticastMask",
            "MulticastPort", "AdminMulticastGroup", "CurrentVersion", "WorkVersion",
            "ServerPublicIP", "ServerPrivateIP", "UrlNewVersion", "WebLogin", "WebPassword"),
        VOLM3_EVENT_ROW(
            "VFW", OnMezoForwardsTDL, "IpForwardMezo", "PublicIpForwardMezo", "ForwardMezoName"),
        VOLM3_EVENT_ROW("VLR", OnMezoLoginRequestTDL, "MezoIP", "MezoPublicIP"),
        VOLM3_EVENT_ROW("VRF", OnMezoRefreshTDL, "Data"),
        VOLM3_EVENT_ROW(
            "vst", OnMezoStatus, "ClusterID", "LokaalIP", "PubliekIP", "Status", "Version"),
        VOLM3_EVENT_ROW("nms", OnNetworkMonitorStatus, "ClusterID", "IPAdres", "Status", "Version"),
        VOLM3_EVENT_ROW("ALH", OnNextLotHullTDL, "ClockID", "NextLot"),
        VOLM3_EVENT_ROW("AL", OnNextLotTDL, "ClockID", "NextLot"),
        VOLM3_EVENT_ROW("OS", OnOutOfSyncTDL),
        VOLM3_EVENT_ROW("PAM", OnPauseMessageTDL, "ClockID", "PauseText"),
        VOLM3_EVENT_ROW("pc", OnPriceChange, "KlokID", "MuntEenheid", "Ronde", "Positie"),
        VOLM3_EVENT_ROW("PC", OnPriceChangeTDL, "ClockID", "Price", "StepValue"),
        VOLM3_EVENT_ROW("KP", OnPriceInformationTDL, "ClockID", "PriceInfo"),
        VOLM3_EVENT_ROW("rta", OnRoundTripAnswer, "ClusterID", "AanvraagID", "TimeStamp"),
        VOLM3_EVENT_ROW("sta", OnStatus, "KlokID", "StatusID", "StatusData"),
        VOLM3_EVENT_ROW("sub", OnSubnumbers, "BuyerClusterID", "KlokID", "BuyerID", "SubNr",
            "EndUser", "BuyerName", "Allowed"),
        VOLM3_EVENT_ROW("SAB", OnSwitchAudioForBuyerTDL, "BuyerClusterID", "ClockClusterID"),
        VOLM3_EVENT_ROW("Va", OnSwitchAudioTDL, "ClockClusterID", "BuyerClusterID", "Action"),
        VOLM3_EVENT_ROW("TRH", OnTransactionHullTDL, "ClockID", "Transaction"),
        VOLM3_EVENT_ROW("KT", OnTransactionTDL, "ClockID", "Transaction"),
    };
    return rows;
}

#undef VOLM3_EVENT_ROW

// TriggerIndex groups the table's rows by trigger so that one lookup gives every row a message
// should raise.
class TriggerIndex {
public:
    TriggerIndex()
    {
        for (const TVOLM3EventRow& row : AllRows())
            m_byTrigger.push_back(&row);
        // stable_sort keeps the table's order within one trigger. For "LgM" that puts
        // OnClockInfoMulticast before OnClockInfoMulticastTDL.
        std::stable_sort(m_byTrigger.begin(), m_byTrigger.end(),
            [](const TVOLM3EventRow* a, const TVOLM3EventRow* b) {
                return a->Trigger < b->Trigger;
            });
        // Each pass finds the end of one run of equal triggers and stores that run as a span into
        // m_byTrigger. The spans stay valid only because m_byTrigger never changes after this
        // loop.
        for (auto first = m_byTrigger.begin(); first != m_byTrigger.end();) {
            const auto last = std::find_if(first, m_byTrigger.end(),
                [&](const TVOLM3EventRow* row) { return row->Trigger != (*first)->Trigger; });
            // The key is the row's own Trigger view, which points into storage the static table
            // keeps alive.
            m_rows.emplace((*first)->Trigger, std::span<const TVOLM3EventRow* const>(first, last));
            first = last;
        }
    }

    std::span<const TVOLM3EventRow* const> Find(std::string_view Trigger) const
    {
        const auto found = m_rows.find(Trigger);
        // An unknown trigger gives an empty span, not an error, so a caller can simply loop over
        // the result.
        return found == m_rows.end() ? std::span<const TVOLM3EventRow* const>() : found->second;
    }

private:
    std::vector<const TVOLM3EventRow*> m_byTrigger;
    std::unordered_map<std::string_view, std::span<const TVOLM3EventRow* const>> m_rows;
};

} // namespace

// This is a view over the static table in its listed order, not in trigger order.
std::span<const TVOLM3EventRow> TVOLM3EventCatalogue::Rows()
{
    return AllRows();
}

std::span<const TVOLM3EventRow* const> TVOLM3EventCatalogue::RowsOf(std::string_view Trigger)
{
    // The index is built on the first call to RowsOf. For example, "LgM" then yields two rows and
    // an unlisted trigger yields none.
    static const TriggerIndex index;
    return index.Find(Trigger);
}

const TVOLM3EventRow* TVOLM3EventCatalogue::FindEvent(std::string_view Event)
{
    const auto& rows = AllRows();
    // A linear scan that returns the first row whose name matches Event exactly, or nullptr when
    // no name matches.
    const auto found = std::find_if(
        rows.begin(), rows.end(), [&](const TVOLM3EventRow& row) { return row.Event == Event; });
    return found == rows.end() ? nullptr : &*found;
}
