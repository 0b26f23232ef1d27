// The clock screen's displays, lists, link quality and delayed messages.

#include "klokscherm_fixture.h"

#include "eventloop.h"
#include "kloklay.h"
#include "tcolor.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

namespace {

// The screen colours a display through its palette's Window role, so that is the colour read here.
QColor Background(const QLabel* Display)
{
    return Display->palette().color(QPalette::Window);
}

// Titles come from the model's horizontal header, one per model column.
QStringList Headers(const QTableView* View)
{
    QStringList titles;
    for (int column = 0; column < View->model()->columnCount(); ++column)
        titles << View->model()->headerData(column, Qt::Horizontal).toString();
    return titles;
}

QString Cell(const QTableView* View, int Row, int Column)
{
    return View->model()->index(Row, Column).data().toString();
}

// Row 0 is read, so the view needs at least one row. Vertical flags are masked off so only the
// horizontal alignment is compared.
Qt::Alignment Alignment(const QTableView* View, int Column)
{
    return View->model()->index(0, Column).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
        & Qt::AlignHorizontal_Mask;
}

// Grey is the colour of idle link boxes and Red of lost ones.
const QColor Grey = ToQColor(0x808080);
const QColor Red = ToQColor(0x0000FF);

} // namespace

TEST_F(KlokSchermTest, ANewScreenShowsNoClockAndNoLogin)
{
    EXPECT_EQ(Screen->windowTitle(), "Zorur (1.1.2)");
    EXPECT_EQ(Screen->txtKloknummer->text(), "0");
    EXPECT_EQ(Screen->ClockNumber(), 0);
    EXPECT_EQ(Screen->BuyingState(), TfrmKlok::BuyingNone);
    EXPECT_FALSE(Screen->ClockRunning());
    // StapTimer stays disabled until a clock run starts.
    EXPECT_FALSE(Screen->StapTimer->Enabled());
    EXPECT_EQ(Screen->MezoText(), "Not Ok");
    EXPECT_EQ(Background(Screen->txtMezo), ToQColor(0x800000));
    for (const QLabel* box : { Screen->txtMezoLastTime, Screen->txtMezoAverageTime }) {
        EXPECT_EQ(Background(box), Grey);
        EXPECT_TRUE(box->text().isEmpty());
    }
    EXPECT_FALSE(Screen->stxRondes->isVisible());
    EXPECT_FALSE(Screen->lblRondes->isVisible());
    EXPECT_FALSE(Screen->txtLimiet->isVisible());
    EXPECT_EQ(Screen->tabInformatie->tabText(0), "Active &klock");
    EXPECT_EQ(Screen->tabInformatie->currentIndex(), 0);
    EXPECT_EQ(Screen->ntbLinks->currentWidget()->objectName(), "Aanvoer");
    EXPECT_EQ(Screen->ntbVolgendePartij->currentWidget()->objectName(), "Gewoon");
    EXPECT_EQ(Screen->ntbLaatsteTrans->currentWidget()->objectName(), "Gewoon");
    EXPECT_EQ(Screen->pnlPrice->accessibleName(), "Price");
    EXPECT_EQ(Screen->findChild<QLabel*>("pnlGrower"), Screen->pnlGrower);
}

TEST_F(KlokSchermTest, TheClockNumberIsTheShownNumberFrom0To15)
{
    const std::pair<const char*, int> cases[]
        = { { "7", 7 }, { "15", 15 }, { "16", 0 }, { "-1", 0 }, { "", 0 }, { "x", 0 } };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE(text);
        Screen->txtKloknummer->setText(text);
        EXPECT_EQ(Screen->ClockNumber(), number);
    }
}

TEST_F(KlokSchermTest, FollowingAClockShowsItsNumberAuctionBuyerAndLimit)
{
    FollowClock();
    EXPECT_EQ(Screen->txtKloknummer->text(), "7");
    EXPECT_EQ(Screen->txtVeiling->text(), "Zorur 7");
    EXPECT_EQ(Screen->txtKoperInlog->text(), "1234");
    EXPECT_EQ(Screen->BuyerNumber(), 1234);
    Klok->VOLM3CreditLimitTDL(ClockCluster, "B1", Clock, Buyer, false, 80);
    // A credit limit of 80 is shown as "80 %".
    EXPECT_EQ(Screen->txtLimiet->text(), "80 %");
    Screen->SetShowLimitFlag(false);
    // Clearing the flag changes nothing until ShowLimit redraws, which then shows dashes.
    Screen->ShowLimit();
    EXPECT_EQ(Screen->txtLimiet->text(), "-----");
}

TEST_F(KlokSchermTest, TheCurrentLotFillsThePanelsByTheirTags)
{
    FollowClock();
    // The panels take fields by their position in the table, not by name, so pnlAantal and pnlVak
    // both show the second field.
    const std::vector<TTableColumn> seven { { "Description",
                                                                        FieldType::String },
        { "Aantal", FieldType::Integer }, { "Sortering", FieldType::String },
        { "Saldo", FieldType::Integer }, { "Grower", FieldType::Integer },
        { "Packing", FieldType::String }, { "LastBuyer", FieldType::Integer } };
    Klok->VOLM3CurrentLotTDL(ClockCluster, "B1", Clock,
        TableText(seven,
            { { std::string("Torsk"), std::int64_t { 12 }, std::string("A2"), std::int64_t { 340 },
                std::int64_t { 88 }, std::string("L\xe5" "da"), std::int64_t { 4321 } } }));
    const std::pair<QLabel*, QString> shown[]
        = { { Screen->pnlArtikel, "Torsk" }, { Screen->pnlAantal, "12" }, { Screen->pnlVak, "12" },
              { Screen->pnlVaartuig, "A2" }, { Screen->Panel3, "340" }, { Screen->pnlGrower, "88" },
              { Screen->pnlGewogen,
                  QString::fromLatin1("L\xe5"
                                      "da") },
              { Screen->pnlLastbuyer, "4321" } };
    for (const auto& [panel, text] : shown)
        EXPECT_EQ(panel->text(), text) << panel->objectName().toStdString();

    Klok->VOLM3CurrentLotTDL(ClockCluster, "B1", Clock,
        TableText({ { "Description", FieldType::String }, { "Aantal", FieldType::Integer } },
            { { std::string("Sill"), std::int64_t { 3 } } }));
    EXPECT_EQ(Screen->pnlArtikel->text(), "Sill");
    EXPECT_EQ(Screen->pnlVak->text(), "3");
    // The second table has only two fields, so panels tagged beyond them keep their old text;
    // pnlPrice carries tag 0.
    EXPECT_EQ(Screen->pnlGrower->text(), "88") << "a tag beyond the fields is left alone";
    EXPECT_EQ(Screen->pnlPrice->property("Tag").toInt(), 0);
}

TEST_F(KlokSchermTest, TheListsShowTheirTablesColumnsByFieldName)
{
    FollowClock();
    // The list picks its columns by field name and in its own order. Levnr ends up last, and
    // "Extra" is left out.
    Klok->VOLM3NextLotTDL(ClockCluster, "B1", Clock,
        TableText({ { "Levnr", FieldType::Integer }, { "Extra", FieldType::String },
                      { "Aantal", FieldType::Integer }, { "Description", FieldType::String } },
            { { std::int64_t { 88 }, std::string("x"), std::int64_t { 5 }, std::string("Torsk") },
                { std::int64_t { 89 }, std::string("y"), std::int64_t { 7 },
                    std::string("Sill") } }));
    const QTableView* next = Screen->dbgNextlots;
    EXPECT_EQ(Headers(next), (QStringList { "Beskrivning", "Antal", "Odlare Nr" }));
    ASSERT_EQ(next->model()->rowCount(), 2);
    EXPECT_EQ(Cell(next, 1, 0), "Sill");
    EXPECT_EQ(Cell(next, 1, 1), "7");
    EXPECT_EQ(Cell(next, 1, 2), "89");
    EXPECT_EQ(Alignment(next, 0), Qt::AlignLeft);
    EXPECT_EQ(Alignment(next, 1), Qt::AlignRight);
    EXPECT_EQ(Alignment(next, 2), Qt::AlignHCenter);
    // Column widths are fixed by the screen, not derived from the data.
    EXPECT_EQ(next->columnWidth(0), 161);
    EXPECT_EQ(next->columnWidth(1), 51);
    EXPECT_EQ(next->columnWidth(2), 71);

    Klok->VOLM3TransactionTDL(ClockCluster, "B1", Clock,
        TableText({ { "Description", FieldType::String }, { "Aantal", FieldType::Integer },
                      { "SalesPrice", FieldType::Integer }, { "Sortering", FieldType::String },
                      { "Buyer", FieldType::Integer } },
            { { std::string("Torsk"), std::int64_t { 5 }, std::int64_t { 2480 }, std::string("A2"),
                std::int64_t { Buyer } } }));
    const QTableView* transactions = Screen->dbgTransacties;
    EXPECT_EQ(
        Headers(transactions), (QStringList { "Beskrivning", "Antal", "Pris", "SorteringNr" }));
    ASSERT_EQ(transactions->model()->rowCount(), 1);
    EXPECT_EQ(Cell(transactions, 0, 2), "2480");
    EXPECT_EQ(Alignment(transactions, 1), Qt::AlignHCenter);
    EXPECT_EQ(Alignment(transactions, 2), Qt::AlignRight);
    EXPECT_EQ(Alignment(transactions, 3), Qt::AlignHCenter);
    EXPECT_EQ(transactions->columnWidth(0), 129);
}

TEST_F(KlokSchermTest, LinkQualityColoursTheTwoBoxes)
{
    // Each status 0 to 4 selects one colour by index for the last-time box and the average-time
    // box. Passing 4 - status checks both boxes in one loop.
    const std::uint32_t colours[] = { 0x0000FF, 0x008000, 0x00FFFF, 0x004080FF, 0x0000FF };
    for (int status = 0; status <= 4; ++status) {
        SCOPED_TRACE(status);
        Screen->ShowLinkQuality(status, 4 - status);
        EXPECT_EQ(Background(Screen->txtMezoLastTime), ToQColor(colours[status]));
        EXPECT_EQ(Background(Screen->txtMezoAverageTime), ToQColor(colours[4 - status]));
    }
    // Any quality report resets a missing-link text such as "MISS 3" to "OK" and takes away the
    // red colour.
    Screen->SetMezoText("MISS 3");
    Screen->SetMezoColor(0x0000FF);
    Screen->ShowLinkQuality(1, 3);
    EXPECT_EQ(Background(Screen->txtMezoLastTime), ToQColor(0x008000));
    EXPECT_EQ(Background(Screen->txtMezoAverageTime), ToQColor(0x004080FF));
    EXPECT_EQ(Screen->MezoText(), "OK");
    EXPECT_EQ(Background(Screen->txtMezo), ToQColor(0x800000)) << "a recovered link is not red";
    // A lost link paints both boxes red, whatever their last status was.
    Screen->ShowLinkLost();
    EXPECT_EQ(Background(Screen->txtMezoLastTime), Red);
    EXPECT_EQ(Background(Screen->txtMezoAverageTime), Red);
}

TEST_F(KlokSchermTest, TheEndOfAnAuctionClearsTheLotAndSaysSoLater)
{
    FollowClock();
    StartRun(10, 2500, false);
    TickAt(0);
    // Closing the auction blanks the coin, price and auction displays at once.
    Klok->VOLM3AuctionClosedTDL(ClockCluster, "B1", Clock, 0);
    for (const QLabel* display : { Screen->pnlMunt, Screen->pnlPrice, Screen->txtVeiling })
        EXPECT_TRUE(display->text().isEmpty()) << display->objectName().toStdString();
    // The finish message is queued, so it appears only after the close handler has returned.
    EXPECT_TRUE(Dialogs.Messages.empty()) << "not before the handler has returned";
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Dialogs.Messages.empty(); }));
    EXPECT_EQ(Dialogs.Messages, (std::vector<QString> { "Auction Zorur 7 is finished. " }));
}

TEST_F(KlokSchermTest, ABurstOfDelayedMessagesShowsOnlyTheLastOnce)
{
    // A second delayed message before the first is due replaces it, so only "second" is shown, and
    // only once.
    Screen->ShowMessageLater(50, "first");
    Screen->ShowMessageLater(50, "second");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Dialogs.Messages.empty(); }));
    ProcessEventsFor(150);
    EXPECT_EQ(Dialogs.Messages, (std::vector<QString> { "second" }));
}

TEST_F(KlokSchermTest, OtherClocksOffersKeepOneRowPerClock)
{
    FollowClock();
    // Offers are kept one row per clock. Clock 7's second offer replaces its first, and clock 16
    // is rejected as outside 0 to 15.
    Klok->VOLM3ActualOfferTDL(ClockCluster, "B1", Clock, "GG12", "Torsk", 120, 0);
    Klok->VOLM3ActualOfferTDL(ClockCluster, "B1", Clock, "GG13", "Sill", 80, 0);
    Klok->VOLM3ActualOfferTDL("KLOK3", "B1", 3, "UK1", "Makrill", 40, 0);
    Klok->VOLM3ActualOfferTDL("KLOK3", "B1", 16, "XX", "Nothing", 1, 0);
    TMemTable& offers = Screen->dsactueel();
    ASSERT_EQ(offers.RecordCount(), 2);
    const QTableView* view = Screen->dbgActueel;
    EXPECT_EQ(Cell(view, 0, 0), "7");
    EXPECT_EQ(Cell(view, 0, 1), "Zorur 7");
    EXPECT_EQ(Cell(view, 0, 2), "GG13");
    EXPECT_EQ(Cell(view, 0, 3), "Sill");
    EXPECT_EQ(Cell(view, 0, 4), "80");
    EXPECT_EQ(Cell(view, 1, 0), "3");
    // Every handled offer is taken out of the clock's pending slot.
    EXPECT_EQ(Klok->ActualOffer(Clock).ClockID, 0) << "nothing left pending";

    EXPECT_EQ(Screen->tabInformatie->tabText(1), "Other clocks");
    // With two tabs, SelectNextInfoTab goes to Other clocks and then wraps back to tab 0.
    Screen->SelectNextInfoTab();
    EXPECT_EQ(Screen->tabInformatie->currentWidget(), Screen->dbgActueel);
    Screen->SelectNextInfoTab();
    EXPECT_EQ(Screen->tabInformatie->currentIndex(), 0);
}

TEST_F(KlokSchermTest, ResettingClearsLotLoginAndLinkDisplays)
{
    FollowClock();
    Klok->VOLM3CurrentLotTDL(ClockCluster, "B1", Clock,
        TableText(
            { { "D", FieldType::String }, { "A", FieldType::Integer }, { "S", FieldType::String },
                { "P", FieldType::Integer }, { "G", FieldType::Integer },
                { "F", FieldType::String }, { "L", FieldType::Integer } },
            { { std::string("Torsk"), std::int64_t { 12 }, std::string("A2"), std::int64_t { 340 },
                std::int64_t { 88 }, std::string("Box"), std::int64_t { 4321 } } }));
    Klok->VOLM3ActualOfferTDL("KLOK3", "B1", 3, "UK1", "Makrill", 40, 0);
    StartRun(10, 2500, false);
    TickAt(0);
    Klok->VOLM3BuyerAgreementTDL(ClockCluster, "B1", Clock, 2500, 555, 0, "X");
    Screen->ShowLinkQuality(1, 2);

    Screen->StopClock();
    // StopClock first, so that ResetScreen runs on a clock that is no longer running.
    Screen->ResetScreen();
    for (const QLabel* display :
        { Screen->pnlMunt, Screen->pnlPrice, Screen->pnlAantal, Screen->pnlBuyer,
            Screen->txtVeiling, Screen->pnlArtikel, Screen->pnlVaartuig, Screen->pnlGewogen,
            Screen->pnlVak, Screen->pnlGrower, Screen->txtKoperInlog, Screen->txtKloknummer })
        EXPECT_TRUE(display->text().isEmpty()) << display->objectName().toStdString();
    // Panel3 and pnlLastbuyer are not cleared by a reset; the next lot overwrites them.
    EXPECT_EQ(Screen->Panel3->text(), "340") << "kept until the next lot";
    EXPECT_EQ(Screen->pnlLastbuyer->text(), "4321");
    EXPECT_EQ(Screen->dscurrentlot().RecordCount(), 0);
    EXPECT_EQ(Screen->dsactueel().RecordCount(), 0);
    EXPECT_EQ(Screen->MezoText(), "Not Ok");
    for (const QLabel* box : { Screen->txtMezoLastTime, Screen->txtMezoAverageTime })
        EXPECT_EQ(Background(box), Grey);
    EXPECT_EQ(Screen->ClockNumber(), 0);
}

TEST_F(KlokSchermTest, TestModeShowsTheRoundsNumber)
{
    // The result is the test mode after the call. A false argument leaves it off, and each true
    // argument flips it, on and then off.
    EXPECT_FALSE(Screen->UpdateTestModeDisplay(false));
    EXPECT_TRUE(Screen->UpdateTestModeDisplay(true));
    EXPECT_TRUE(Settings->TestMode());
    EXPECT_TRUE(Screen->stxRondes->isVisible());
    EXPECT_TRUE(Screen->lblRondes->isVisible());
    Screen->ShowPrice(2590);
    // The rounds display shows the price in whole units: 2590 / 100 gives "25".
    EXPECT_EQ(Screen->stxRondes->text(), "25");
    EXPECT_FALSE(Screen->UpdateTestModeDisplay(true));
    EXPECT_FALSE(Screen->stxRondes->isVisible());
}
