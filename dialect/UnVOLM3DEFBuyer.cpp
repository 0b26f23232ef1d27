/*
 * Sets up the buyer dialect on the base VOLM3 engine. The constructor marks the login password
 * field, plus every catalogue field whose name ends in "Password", as secret. Start stores the
 * upper-cased master network ID and then declares the three connections and the routes from the
 * BuyerRoutes table; Stop undoes this in reverse order. The Register methods record a peer and
 * connect it on the connections its application type uses. DispatchMessage raises the first
 * assigned catalogue event for a trigger and otherwise falls back to the base class.
 */
#include "UnVOLM3DEFBuyer.h"

#include "VOLM3EventCatalogue.h"

#include <array>

namespace {

// One route: which connection carries Trigger to peers of ApplicationType, and whether it is sent
// scrambled. In the table, only "li" to Mezo is scrambled.
struct RouteRow {
    const char* Trigger;
    int ApplicationType;
    int ConnectionID;
    bool Scrambled;
};

constexpr int Mezo = TVOLM3DEFBuyer::MezoApplication;
constexpr int Gateway = TVOLM3DEFBuyer::GatewayApplication;
constexpr int Clock = TVOLM3DEFBuyer::ClockApplication;
constexpr int Multicast = TVOLM3DEFBuyer::MulticastGeneral;
constexpr int Unicast = TVOLM3DEFBuyer::UnicastClient;
constexpr int Tcp = TVOLM3DEFBuyer::TCPClient;

// The engine takes the first row whose trigger and application type match.
constexpr std::array<RouteRow, 28> BuyerRoutes = { {
    { "abi", Clock, Unicast, false },
    { "abi", Gateway, Tcp, false },
    { "KX", Gateway, Tcp, false },
    { "KX", Clock, Unicast, false },
    { "bst", Mezo, Tcp, false },
    { "bi", Clock, Multicast, false },
    { "bi", Gateway, Tcp, false },
    { "br", Gateway, Tcp, false },
    { "br", Clock, Unicast, false },
    { "BR", Gateway, Tcp, false },
    { "BR", Clock, Unicast, false },
    { "CA", Mezo, Tcp, false },
    { "clc", Mezo, Tcp, false },
    { "KW", Mezo, Tcp, false },
    { "gm", Mezo, Tcp, false },
    { "gm", Gateway, Tcp, false },
    { "KKU", Gateway, Tcp, false },
    { "KKM", Clock, Multicast, false },
    { "LC", Gateway, Tcp, false },
    { "li", Gateway, Tcp, false },
    { "li", Mezo, Tcp, true },
    { "lo", Mezo, Tcp, false },
    { "LI", Mezo, Tcp, false },
    { "LU", Mezo, Tcp, false },
    { "ra", Clock, Unicast, false },
    { "ra", Gateway, Tcp, false },
    { "rtr", Gateway, Tcp, false },
    { "rtr", Mezo, Tcp, false },
} };

constexpr int LoginPasswordField = 3;

std::string AsciiUpperCase(std::string Text)
{
    for (char& c : Text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return Text;
}

bool IsPasswordField(std::string_view Name)
{
    // The match is case-sensitive, so a name ending in "password" is not marked.
    return Name.ends_with("Password");
}

} // namespace

TVOLM3DEFBuyer::TVOLM3DEFBuyer(TCommEngineLoading Loading)
    : TZARNBaseVOLM3(Loading)
{
    // Field 3 of "LI" is marked explicitly. The loop then marks, under each row's trigger, every
    // field whose name ends in "Password".
    SetSecretField("LI", LoginPasswordField);
    for (const TVOLM3EventRow& row : TVOLM3EventCatalogue::Rows())
        for (int i = 0; i < row.FieldCount(); ++i)
            if (IsPasswordField(row.FieldNames[static_cast<std::size_t>(i)]))
                SetSecretField(std::string(row.Trigger), i);
}

void TVOLM3DEFBuyer::Start(const std::string& NetworkID)
{
    // Only ASCII letters change, so "buyer7" becomes "BUYER7"; other bytes stay as they are.
    SetMasterNetworkID(AsciiUpperCase(NetworkID));
    DeclareConnections();
    DeclareRoutes();
}

void TVOLM3DEFBuyer::Stop()
{
    // Routes are cleared before the connections they name are closed, and the network ID is
    // emptied last.
    ClearRoutes();
    CloseConnections();
    SetMasterNetworkID({});
}

void TVOLM3DEFBuyer::DeclareConnections()
{
    TCommEngine* engine = CommEngine();
    if (!engine)
        return;
    const std::string& adapter = NetworkInterface();
    // The connection IDs given here are the class constants that the route rows and the
    // ConnectUser calls refer to.
    engine->AddConnection(MulticastGeneral, "MulticastGeneral", TZARNConnectionType::Multicast,
        adapter, 8002, {}, 8002, true);
    engine->AddConnection(
        TCPClient, "TCPClient", TZARNConnectionType::TCPClient, adapter, 0, {}, 8003, true);
    engine->AddConnection(
        UnicastClient, "UnicastClient", TZARNConnectionType::Unicast, adapter, 0, {}, 8001, true);
}

void TVOLM3DEFBuyer::DeclareRoutes()
{
    for (const RouteRow& row : BuyerRoutes)
        AddRoute(row.Trigger, row.ApplicationType, row.ConnectionID, row.Scrambled);
}

void TVOLM3DEFBuyer::AddRoute(
    const std::string& Trigger, int ApplicationType, int ConnectionID, bool Scrambled)
{
    Routes().Add(Trigger, ApplicationType, ConnectionID, Scrambled);
}

void TVOLM3DEFBuyer::RegisterMezo(const std::string& NetworkID, const std::string& Address)
{
    // The peer is connected only when RegisterApplication reports it as new, so registering a
    // known peer opens nothing.
    if (RegisterApplication(NetworkID, MezoApplication, Address))
        ConnectUser(NetworkID, Address, TCPClient);
}

void TVOLM3DEFBuyer::RegisterClock(const std::string& NetworkID, const std::string& Address)
{
    if (!RegisterApplication(NetworkID, ClockApplication, Address))
        return;
    // A clock peer is reached both over the multicast group and over the unicast connection.
    ConnectUser(NetworkID, Address, MulticastGeneral);
    ConnectUser(NetworkID, Address, UnicastClient);
}

void TVOLM3DEFBuyer::RegisterGateway(const std::string& NetworkID, const std::string& Address)
{
    if (RegisterApplication(NetworkID, GatewayApplication, Address))
        ConnectUser(NetworkID, Address, TCPClient);
}

void TVOLM3DEFBuyer::UnregisterMezo(const std::string& NetworkID)
{
    // The TCP link is dropped before the peer is forgotten. Gateways also use TCPClient, so
    // UnregisterGateway reuses this.
    DisconnectUser(NetworkID, TCPClient);
    UnregisterApplication(NetworkID);
}

void TVOLM3DEFBuyer::UnregisterGateway(const std::string& NetworkID)
{
    UnregisterMezo(NetworkID);
}

void TVOLM3DEFBuyer::DispatchMessage(int ConnectionID, const std::string& NetworkID,
    const std::string& RemoteHost, int RemotePort, const std::string& Trigger, TVariantArray& Data)
{
    // The first catalogue row for Trigger that has a handler wins. When no row has one, the
    // message goes to the base class's path.
    for (const TVOLM3EventRow* row : TVOLM3EventCatalogue::RowsOf(Trigger)) {
        if (row->Assigned(*this)) {
            row->Raise(*this, NetworkID, Data);
            return;
        }
    }
    TZARNBaseVOLM3::DispatchMessage(ConnectionID, NetworkID, RemoteHost, RemotePort, Trigger, Data);
}
