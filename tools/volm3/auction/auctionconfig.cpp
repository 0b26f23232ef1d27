/*
 * Turns the auction's JSON configuration into a Config and back. ParseConfig starts from
 * DefaultConfig and lets a Reader, one per JSON object, overwrite only the keys that are present.
 * Nested objects and arrays get child Readers whose path grows key by key, so every error names
 * the place it came from. Check then applies the cross-field rules to the finished value, and
 * ConfigJson writes all fields back under the same key names. BuyerClock picks a buyer's clock
 * from the result.
 */
#include "auction/auctionconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace volm3::auction {

namespace {

// Builds a catalogue lot for the defaults; CurrencyCode, SetBack and Rival keep the Lot defaults.
Lot MakeLot(const char* Species, const char* Vessel, const char* Size, int WeightKg, int Boxes,
    int StartPrice, int MinimumPrice)
{
    Lot lot;
    lot.Species = Species;
    lot.Vessel = Vessel;
    lot.Size = Size;
    lot.WeightKg = WeightKg;
    lot.Boxes = Boxes;
    lot.StartPrice = StartPrice;
    lot.MinimumPrice = MinimumPrice;
    return lot;
}

// The int that the JSON number Value stands for; Path names it in errors.
int WholeNumber(double Value, const std::string& Path)
{
    // The range test is negated so that any value failing either comparison throws. For example,
    // 3000000000 is out of range here, while 12.5 passes this test and fails the whole-number test
    // below.
    if (!(Value >= std::numeric_limits<int>::min() && Value <= std::numeric_limits<int>::max()))
        throw std::runtime_error(Path + ": out of range");
    if (Value != std::trunc(Value))
        throw std::runtime_error(Path + ": not a whole number");
    // Only values inside int range with no fraction reach this line, so the cast is exact.
    return static_cast<int>(Value);
}

// Reads the keys of one JSON object into a value; Path names it in errors.
class Reader {
public:
    // Path is the dotted location of Object in the file, empty for the root; Name puts it in front
    // of each key.
    Reader(const QJsonObject& Object, std::string Path)
        : m_object(Object)
        , m_path(std::move(Path))
    {
    }

    // Each typed getter leaves Value untouched when Key is absent and throws when Key holds
    // another JSON type, so the caller's earlier value serves as the default.
    void Text(const char* Key, std::string& Value) const
    {
        if (const auto v = Get(Key, QJsonValue::String))
            Value = v->toString().toStdString();
    }
    // JSON numbers all have type Double, so integers are read as doubles and narrowed by
    // WholeNumber; for example, 8003 passes and 8003.5 throws, naming the key.
    void Integer(const char* Key, int& Value) const
    {
        if (const auto v = Get(Key, QJsonValue::Double))
            Value = WholeNumber(v->toDouble(), Name(Key));
    }
    void Number(const char* Key, double& Value) const
    {
        if (const auto v = Get(Key, QJsonValue::Double))
            Value = v->toDouble();
    }
    void Flag(const char* Key, bool& Value) const
    {
        if (const auto v = Get(Key, QJsonValue::Bool))
            Value = v->toBool();
    }
    // Read gets a child Reader whose path is this one's plus Key, such as "audioGateway.local"; an
    // absent object runs nothing.
    void Object(const char* Key, const std::function<void(const Reader&)>& Read) const
    {
        if (const auto v = Get(Key, QJsonValue::Object))
            Read(Reader(v->toObject(), Name(Key)));
    }
    // Replaces List with the array's items, each read over a fresh default.
    template <typename T>
    void List(const char* Key, std::vector<T>& List, const std::function<T()>& Fresh,
        const std::function<void(const Reader&, T&)>& Read) const
    {
        // An absent key keeps the existing list; a present one replaces it entirely, even with an
        // empty array.
        const auto v = Get(Key, QJsonValue::Array);
        if (!v)
            return;
        List.clear();
        const QJsonArray items = v->toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Item paths look like "clocks[1].catalogue[0]", so an error inside a nested item
            // points at that exact item.
            const std::string path = Name(Key) + "[" + std::to_string(i) + "]";
            if (!items[i].isObject())
                throw std::runtime_error(path + ": not an object");
            // Items start from Fresh, not from the old entries, so a listed buyer or clock gets
            // only the struct defaults for the keys it omits.
            T item = Fresh();
            Read(Reader(items[i].toObject(), path), item);
            List.push_back(std::move(item));
        }
    }
    void Integers(const char* Key, std::vector<int>& List) const
    {
        const auto v = Get(Key, QJsonValue::Array);
        if (!v)
            return;
        List.clear();
        const QJsonArray items = v->toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // A non-number element is reported by the array key alone, without its index.
            if (!items[i].isDouble())
                throw std::runtime_error(Name(Key) + ": not a list of numbers");
            List.push_back(
                WholeNumber(items[i].toDouble(), Name(Key) + "[" + std::to_string(i) + "]"));
        }
    }
    // True for any present key, whatever its type, including null.
    bool Has(const char* Key) const { return m_object.contains(QLatin1String(Key)); }

private:
    std::optional<QJsonValue> Get(const char* Key, QJsonValue::Type Type) const
    {
        // QJsonObject::value is Undefined only for a missing key; an explicit null has type Null
        // and therefore throws as a wrong type below.
        const QJsonValue v = m_object.value(QLatin1String(Key));
        if (v.isUndefined())
            return std::nullopt;
        if (v.type() != Type)
            throw std::runtime_error(Name(Key) + ": wrong type");
        return v;
    }
    std::string Name(const char* Key) const
    {
        // At the root the path is empty, so top-level keys are named bare, as in "mode"; below the
        // root they read like "speeds.upMs".
        return m_path.empty() ? std::string(Key) : m_path + "." + Key;
    }

    QJsonObject m_object;
    std::string m_path;
};

// Keys missing from the endpoint object keep the values already in Value, so {"port": 9000} keeps
// the default address.
void ReadEndpoint(const Reader& R, Endpoint& Value)
{
    R.Text("address", Value.Address);
    R.Integer("port", Value.Port);
}

void ReadLot(const Reader& R, Lot& Value)
{
    R.Text("species", Value.Species);
    R.Text("vessel", Value.Vessel);
    R.Text("size", Value.Size);
    R.Integer("weightKg", Value.WeightKg);
    R.Integer("boxes", Value.Boxes);
    R.Integer("startPrice", Value.StartPrice);
    R.Integer("minimumPrice", Value.MinimumPrice);
    R.Integer("currencyCode", Value.CurrencyCode);
    R.Flag("setBack", Value.SetBack);
    // A present competitor object sets Rival, with buyer number and price left at 0 when their
    // keys are absent; without the key, Rival keeps what Value had, which for a fresh Lot is
    // nothing.
    R.Object("competitor", [&](const Reader& C) {
        Competitor rival;
        C.Integer("buyerNumber", rival.BuyerNumber);
        C.Integer("price", rival.Price);
        Value.Rival = rival;
    });
}

QJsonObject EndpointJson(const Endpoint& Value)
{
    return { { "address", QString::fromStdString(Value.Address) }, { "port", Value.Port } };
}

// Writes competitor only when Rival is set, matching ReadLot, which leaves Rival empty when that
// key is missing.
QJsonObject LotJson(const Lot& Value)
{
    QJsonObject lot { { "species", QString::fromStdString(Value.Species) },
        { "vessel", QString::fromStdString(Value.Vessel) },
        { "size", QString::fromStdString(Value.Size) }, { "weightKg", Value.WeightKg },
        { "boxes", Value.Boxes }, { "startPrice", Value.StartPrice },
        { "minimumPrice", Value.MinimumPrice }, { "currencyCode", Value.CurrencyCode },
        { "setBack", Value.SetBack } };
    if (Value.Rival)
        lot["competitor"] = QJsonObject { { "buyerNumber", Value.Rival->BuyerNumber },
            { "price", Value.Rival->Price } };
    return lot;
}

void CheckPort(int Port, const char* Path)
{
    if (Port < 0 || Port > 65535)
        throw std::runtime_error(std::string(Path) + ": must be 0 to 65535");
}

// Runs once after every key is read, so each value is judged on the final configuration and not on
// the order of the keys.
void Check(const Config& Value)
{
    if (Value.Mode != "lan" && Value.Mode != "internet")
        throw std::runtime_error("mode: must be \"lan\" or \"internet\"");
    // Limits both the count and, below, each clock number to 1 through 15.
    if (Value.Clocks.empty() || Value.Clocks.size() > 15)
        throw std::runtime_error("clocks: one to fifteen clocks");
    for (const auto& clock : Value.Clocks) {
        if (clock.Number < 1 || clock.Number > 15)
            throw std::runtime_error("clocks: numbers run from 1 to 15");
        // StartPrice must be strictly above MinimumPrice: 4500 over 1500 passes, and equal prices
        // are refused.
        for (const auto& lot : clock.Catalogue)
            if (lot.CurrencyCode <= 0 || lot.StartPrice <= lot.MinimumPrice)
                throw std::runtime_error("clocks: a lot needs a currency code above 0 and a "
                                         "start price above its minimum price");
    }
    // Intervals must be positive; the agreement window and the pause may be 0.
    if (Value.Speed.UpMs <= 0 || Value.Speed.DownMs <= 0 || Value.Speed.PriceChangeMs <= 0)
        throw std::runtime_error("speeds: every interval must be above 0");
    if (Value.Speed.AgreementWindowMs < 0 || Value.Speed.PauseMs < 0)
        throw std::runtime_error("speeds: agreementWindowMs and pauseMs must not be below 0");
    CheckPort(Value.MulticastPort, "multicastPort");
    CheckPort(Value.Mezo.Port, "mezo.port");
    CheckPort(Value.Gateway.Port, "gateway.port");
    CheckPort(Value.Audio.Local.Port, "audioGateway.local.port");
    CheckPort(Value.Audio.Public.Port, "audioGateway.public.port");
}

} // namespace

// Returns the first clock whose Number equals the buyer's Clock. With no match it falls back to
// the first clock, so Clocks must not be empty, which Check ensures for parsed configurations.
const Clock& BuyerClock(const Config& Settings, const Buyer& Who)
{
    for (const auto& clock : Settings.Clocks)
        if (clock.Number == Who.Clock)
            return clock;
    return Settings.Clocks.front();
}

Config DefaultConfig()
{
    // Mode stays at the struct default, "internet". The defaults give one buyer on clock 1 with
    // limit 80, three rival buyer numbers with chance 0.6 and seed 7, and two clocks that repeat
    // their catalogues.
    Config c;
    c.MezoNetworkID = "0101VE01";
    c.Mezo = { "127.0.0.1", 8003 };
    c.MulticastMask = "239.192.0.";
    c.AdminMulticastGroup = "239.192.0.100";
    c.UpdateUrl = "https://tidelravor.invalid/download";
    c.Gateway = { "127.0.0.2", 8003 };
    c.Audio.ClusterID = "AUDIO01";
    c.Audio.Local = { "127.0.0.1", 8010 };
    c.Audio.Public = { "127.0.0.1", 8011 };
    c.Audio.Voice = "en";
    c.Rivals = { { 204, 317, 422 }, 0.6, 7 };
    c.Buyers = { { "12345678", "demo", 101, false, false, 80, 1 } };
    // Aggregate order is Number, ClusterID, Address, AuctionName, Catalogue, Repeat; the catalogue
    // is filled in just below.
    Clock first { 1, "KLOCK01", "127.0.0.3", "Tidel Nord", {}, true };
    first.Catalogue = {
        MakeLot("Cod", "GG 215 Ellinor", "2", 30, 12, 4500, 1500),
        MakeLot("Haddock", "SD 402 Havstena", "3", 30, 8, 3200, 1000),
        MakeLot("Plaice", "GG 118 Vingaskar", "1", 25, 15, 2800, 900),
        MakeLot("Norway lobster", "LL 77 Skagerack", "2", 10, 6, 9800, 4000),
        MakeLot("Saithe", "GG 680 Westbris", "1", 30, 20, 1900, 600),
        MakeLot("Herring", "VG 33 Ostero", "4", 40, 25, 1200, 400),
    };
    Clock second { 2, "KLOCK02", "127.0.0.4", "Tidel Syd", {}, true };
    second.Catalogue = {
        MakeLot("Mackerel", "LL 265 Nordsjon", "2", 30, 18, 1600, 500),
        MakeLot("Whiting", "SD 7 Grundsund", "3", 25, 10, 2100, 700),
    };
    c.Clocks = { first, second };
    return c;
}

Config ParseConfig(const std::string& Json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(Json), &error);
    // The offset reported is the position in the input where parsing stopped.
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("configuration: " + error.errorString().toStdString() + " at "
            + std::to_string(error.offset));
    if (!document.isObject())
        throw std::runtime_error("configuration: not a JSON object");
    // Starting from the defaults is what lets an empty object become a whole auction, but a
    // present "clocks" or "buyers" array replaces its default list entirely.
    Config c = DefaultConfig();
    const Reader r(document.object(), "");
    r.Text("mode", c.Mode);
    r.Object("mezo", [&](const Reader& M) {
        M.Text("networkId", c.MezoNetworkID);
        ReadEndpoint(M, c.Mezo);
    });
    r.Text("multicastMask", c.MulticastMask);
    r.Integer("multicastPort", c.MulticastPort);
    r.Text("adminMulticastGroup", c.AdminMulticastGroup);
    r.Object("versions", [&](const Reader& V) {
        V.Integer("current", c.CurrentVersion);
        V.Integer("work", c.WorkVersion);
        V.Text("updateUrl", c.UpdateUrl);
    });
    r.Object("gateway", [&](const Reader& G) { ReadEndpoint(G, c.Gateway); });
    r.Object("audioGateway", [&](const Reader& A) {
        A.Flag("enabled", c.Audio.Enabled);
        A.Text("clusterId", c.Audio.ClusterID);
        A.Object("local", [&](const Reader& E) { ReadEndpoint(E, c.Audio.Local); });
        A.Object("public", [&](const Reader& E) { ReadEndpoint(E, c.Audio.Public); });
        A.Text("voice", c.Audio.Voice);
        A.Text("copy", c.Audio.Copy);
    });
    r.Object("heartbeat", [&](const Reader& H) {
        H.Integer("good", c.Heartbeat.Good);
        H.Integer("average", c.Heartbeat.Average);
        H.Integer("bad", c.Heartbeat.Bad);
    });
    r.Object("speeds", [&](const Reader& S) {
        S.Integer("upMs", c.Speed.UpMs);
        S.Integer("downMs", c.Speed.DownMs);
        S.Integer("setBackSteps", c.Speed.SetBackSteps);
        S.Integer("priceChangeMs", c.Speed.PriceChangeMs);
        S.Integer("agreementWindowMs", c.Speed.AgreementWindowMs);
        S.Integer("pauseMs", c.Speed.PauseMs);
    });
    r.Object("competitors", [&](const Reader& R) {
        R.Integers("buyerNumbers", c.Rivals.BuyerNumbers);
        R.Number("chance", c.Rivals.Chance);
        // Seed is unsigned but is read through an int set from the current seed, so an absent key
        // keeps it; a negative JSON seed wraps on the cast back.
        int seed = static_cast<int>(c.Rivals.Seed);
        R.Integer("seed", seed);
        c.Rivals.Seed = static_cast<std::uint32_t>(seed);
    });
    // A buyer item starts from Buyer{}, so an omitted clock means clock 1 and an omitted limit
    // means 0.
    r.List<Buyer>(
        "buyers", c.Buyers, [] { return Buyer {}; },
        [](const Reader& B, Buyer& Value) {
            B.Text("clusterId", Value.ClusterID);
            B.Text("password", Value.Password);
            B.Integer("buyerNumber", Value.BuyerNumber);
            B.Flag("locked", Value.Locked);
            B.Flag("blocked", Value.Blocked);
            B.Integer("limit", Value.Limit);
            B.Integer("clock", Value.Clock);
        });
    r.List<Clock>(
        "clocks", c.Clocks, [] { return Clock {}; },
        [](const Reader& K, Clock& Value) {
            K.Integer("number", Value.Number);
            K.Text("clusterId", Value.ClusterID);
            K.Text("address", Value.Address);
            K.Text("auctionName", Value.AuctionName);
            // Lots read from the file start from Lot{}, so CurrencyCode defaults to 10 and SetBack
            // to true.
            K.List<Lot>(
                "catalogue", Value.Catalogue, [] { return Lot {}; }, ReadLot);
            K.Flag("repeat", Value.Repeat);
        });
    // Any broken rule throws here, after every key has been parsed.
    Check(c);
    return c;
}

// Writes every field, defaults included, under the keys ParseConfig reads, and this includes the
// buyers' passwords.
std::string ConfigJson(const Config& Value)
{
    QJsonArray buyers;
    for (const auto& b : Value.Buyers)
        buyers.append(QJsonObject { { "clusterId", QString::fromStdString(b.ClusterID) },
            { "password", QString::fromStdString(b.Password) }, { "buyerNumber", b.BuyerNumber },
            { "locked", b.Locked }, { "blocked", b.Blocked }, { "limit", b.Limit },
            { "clock", b.Clock } });
    QJsonArray clocks;
    for (const auto& k : Value.Clocks) {
        QJsonArray catalogue;
        for (const auto& lot : k.Catalogue)
            catalogue.append(LotJson(lot));
        clocks.append(QJsonObject { { "number", k.Number },
            { "clusterId", QString::fromStdString(k.ClusterID) },
            { "address", QString::fromStdString(k.Address) },
            { "auctionName", QString::fromStdString(k.AuctionName) }, { "catalogue", catalogue },
            { "repeat", k.Repeat } });
    }
    QJsonArray rivals;
    for (int n : Value.Rivals.BuyerNumbers)
        rivals.append(n);
    QJsonObject mezo = EndpointJson(Value.Mezo);
    mezo["networkId"] = QString::fromStdString(Value.MezoNetworkID);
    const QJsonObject root { { "mode", QString::fromStdString(Value.Mode) }, { "mezo", mezo },
        { "multicastMask", QString::fromStdString(Value.MulticastMask) },
        { "multicastPort", Value.MulticastPort },
        { "adminMulticastGroup", QString::fromStdString(Value.AdminMulticastGroup) },
        { "versions",
            QJsonObject { { "current", Value.CurrentVersion }, { "work", Value.WorkVersion },
                { "updateUrl", QString::fromStdString(Value.UpdateUrl) } } },
        { "gateway", EndpointJson(Value.Gateway) },
        { "audioGateway",
            QJsonObject { { "enabled", Value.Audio.Enabled },
                { "clusterId", QString::fromStdString(Value.Audio.ClusterID) },
                { "local", EndpointJson(Value.Audio.Local) },
                { "public", EndpointJson(Value.Audio.Public) },
                { "voice", QString::fromStdString(Value.Audio.Voice) },
                { "copy", QString::fromStdString(Value.Audio.Copy) } } },
        { "heartbeat",
            QJsonObject { { "good", Value.Heartbeat.Good }, { "average", Value.Heartbeat.Average },
                { "bad", Value.Heartbeat.Bad } } },
        { "speeds",
            QJsonObject { { "upMs", Value.Speed.UpMs }, { "downMs", Value.Speed.DownMs },
                { "setBackSteps", Value.Speed.SetBackSteps },
                { "priceChangeMs", Value.Speed.PriceChangeMs },
                { "agreementWindowMs", Value.Speed.AgreementWindowMs },
                { "pauseMs", Value.Speed.PauseMs } } },
        { "competitors",
            QJsonObject { { "buyerNumbers", rivals }, { "chance", Value.Rivals.Chance },
                { "seed", static_cast<qint64>(Value.Rivals.Seed) } } },
        { "buyers", buyers }, { "clocks", clocks } };
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace volm3::auction
