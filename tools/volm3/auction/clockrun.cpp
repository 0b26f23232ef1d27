/*
 * Runs one clock's catalogue as a state machine driven by two Qt timers. m_ticker calls Tick at
 * the faster step interval to recompute the price, and the single-shot m_phase runs whatever step
 * After stored in m_next. The first Follow while Waiting schedules StartLot, which resets the
 * sales, plans a rival and starts the lot clock. Tick then ends the lot unsold or agrees for the
 * rival, while Receive judges buyers' bids and Agree opens the agreement window. EndLot sends the
 * transactions and NextLot starts the next lot, wraps or closes; each step is broadcast and
 * logged.
 */
#include "auction/clockrun.h"

#include "auction/auctionlog.h"

#include <QTime>

#include <algorithm>

namespace volm3::auction {

namespace {

// How late a buy may arrive and still name a price the clock showed.
constexpr qint64 LatencyMs = 1000;

// Formats the local time of day with a QTime pattern, such as "hh:mm:ss" for transaction rows or
// "hhmm" for the closing message.
std::string Now(const char* Format)
{
    return QTime::currentTime().toString(QLatin1String(Format)).toStdString();
}

} // namespace

bool IsBid(const std::string& Trigger)
{
    return Trigger == "KKM" || Trigger == "KKU" || Trigger == "BR";
}

// Reads field 0 as the price, 2 as the cluster ID, 3 as the buyer number and 4 as the clock; field
// 1 is not read.
Bid ReadBid(const Received& Message)
{
    return { Message.Trigger, Message.Integer(0), Message.Field(2), Message.Integer(3),
        Message.Integer(4) };
}

// The seed adds the clock number to the shared competition seed, so each clock draws its rivals
// from its own sequence.
ClockRun::ClockRun(const Clock& Settings, const Speeds& Speed, Competition Rivals, AuctionLog& Log)
    : m_clock(Settings)
    , m_speed(Speed)
    , m_rivals(std::move(Rivals))
    , m_log(Log)
    , m_random(m_rivals.Seed + static_cast<std::uint32_t>(Settings.Number))
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    // Ticking at the shorter of UpMs and DownMs means at least one tick falls in every price step,
    // rising or falling.
    m_ticker.setInterval(std::min(Speed.UpMs, Speed.DownMs));
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { Tick(); });
    m_phase.setSingleShot(true);
    QObject::connect(&m_phase, &QTimer::timeout, [this] { m_next(); });
    // With an empty catalogue the clock starts closed, so Offer returns nullptr and Current is
    // never indexed.
    if (m_clock.Catalogue.empty())
        m_state = State::Closed;
}

const Lot* ClockRun::Offer() const
{
    // While Waiting or Between, m_index already names the lot to come, so Current is what is
    // offered next.
    return m_state == State::Closed ? nullptr : &Current();
}

JsonObject ClockRun::Event(const char* Name) const
{
    return m_log.Event(Name).Add("clock", m_clock.Number);
}

// With SetBack the price first climbs, then falls. Example: step 5, SetBackSteps 12, UpMs 100,
// DownMs 50, start 200 gives upSteps 3 and upMs 300. At 250 ms the price is 200 + 2*5 = 210. At
// 400 ms it is 215 - (100/50)*5 = 205.
int ClockRun::PriceAt(qint64 ElapsedMs) const
{
    const Lot& lot = Current();
    const qint64 step = lot.CurrencyCode;
    qint64 start = lot.StartPrice;
    qint64 downFrom = 0;
    if (lot.SetBack) {
        // Up by a step every UpMs until SetBackSteps price units are reached.
        const qint64 upSteps
            = m_speed.SetBackSteps > 0 ? (m_speed.SetBackSteps + step - 1) / step : 0;
        const qint64 upMs = upSteps * m_speed.UpMs;
        if (ElapsedMs < upMs)
            return static_cast<int>(start + ElapsedMs / m_speed.UpMs * step);
        start += upSteps * step;
        downFrom = upMs;
    }
    // Integer division holds each price for a whole DownMs interval before the next step down.
    return static_cast<int>(start - (ElapsedMs - downFrom) / m_speed.DownMs * step);
}

void ClockRun::Follow(const Buyer& Who, const std::string& ClusterID)
{
    Broadcast("LE", Fields() << ClusterID << m_clock.Number << Who.BuyerNumber << !Who.Locked);
    Broadcast("BL", Fields() << m_clock.Number << Who.BuyerNumber << Who.Locked << Who.Limit);
    // A buyer following mid-lot gets the lot tables at once; while Waiting they come with
    // StartLot.
    if (m_state == State::Running || m_state == State::Agreed || m_state == State::Between)
        SendLotTables();
    // Only the first Follow while Waiting starts the catalogue; later ones only announce the
    // buyer.
    if (!m_followed && m_state == State::Waiting) {
        m_followed = true;
        m_log.Write(
            Event("catalogue").Add("lots", static_cast<std::int64_t>(m_clock.Catalogue.size())));
        After(m_speed.PauseMs, [this] { StartLot(); });
    }
}

void ClockRun::After(int Ms, std::function<void()> Step)
{
    // Only one step can be pending: a new After replaces m_next and restarts m_phase.
    m_next = std::move(Step);
    m_phase.start(Ms);
}

void ClockRun::SendLotTables()
{
    // m_lastBuyer is set by Agree and is not cleared between lots.
    Broadcast("AG", Fields() << m_clock.Number << CurrentLotTable(Current(), m_lastBuyer));
    Broadcast("AL",
        Fields() << m_clock.Number
                 << NextLotsTable(m_clock.Catalogue, m_index + 1, m_clock.Repeat));
}

void ClockRun::StartLot()
{
    const Lot& lot = Current();
    m_sales.clear();
    PlanRival();
    SendLotTables();
    // Joined as "UpMs|DownMs|SetBackSteps|step|StartPrice", for example "100|50|12|5|200".
    const std::string settings = std::to_string(m_speed.UpMs) + "|" + std::to_string(m_speed.DownMs)
        + "|" + std::to_string(m_speed.SetBackSteps) + "|" + std::to_string(lot.CurrencyCode) + "|"
        + std::to_string(lot.StartPrice);
    Broadcast("dm", Fields() << m_clock.Number << "KI" << 0 << false << false << settings);
    Broadcast(
        "KS", Fields() << m_clock.Number << lot.CurrencyCode << lot.StartPrice << lot.SetBack);
    m_state = State::Running;
    // Restarting the lot clock makes PriceAt count from this lot's start. Zeroing
    // m_lastPriceChange times the first "PC" from that start.
    m_lotClock.start();
    m_lastPriceChange = 0;
    m_ticker.start();
    JsonObject line = Event("lot");
    line.Add("lot", static_cast<std::int64_t>(m_index + 1))
        .Add("species", lot.Species)
        .Add("startPrice", lot.StartPrice)
        .Add("minimumPrice", lot.MinimumPrice)
        .Add("currencyCode", lot.CurrencyCode)
        .Add("setBack", lot.SetBack);
    if (m_rival.BuyerNumber > 0)
        line.Add("rivalBuyer", m_rival.BuyerNumber).Add("rivalPrice", m_rival.Price);
    m_log.Write(line);
    if (OnLotStart)
        OnLotStart(*this, lot, m_index);
}

// A lot's own Rival takes precedence. Otherwise, with probability Chance, a random listed buyer is
// picked with a price from the middle half of the range, rounded down to the step. For example,
// start 200 and minimum 100 draw from 125 to 175, and a draw of 163 with step 5 becomes 160.
void ClockRun::PlanRival()
{
    const Lot& lot = Current();
    m_rival = {};
    if (lot.Rival) {
        m_rival = *lot.Rival;
        return;
    }
    if (m_rivals.BuyerNumbers.empty()
        || std::uniform_real_distribution<double>(0, 1)(m_random) >= m_rivals.Chance)
        return;
    const int span = lot.StartPrice - lot.MinimumPrice;
    std::uniform_int_distribution<int> price(
        lot.MinimumPrice + span / 4, lot.StartPrice - span / 4);
    std::uniform_int_distribution<std::size_t> who(0, m_rivals.BuyerNumbers.size() - 1);
    m_rival.BuyerNumber = m_rivals.BuyerNumbers[who(m_random)];
    m_rival.Price = price(m_random) / lot.CurrencyCode * lot.CurrencyCode;
}

void ClockRun::Tick()
{
    const qint64 elapsed = m_lotClock.elapsed();
    const int price = PriceAt(elapsed);
    // "PC" keeps going out during the agreement window, since the ticker stops only in EndLot.
    if (elapsed - m_lastPriceChange >= m_speed.PriceChangeMs) {
        m_lastPriceChange = elapsed;
        Broadcast("PC", Fields() << m_clock.Number << price << Current().CurrencyCode);
    }
    if (m_state != State::Running)
        return;
    // The rival buys at the first tick where the price has reached its price; elapsed > 0 excludes
    // the lot's very first instant.
    if (m_rival.BuyerNumber > 0 && price <= m_rival.Price && elapsed > 0) {
        Agree(price, m_rival.BuyerNumber, "HALL" + std::to_string(m_rival.BuyerNumber));
        return;
    }
    // MinimumPrice itself is still offered; the lot is unsold only once the price falls below it.
    if (price < Current().MinimumPrice) {
        m_log.Write(Event("unsold").Add("lot", static_cast<std::int64_t>(m_index + 1)));
        EndLot();
    }
}

// Samples the price every 5 ms over the last LatencyMs and accepts anything within one step of
// that range. For example, shown prices 180 to 190 with step 5 accept 175 to 195.
bool ClockRun::Shown(int Price) const
{
    const qint64 now = m_lotClock.elapsed();
    const int step = Current().CurrencyCode;
    int lowest = PriceAt(now);
    int highest = lowest;
    for (qint64 t = std::max<qint64>(0, now - LatencyMs); t <= now; t += 5) {
        lowest = std::min(lowest, PriceAt(t));
        highest = std::max(highest, PriceAt(t));
    }
    return Price >= lowest - step && Price <= highest + step;
}

void ClockRun::Receive(const Bid& Offer, bool Locked)
{
    const bool open = m_state == State::Running || m_state == State::Agreed;
    // When closed, elapsed and the expected price log as 0, and Current is not touched.
    const qint64 elapsed = open ? m_lotClock.elapsed() : 0;
    const int expected = open ? PriceAt(elapsed) : 0;
    const bool noMore = Offer.Trigger == "BR" && Offer.Price == 0;
    const char* verdict = "accepted";
    if (noMore)
        verdict = "noMore";
    else if (!open || Offer.Clock != m_clock.Number)
        verdict = "closed";
    else if (Locked)
        verdict = "locked";
    else if ((Offer.Trigger == "BR") != (m_state == State::Agreed))
        verdict = "late";
    else if (!Shown(Offer.Price))
        verdict = "notShown";
    m_log.Write(Event("bid")
                    .Add("trigger", Offer.Trigger)
                    .Add("price", Offer.Price)
                    .Add("buyer", Offer.BuyerNumber)
                    .Add("elapsedMs", static_cast<std::int64_t>(elapsed))
                    .Add("expectedPrice", expected)
                    .Add("step", open ? Current().CurrencyCode : 0)
                    .Add("verdict", verdict));
    if (std::string(verdict) == "accepted")
        Agree(Offer.Price, Offer.BuyerNumber, Offer.ClusterID);
}

void ClockRun::Agree(int Price, int BuyerNumber, const std::string& ClusterID)
{
    // Only the first agreement of a lot starts the window; later "BR" agreements add sales rows
    // without extending it.
    const bool first = m_state == State::Running;
    m_state = State::Agreed;
    m_lastBuyer = BuyerNumber;
    m_sales.push_back(
        { Now("hh:mm:ss"), m_clock.Number, &Current(), Current().Boxes, Price, BuyerNumber });
    Broadcast("KB", Fields() << m_clock.Number << Price << BuyerNumber << 0 << ClusterID);
    m_log.Write(Event("agreement")
                    .Add("lot", static_cast<std::int64_t>(m_index + 1))
                    .Add("price", Price)
                    .Add("buyer", BuyerNumber)
                    .Add("clusterId", ClusterID));
    if (!first)
        return;
    After(m_speed.AgreementWindowMs, [this] { EndLot(); });
}

void ClockRun::EndLot()
{
    // Both timers stop, so no tick or pending step runs during the pause.
    m_phase.stop();
    m_ticker.stop();
    // An unsold lot sends no "KT".
    if (!m_sales.empty()) {
        Broadcast("KT", Fields() << m_clock.Number << TransactionTable(m_sales));
        m_log.Write(Event("transactions").Add("rows", static_cast<std::int64_t>(m_sales.size())));
    }
    m_state = State::Between;
    After(m_speed.PauseMs, [this] { NextLot(); });
}

void ClockRun::NextLot()
{
    // After the last lot of a 3-lot catalogue, m_index becomes 3. With Repeat it wraps to 0;
    // without it the index equals the size and the clock closes.
    if (++m_index == m_clock.Catalogue.size() && m_clock.Repeat) {
        m_index = 0;
        m_log.Write(Event("catalogue")
                        .Add("lots", static_cast<std::int64_t>(m_clock.Catalogue.size()))
                        .Add("repeat", true));
    }
    if (m_index < m_clock.Catalogue.size()) {
        StartLot();
        return;
    }
    m_state = State::Closed;
    // The closing time goes out as a number, for example 14:05 as 1405.
    Broadcast("LV", Fields() << m_clock.Number << std::stoi(Now("hhmm")));
    m_log.Write(Event("closed"));
}

} // namespace volm3::auction
