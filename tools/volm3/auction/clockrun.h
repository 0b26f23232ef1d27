#pragma once

// One clock of the auction running its lot catalogue: for each lot the
// current lot, the next lots, its settings ("dm" KI) and the clock start,
// then the price falling ("PC"), a buyer agreement ("KB") for the first valid
// buy or for a competing buyer of the hall, more buys ("BR") until the
// agreement window closes, the transactions ("KT") and, after the last lot,
// the auction's end ("LV"), or the first lot again for a clock that repeats.
// What it says goes to its audience.

#include "auction/auctionconfig.h"
#include "auction/auctionnode.h"
#include "auction/lottables.h"
#include "json.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace volm3::auction {

class AuctionLog;

// A buy message ("KKM", "KKU" or "BR") as the clock reads it.
struct Bid {
    std::string Trigger;
    int Price = 0;
    std::string ClusterID;
    int BuyerNumber = 0;
    int Clock = 0;
};

// The bid a "KKM", "KKU" or "BR" message carries; IsBid tells those triggers.
bool IsBid(const std::string& Trigger);
Bid ReadBid(const Received& Message);

class ClockRun {
public:
    ClockRun(const Clock& Settings, const Speeds& Speed, Competition Rivals, AuctionLog& Log);

    int Number() const { return m_clock.Number; }
    const Clock& Settings() const { return m_clock; }
    // The lot on offer: the current one, else the next to come (none after the end).
    const Lot* Offer() const;

    // Sends the buyer's data to the audience, then what is on offer; starts
    // the catalogue with the first buyer.
    void Follow(const Buyer& Who, const std::string& ClusterID);
    // Bids from buyers that are locked are refused.
    void Receive(const Bid& Offer, bool Locked);

    std::function<void(const std::string& Trigger, const Fields& Values)> Broadcast;
    std::function<void(const ClockRun&, const Lot&, std::size_t Index)> OnLotStart;

private:
    enum class State { Waiting, Running, Agreed, Between, Closed };

    // The running lot's price after ElapsedMs, by the client's own rule.
    int PriceAt(qint64 ElapsedMs) const;
    void After(int Ms, std::function<void()> Step);
    void StartLot();
    void SendLotTables();
    void Tick();
    void Agree(int Price, int BuyerNumber, const std::string& ClusterID);
    void EndLot();
    void NextLot();
    void PlanRival();
    bool Shown(int Price) const;
    const Lot& Current() const { return m_clock.Catalogue[m_index]; }
    JsonObject Event(const char* Name) const;

    Clock m_clock;
    Speeds m_speed;
    Competition m_rivals;
    AuctionLog& m_log;
    std::mt19937 m_random;
    State m_state = State::Waiting;
    std::size_t m_index = 0;
    bool m_followed = false;
    QElapsedTimer m_lotClock;
    QTimer m_ticker;
    QTimer m_phase; // single shot: the next lot, the end of the agreement window
    std::function<void()> m_next;
    qint64 m_lastPriceChange = 0;
    Competitor m_rival;
    std::vector<Transaction> m_sales; // of the current lot
    int m_lastBuyer = 0;
};

} // namespace volm3::auction
