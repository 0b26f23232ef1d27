// The clock screen's local clock run and bidding.

#include "klokscherm_fixture.h"

#include "eventloop.h"
#include "kloklay.h"
#include "tcolor.h"

#include <QLabel>

#include <chrono>

namespace {

// Reads the Window role of the label's palette, which is the colour each panel-colour check
// compares with a ToQColor value.
QColor Background(const QLabel* Display)
{
    return Display->palette().color(QPalette::Window);
}

// The reply a running clock sends when the price drops below an agreed price. It carries the same
// buyer fields as a buy (B1, 1234, 7, empty, 0, 0), but its price and check fields are both "0".
const std::vector<std::string> NoMoreBuyReply { "0", "0", "B1", "1234", "7", "", "0", "0" };

} // namespace

// The expected data shows a rise of 10 at 20 ms, then a fall of 10 per 30 ms counted from 20 ms.
// At 2000 ms there are floor(1980 / 30) = 66 steps, so the price is 2510 - 660 = 1850. The dial is
// trunc(price / 10) mod 100, which gives 185 mod 100 = 85.
TEST_F(KlokSchermTest, AClockRunRisesBySetBackThenFallsWithTheElapsedTime)
{
    FollowClock();
    StartRun(10, 2500, true);
    ASSERT_TRUE(Screen->ClockRunning());
    EXPECT_EQ(Screen->BuyingState(), TfrmKlok::BuyingOpen);
    EXPECT_TRUE(Screen->StapTimer->Enabled());
    // The stepping timer polls every 5 ms; the price is worked out from the tick time and not from
    // a count of timer ticks.
    EXPECT_EQ(Screen->StapTimer->Interval(), 5);

    struct Step {
        int Ms;
        int Price;
        const char* Text;
        int Dial;
    };
    const Step steps[] = {
        { 0, 2500, " 25.00", 50 }, { 19, 2500, " 25.00", 50 },
        { 20, 2510, " 25.10", 51 }, // the upward phase ends at 2510
        { 49, 2510, " 25.10", 51 }, { 50, 2500, " 25.00", 50 }, { 80, 2490, " 24.90", 49 },
        { 110, 2480, " 24.80", 48 },
        { 2000, 1850, " 18.50", 85 }, // a late tick shows the price of its time
    };
    for (const Step& step : steps) {
        // Tags every failure inside the loop with the tick time it came from.
        SCOPED_TRACE(step.Ms);
        TickAt(step.Ms);
        EXPECT_EQ(Screen->ShownPrice(), step.Price);
        EXPECT_EQ(Screen->ClockPrice(), step.Price);
        EXPECT_EQ(Screen->pnlPrice->text(), step.Text);
        EXPECT_EQ(Screen->pnlMunt->text(), "T");
        EXPECT_EQ(Screen->DialPosition(), step.Dial);
        EXPECT_EQ(Screen->KlokCirkel->activeDot(), step.Dial);
    }
    // After the upward phase the clock reports its top price, 2510, as the starting price, not the
    // 2500 it was started with.
    EXPECT_EQ(Klok->StartingPrice(), 2510);
    EXPECT_TRUE(Sent().empty());
}

// A second StartRun switches the running clock to currency code 5. The dial becomes trunc(1015 /
// 5) mod 100 = 3. The next step gives 1010, and 1010 / 5 = 202 would move the dial to 2, yet it
// stays at 3.
TEST_F(KlokSchermTest, ACurrencyCodeOfFiveMovesTheDialOnlyWhenAPriceIsShown)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    StartRun(5, 1015, false);
    EXPECT_EQ(Screen->pnlMunt->text(), "T") << "keeps its letter";
    EXPECT_EQ(Screen->DialPosition(), 3); // trunc(1015 / 5) mod 100
    TickAt(30);
    EXPECT_EQ(Screen->ShownPrice(), 1010);
    EXPECT_EQ(Screen->pnlPrice->text(), " 10.10");
    EXPECT_EQ(Screen->DialPosition(), 3) << "the step leaves the dial where it is";
    EXPECT_EQ(Screen->KlokCirkel->activeDot(), 3);
}

// Each case lasts 6000 ms. With a down speed of 30, the second case falls 6000 / 30 = 200 steps of
// 10, so the price is 2500 - 2000 = 500. In every case the screen keeps running.
TEST_F(KlokSchermTest, PhasesWithoutSpeedOrStepKeepThePriceAndTheScreenRunning)
{
    FollowClock();
    struct Case {
        const char* Name;
        int CurrencyCode;
        bool SetBack;
        int Up;
        int Down;
        int Price;
    };
    const Case cases[] = {
        { "down speed 0", 10, false, 20, 0, 2500 },
        { "up speed 0 and no set-back steps: falls at once", 10, true, 0, 30, 500 },
        { "currency code 0", 0, false, 20, 30, 2500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The last argument is 0 only in the case whose name says it has no set-back steps.
        StartRun(c.CurrencyCode, 2500, c.SetBack, c.Up, c.Down, c.Up == 0 ? 0 : 10);
        TickAt(0);
        TickAt(6000);
        EXPECT_TRUE(Screen->ClockRunning());
        EXPECT_EQ(Screen->ShownPrice(), c.Price);
    }
}

// The parameters are (use internet, buyer agreement present).
class BuyRequestTest : public KlokSchermTest,
                       public ::testing::WithParamInterface<std::tuple<bool, bool>> { };

// After 60 ms the price has taken two steps of 10, so it is 2480, and that is the price bought. An
// agreement routes the buy as "BR" even when internet is off. Without one, the internet setting
// chooses between "KKU" and the multicast "KKM".
TEST_P(BuyRequestTest, SpaceBuysOnceAtTheShownPrice)
{
    const auto [internet, agreement] = GetParam();
    Settings->SetUseInternet(internet);
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    if (agreement)
        Klok->VOLM3BuyerAgreementTDL(ClockCluster, "B1", Clock, 2450, 555, 0, "OTHER");
    TickAt(60);
    // Clears the log so that Sent() holds only the messages the buy produces.
    Comm->Calls.clear();

    Screen->Buy();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const SentMessage& buy = sent[0];
    if (agreement) {
        EXPECT_EQ(buy.Trigger, "BR");
        EXPECT_EQ(buy.Connection, 2);
        EXPECT_EQ(buy.Address, "127.0.0.4");
    } else if (internet) {
        EXPECT_EQ(buy.Trigger, "KKU");
        EXPECT_EQ(buy.Connection, 4);
        EXPECT_EQ(buy.Address, "127.0.0.3");
    } else {
        EXPECT_EQ(buy.Trigger, "KKM");
        EXPECT_EQ(buy.Connection, 0);
        EXPECT_EQ(buy.Address, "224.4.0.7");
    }
    ASSERT_EQ(buy.Fields.size(), 8u);
    EXPECT_EQ(buy.Fields[0], "2480");
    // The check field varies between runs, so only its range of 1 to 99 is asserted.
    const int check = std::stoi(buy.Fields[1]);
    EXPECT_GE(check, 1);
    EXPECT_LE(check, 99);
    EXPECT_EQ(std::vector<std::string>(buy.Fields.begin() + 2, buy.Fields.end()),
        (std::vector<std::string> { "B1", "1234", "7", "", "0", "0" }));
    EXPECT_EQ(Screen->BuyingState(), TfrmKlok::BuyingDone);
    EXPECT_FALSE(Screen->ClockRunning());
    EXPECT_FALSE(Screen->StapTimer->Enabled());

    Comm->Calls.clear();
    Screen->Buy();
    TickAt(90);
    EXPECT_TRUE(Sent().empty()) << "a second Space in the same run sends nothing";
    EXPECT_EQ(Screen->ShownPrice(), 2480);
}

// Three of the four combinations are run; internet together with an agreement is not one of them.
INSTANTIATE_TEST_SUITE_P(LocalNetworkInternetAndAgreement, BuyRequestTest,
    ::testing::Values(
        std::tuple { false, false }, std::tuple { true, false }, std::tuple { false, true }));

// The agreement at 2480 shows at once, ahead of the running price. At 30 ms and 60 ms the price is
// 2490 and 2480, neither below the agreed price. At 90 ms it is 2470, which triggers the single
// no-more reply.
TEST_F(KlokSchermTest, FallingBelowTheAgreedPriceSendsOneNoMoreReplyAndStops)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    Klok->VOLM3BuyerAgreementTDL(ClockCluster, "B1", Clock, 2480, 555, 0, "OTHER");
    EXPECT_EQ(Screen->AgreedPrice(), 2480);
    EXPECT_EQ(Screen->pnlPrice->text(), " 24.80");
    TickAt(30);
    TickAt(60);
    EXPECT_TRUE(Sent().empty()) << "at the agreed price the clock runs on";
    EXPECT_TRUE(Screen->ClockRunning());

    TickAt(90);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Trigger, "BR");
    EXPECT_EQ(sent[0].Address, "127.0.0.4");
    EXPECT_EQ(sent[0].Fields, NoMoreBuyReply);
    EXPECT_FALSE(Screen->ClockRunning());
    EXPECT_EQ(Screen->pnlPrice->text(), " 24.80") << "the displays are not changed";

    Comm->Calls.clear();
    TickAt(120);
    Screen->Buy();
    EXPECT_TRUE(Sent().empty());
}

// A start of 20 reaches 0 after two falls, at 60 ms. After that the clock stays at 0 and keeps
// running.
TEST_F(KlokSchermTest, WithoutAnAgreementTheClockStopsAtZeroAndSendsNothing)
{
    FollowClock();
    StartRun(10, 20, false);
    for (const int ms : { 0, 30, 60, 90, 3000 })
        TickAt(ms);
    EXPECT_TRUE(Sent().empty()) << "no no-more reply without an agreement";
    EXPECT_TRUE(Screen->ClockRunning());
    EXPECT_EQ(Screen->pnlPrice->text(), "  0.00");
    EXPECT_EQ(Screen->KlokCirkel->activeDot(), 0);
}

// The login buyer is 1234. The same agreement turns the buyer panel green for 1234 and leaves it
// navy for 555.
TEST_F(KlokSchermTest, AnAgreementShowsItsBuyerGreenOnlyForTheOwnNumber)
{
    FollowClock();
    for (const auto& [buyer, colour] :
        { std::pair { 1234, 0x008000u }, std::pair { 555, 0x800000u } }) {
        SCOPED_TRACE(buyer);
        StartRun(10, 2500, false);
        // A new StartRun resets the buyer panel colour that the previous case may have turned
        // green.
        EXPECT_EQ(Background(Screen->pnlBuyer), ToQColor(0x800000)) << "navy at the start";
        TickAt(30);
        Klok->VOLM3BuyerAgreementTDL(ClockCluster, "B1", Clock, 2470, buyer, 0, "X");
        EXPECT_EQ(Screen->pnlBuyer->text(), QString::number(buyer));
        EXPECT_EQ(Screen->pnlPrice->text(), " 24.70");
        EXPECT_EQ(Background(Screen->pnlBuyer), ToQColor(colour));
        // The dot stays at the running price 2490, since 249 mod 100 = 49. It does not move to the
        // agreed 2470, which would give 47.
        EXPECT_EQ(Screen->KlokCirkel->activeDot(), 49);
    }
}

// A refused buy sends nothing, leaves buying open and keeps the clock running. The last case shows
// that a fresh measurement after a lost link lets buying through again.
TEST_F(KlokSchermTest, BuyingIsRefusedForALockedBuyerAndWhileTheLinkShowsRed)
{
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        bool Sends;
    };
    const std::vector<Case> cases = {
        { "locked by the credit limit",
            [&] { Klok->VOLM3CreditLimitTDL(ClockCluster, "B1", Clock, Buyer, true, 80); }, false },
        { "a missed link check",
            [&] { Klok->ZARN_CheckAliveMezoRequestMissed(&Klok->ZARN_CheckAliveMezo, 1, 0, 1); },
            false },
        { "no measurement yet", [&] { Screen->ShowLinkQuality(0, 1); }, false },
        { "link lost, then measured again",
            [&] {
                Screen->ShowLinkLost();
                Screen->ShowLinkQuality(3, 4);
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rebuilding the fixture for each case stops a lock or link state from one case leaking
        // into the next.
        TearDown();
        SetUp();
        FollowClock();
        StartRun(10, 2500, false);
        TickAt(0);
        c.Arrange();
        Comm->Calls.clear();
        Screen->Buy();
        EXPECT_EQ(Sent().size(), c.Sends ? 1u : 0u);
        EXPECT_EQ(Screen->ClockRunning(), !c.Sends);
        EXPECT_EQ(Screen->BuyingState(), c.Sends ? TfrmKlok::BuyingDone : TfrmKlok::BuyingOpen);
    }
}

TEST_F(KlokSchermTest, ALockedBuyerShowsRed)
{
    FollowClock();
    // The login field starts with the fixture's buyer number, 1234, on navy.
    EXPECT_EQ(Screen->txtKoperInlog->text(), "1234");
    EXPECT_EQ(Background(Screen->txtKoperInlog), ToQColor(0x800000));
    Klok->VOLM3CreditLimitTDL(ClockCluster, "B1", Clock, Buyer, true, 80);
    EXPECT_EQ(Background(Screen->txtKoperInlog), ToQColor(0x0000FF));
}

// With the buyer field empty, the buy fails on converting the number. It shows the conversion
// message, sends nothing and stops the clock.
TEST_F(KlokSchermTest, ABuyWithoutABuyerNumberSaysSoAndTheNextRunRunsNormally)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    Screen->txtKoperInlog->clear();
    Screen->Buy();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Dialogs.Messages, (std::vector<QString> { "'' is not a valid integer value" }));
    EXPECT_FALSE(Screen->ClockRunning());

    // Starting again resets the run: after 30 ms the price has fallen one normal step of 10, to
    // 2490.
    StartRun(10, 2500, false);
    TickAt(30);
    EXPECT_TRUE(Screen->ClockRunning());
    EXPECT_EQ(Screen->ShownPrice(), 2490);
}

// The message for KLOK3 leaves the price and the displays alone. Its last value, 100, becomes the
// step, so the next tick gives 2500 - 100 = 2400, and the dial shows 240 mod 100 = 24.
TEST_F(KlokSchermTest, APriceChangeOfAnotherClockSetsOnlyTheStepValue)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    Klok->VOLM3PriceChangeTDL("KLOK3", "B1", 3, 9999, 100);
    EXPECT_EQ(Screen->pnlPrice->text(), " 25.00");
    EXPECT_EQ(Screen->ClockPrice(), 2500);
    TickAt(30);
    EXPECT_EQ(Screen->ShownPrice(), 2400) << "the running clock steps by the new value";
    EXPECT_EQ(Screen->DialPosition(), 24);
    Screen->Buy();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Fields[0], "2400") << "never another clock's price";
}

// A price change for the followed clock shows at once. The dial becomes 230 mod 100 = 30, and a
// buy without a further tick sends that price.
TEST_F(KlokSchermTest, APriceChangeOfTheShownClockIsShownAndBought)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    Klok->VOLM3PriceChangeTDL(ClockCluster, "B1", Clock, 2300, 10);
    EXPECT_EQ(Screen->pnlPrice->text(), " 23.00");
    EXPECT_EQ(Screen->DialPosition(), 30);
    EXPECT_EQ(Screen->KlokCirkel->activeDot(), 30);
    Screen->Buy();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Fields[0], "2300");
}

// The clock is stopped first, so that any start message that leaked through would show as running
// again.
TEST_F(KlokSchermTest, MessagesForAnotherClockChangeNothing)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    Screen->StopClock();
    Klok->VOLM3ClockStartTDL("KLOK3", "B1", 3, 100, 9000, true);
    Klok->VOLM3DataMessage("KLOK3", "B1", 3, "KI", 0, false, false, "1|1|1|100|9000");
    Klok->VOLM3BuyerAgreementTDL("KLOK3", "B1", 3, 8000, 1234, 0, "B1");
    EXPECT_FALSE(Screen->ClockRunning());
    EXPECT_EQ(Screen->pnlPrice->text(), " 25.00");
    EXPECT_EQ(Screen->pnlBuyer->text(), "");
    EXPECT_EQ(Screen->AgreedPrice(), 0);
    EXPECT_EQ(Klok->StartingPrice(), 2500);
    EXPECT_EQ(Klok->ClockUpSpeed(), 20);
}

// Stopping after 30 ms freezes the price at 2490, and the dot stays at 49. A later tick changes
// nothing.
TEST_F(KlokSchermTest, LogoutStopsTheRunWithTheDotAtTheDialPosition)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    TickAt(30);
    Screen->StopClock();
    EXPECT_FALSE(Screen->ClockRunning());
    EXPECT_FALSE(Screen->StapTimer->Enabled());
    EXPECT_EQ(Screen->KlokCirkel->activeDot(), 49);
    TickAt(60);
    EXPECT_EQ(Screen->ShownPrice(), 2490);
}

// Swaps the test tick source for real milliseconds, so only the stepping timer and the event loop
// drive the price. Two falls of 10 bring it to 2480.
TEST_F(KlokSchermTest, TheSteppingTimerRunsTheClockOnTheMonotonicClock)
{
    Screen->SetTickSource([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    });
    FollowClock();
    StartRun(10, 2500, false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Screen->ShownPrice() <= 2480; }));
    EXPECT_TRUE(Screen->ClockRunning());
}
