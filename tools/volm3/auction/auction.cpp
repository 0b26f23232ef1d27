/*
 * Wires the simulated auction together: a Mezo server for logins and following, one ClockRun per
 * configured clock, and a control input for operator commands. On a LAN each clock has its own
 * link; otherwise all clocks share one internet gateway. Optional speech goes out through an audio
 * gateway. A bid reaches the run of the clock it arrived on, a new lot on one clock is offered as
 * elsewhere on every other clock and spoken, and a buyer who starts following a clock is sent the
 * other clocks' current offers. The Mezo server is built first because the gateway's callback asks
 * it who is logged in.
 */
#include "auction/auction.h"

#include "auction/announcer.h"
#include "auction/auctionlog.h"
#include "auction/clockrun.h"
#include "auction/control.h"
#include "auction/gateway.h"
#include "auction/lanclock.h"
#include "auction/mezoserver.h"
#include "audio/audiogateway.h"
#include "audio/wavfile.h"
#include "cli.h"

#include <QCoreApplication>

namespace volm3::auction {

namespace {

// Splits hundredths into kronor and a remainder: 2550 gives "25 kronor 50", 2500 gives "25
// kronor", and 2505 gives "25 kronor 5", since the remainder is not padded.
std::string Kronor(int Hundredths)
{
    return std::to_string(Hundredths / 100) + " kronor"
        + (Hundredths % 100 ? " " + std::to_string(Hundredths % 100) : std::string());
}

// Index is zero-based but spoken one-based, so index 0 is announced as "Lot 1".
std::string Announcement(const Lot& Current, std::size_t Index)
{
    return "Lot " + std::to_string(Index + 1) + ". " + Current.Species + ", size " + Current.Size
        + ", from " + Current.Vessel + ". " + std::to_string(Current.Boxes) + " boxes of "
        + std::to_string(Current.WeightKg) + " kilos. Starting at " + Kronor(Current.StartPrice)
        + ".";
}

} // namespace

Auction::Auction(Config Settings, AuctionLog& Log)
    : m_config(std::move(Settings))
    , m_log(Log)
{
    m_mezo = std::make_unique<MezoServer>(m_config, m_log);
    m_mezo->OnFollow = [this](int Clock, const Buyer& Who, const std::string& ClusterID) {
        Follow(Clock, Who, ClusterID);
    };
    OpenClocks();
    OpenAudio();
    m_control = std::make_unique<ControlInput>();
    m_control->OnCommand
        = [this](const std::string& Name, const std::string& Argument) { Command(Name, Argument); };
    // The clock count is taken after OpenClocks, so it matches the configured clocks.
    m_log.Write(m_log.Event("ready")
                    .Add("mode", m_config.Mode)
                    .Add("mezo", m_config.Mezo.Address + ":" + std::to_string(m_config.Mezo.Port))
                    .Add("clocks", static_cast<std::int64_t>(m_runs.size())));
}

Auction::~Auction() = default;

void Auction::OpenClocks()
{
    if (!m_config.Lan()) {
        // The single gateway is made before the runs whose Broadcast calls go through it.
        m_gateway = std::make_unique<InternetGateway>(m_config, m_log,
            [this](const std::string& ClusterID) { return m_mezo->LoggedIn(ClusterID); });
        m_gateway->OnBid = [this](int Clock, const Received& Message) { Bid(Clock, Message); };
    }
    for (const auto& clock : m_config.Clocks) {
        auto run = std::make_unique<ClockRun>(clock, m_config.Speed, m_config.Rivals, m_log);
        if (m_config.Lan()) {
            auto lan = std::make_unique<LanClock>(clock, m_config, m_log);
            lan->OnBid
                = [this, number = clock.Number](const Received& Message) { Bid(number, Message); };
            // Captures the raw pointer; m_lanClocks keeps the LanClock alive after the move below.
            run->Broadcast = [lan = lan.get()](const std::string& Trigger, const Fields& Values) {
                lan->Broadcast(Trigger, Values);
            };
            m_lanClocks.push_back(std::move(lan));
        } else {
            run->Broadcast
                = [this, number = clock.Number](const std::string& Trigger, const Fields& Values) {
                      m_gateway->Broadcast(number, Trigger, Values);
                  };
        }
        run->OnLotStart = [this](const ClockRun& Source, const Lot& Current, std::size_t Index) {
            LotStarted(Source, Current, Index);
        };
        m_runs.push_back(std::move(run));
    }
}

void Auction::OpenAudio()
{
    if (!m_config.Audio.Enabled)
        return;
    // Listens on the local endpoint in LAN mode and on the public one otherwise.
    const Endpoint& listen = m_config.Lan() ? m_config.Audio.Local : m_config.Audio.Public;
    m_audio = std::make_unique<AudioGateway>(
        false, nullptr, [this](const std::string& Line) { m_log.WriteRaw("audioGateway", Line); });
    m_audio->Listen({ listen.Address, listen.Port });
    m_announcer = std::make_unique<Announcer>(m_config.Audio.Voice);
    if (!m_config.Audio.Copy.empty())
        m_audioCopy = std::make_unique<GsmWavWriter>(m_config.Audio.Copy);
    // Each spoken PCM is encoded to GSM once, appended to the copy file if one is configured, then
    // streamed.
    m_announcer->OnSpoken = [this](const std::string& Pcm) {
        std::string gsm = EncodeGsm(Pcm);
        if (m_audioCopy)
            m_audioCopy->Append(gsm);
        m_audio->Stream(std::move(gsm));
    };
    m_announcer->OnError = [this](const std::string& Message) {
        m_log.Write(m_log.Event("error").Add("node", "announcer").Add("message", Message));
    };
}

// A linear search by clock number that returns the first match, or null for an unknown clock,
// which Follow and Bid then ignore.
ClockRun* Auction::Run(int Clock) const
{
    for (const auto& run : m_runs)
        if (run->Number() == Clock)
            return run.get();
    return nullptr;
}

void Auction::Follow(int Clock, const Buyer& Who, const std::string& ClusterID)
{
    ClockRun* run = Run(Clock);
    if (!run)
        return;
    run->Follow(Who, ClusterID);
    // The followed clock's channel gets one AO for each other clock that has an offer right now.
    for (const auto& other : m_runs)
        if (other.get() != run)
            if (const Lot* offer = other->Offer())
                run->Broadcast("AO", OfferElsewhere(other->Number(), *offer));
}

void Auction::LotStarted(const ClockRun& Source, const Lot& Current, std::size_t Index)
{
    // Every other clock's channel gets an AO for the new lot; the clock that started it gets none.
    for (const auto& other : m_runs)
        if (other.get() != &Source)
            other->Broadcast("AO", OfferElsewhere(Source.Number(), Current));
    if (m_announcer)
        m_announcer->Say(Announcement(Current, Index));
}

void Auction::Bid(int Clock, const Received& Message)
{
    ClockRun* run = Run(Clock);
    if (!run)
        return;
    const auction::Bid bid = ReadBid(Message);
    const Buyer* who = FindBuyer(m_config, bid.ClusterID);
    // A bid from a cluster with no configured buyer is passed true, the same as a bid from a
    // locked buyer.
    run->Receive(bid, !who || who->Locked);
}

void Auction::Command(const std::string& Name, const std::string& Argument)
{
    m_log.Write(m_log.Event("command").Add("command", Name).Add("argument", Argument));
    // The command is logged first, then matched exactly; heartbeats stay on for any argument other
    // than "off", and an unknown name only logs an error.
    if (Name == "logout")
        m_mezo->ForceLogout(Argument);
    else if (Name == "drop")
        m_mezo->DropLink(Argument);
    else if (Name == "heartbeats")
        m_mezo->AnswerHeartbeats(Argument != "off");
    else if (Name == "quit")
        QCoreApplication::quit();
    else
        m_log.Write(
            m_log.Event("error").Add("node", "control").Add("message", "unknown command " + Name));
}

} // namespace volm3::auction
