#include "klokdatamod_fixture.h"

#include "tabletext.h"

using Strings = std::vector<std::string>;

namespace {

// Column layout of a transactions table: a string lot of size 8 and an integer buyer.
const std::vector<TTableColumn> TransactionColumns
    = { { "Lot", FieldType::String, 8 }, { "Buyer", FieldType::Integer } };

// The same two columns with other letter case and the buyer as text, to show that the buyer field
// is found in any case and that its text value is compared as a number.
const std::vector<TTableColumn> TextBuyerColumns
    = { { "lot", FieldType::String, 8 }, { "BUYER", FieldType::String, 8 } };

// Encodes (lot, buyer) pairs as a transactions table text, the payload of a "KT" message; an empty
// list gives a table with columns and no rows.
std::string Transactions(const std::vector<std::pair<std::string, int>>& Rows)
{
    std::vector<std::vector<TFieldValue>> rows;
    for (const auto& [lot, buyer] : Rows)
        rows.push_back({ lot, std::int64_t { buyer } });
    return TableText(TransactionColumns, rows);
}

// The lots of a transactions table, top to bottom.
Strings Lots(const TMemTable& Table)
{
    Strings lots;
    // Reads the display text of field "Lot" row by row, so the test sees the order the module
    // left.
    for (int row = 0; row < Table.RecordCount(); ++row)
        lots.push_back(Table.RowDisplayText(row, Table.FindField("Lot")).toStdString());
    return lots;
}

} // namespace

class KlokClockTest : public KlokTest {
protected:
    void SetUp() override
    {
        KlokTest::SetUp();
        Login();
        Scherm.Calls.clear();
        ClearSent();
    }
};

TEST_F(KlokClockTest, ClockInformationFollowsTheClockAsTheModeSays)
{
    struct Case {
        bool Internet;
        std::string Gateway;
        Strings Connected;
        std::string Trigger;
        std::string Receiver;
        Strings Fields;
        Strings Screen;
    };
    // The version number that the "li" message is expected to carry.
    const std::string version = std::to_string(Klok->VOLM3.ApplicationVersion());
    const Strings selected = { "SetClockNumber(7)", "ClockSelected()" };
    const std::vector<Case> cases = {
        { false, "", { "0 127.0.0.7", "2 127.0.0.7", "0 224.4.0.7" }, "KW", MezoAddress,
            { OwnID, "0", "7", "F" }, selected },
        { false, "127.0.0.70", { "0 127.0.0.7", "2 127.0.0.7", "0 224.4.0.7" }, "KW", MezoAddress,
            { OwnID, "0", "7", "F" }, selected },
        { true, "127.0.0.70", { "4 127.0.0.70" }, "li", "127.0.0.70",
            { OwnID, "", "2", version, "T" }, {} },
        { true, "", {}, "KW", MezoAddress, { OwnID, "0", "7", "T" }, selected },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Internet) + " " + c.Gateway);
        // The internet setting is written before Create, and every case gets a new module, a new
        // login and empty logs. Scherm.Clock is reset so that no clock is selected.
        Settings->SetUseInternet(c.Internet);
        Create();
        Login();
        Scherm.Calls.clear();
        Scherm.Clock = 0;
        ClearSent();
        ClockInfo(7, "C7", c.Gateway);
        EXPECT_EQ(CallArguments("ConnectPeer"), c.Connected);
        const std::vector<SentMessage> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Trigger, c.Trigger);
        EXPECT_EQ(sent[0].Address, c.Receiver);
        EXPECT_EQ(sent[0].Fields, c.Fields);
        EXPECT_EQ(Scherm.Calls, c.Screen);
        EXPECT_EQ(Klok->AuctionName(7), "Auction 7");
        EXPECT_EQ(Klok->ClockClusterID(7), "C7");
        // The link is closed before the next case builds a new module.
        Klok->CloseMezoLink();
    }
}

TEST_F(KlokClockTest, TheMulticastClockInformationIsHandledAlike)
{
    // "LgM" arrives from the clock's own cluster on connection 0 and has the same effect as "LgU":
    // one "KW" and the clock selected.
    Receive("C3", "LgM", { "3", "Auction 3", "A", "F", "127.0.0.3", "", "F", "C3" }, 0);
    EXPECT_EQ(SentOf("KW").size(), 1u);
    EXPECT_EQ(Scherm.Calls, (Strings { "SetClockNumber(3)", "ClockSelected()" }));
}

TEST_F(KlokClockTest, ClockNumbersOutsideTheTablesChangeNothing)
{
    // -1, 16 and the largest int all lie outside clocks 0 to 15. The same clock number is given to
    // clock info, auction end, buyer data and credit limit.
    for (const std::string clock : { "-1", "16", "2147483647" }) {
        SCOPED_TRACE(clock);
        Receive(MezoID, "LgU", { clock, "Auction", "A", "F", "127.0.0.7", "", "F", "C9" });
        Receive(MezoID, "LV", { clock, "0" });
        Receive(MezoID, "LE", { OwnID, clock, "42", "T" });
        Receive(MezoID, "BL", { clock, "0", "T", "50" });
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Comm->CallsOf("ConnectPeer").empty());
    EXPECT_TRUE(Scherm.Calls.empty());
}

TEST_F(KlokClockTest, AClosedAuctionLeavesItsGroupsAndAReturningClockIsJoinedAgain)
{
    ClockInfo(4, "C4", "", "127.0.0.4");
    Scherm.Calls.clear();
    ClearSent();
    Receive("C4", "LV", { "4", "1700" });
    EXPECT_EQ(CallArguments("LeaveGroup"), Strings { "0 224.4.0.4" });
    EXPECT_EQ(Scherm.Calls, Strings { "AuctionFinished(4)" });
    EXPECT_EQ(Scherm.Clock, 4) << "the clock number is kept";

    Scherm.Calls.clear();
    ClearSent();
    ClockInfo(4, "C4", "", "127.0.0.4");
    EXPECT_EQ(CallArguments("ConnectPeer"), Strings { "0 224.4.0.4" });
    EXPECT_EQ(Scherm.Calls, (Strings { "SetClockNumber(4)", "ClockSelected()" }));
}

// "LE" fields: buyer id, clock, buyer number, flag. It fills a clock's entry only for OwnID
// written exactly ("BUYER7" does not match) and never for clock 0. A repeated number keeps the
// lock and limit: see the row with 42 after the "BL". "BL" fields: clock, buyer number, locked,
// limit. It applies only when the number equals the stored one (42, not 41). A new number on clock
// 15 starts a fresh entry.
TEST_F(KlokClockTest, BuyerDataAndCreditLimitFillOnlyThisBuyersEntries)
{
    struct Case {
        std::string Trigger;
        Strings Fields;
        int Clock;
        TdmKlok::TBuyerData Expected;
        bool Shown;
    };
    // In order: each row starts from what the rows before it left.
    const std::vector<Case> cases = {
        { "LE", { OwnID, "3", "42", "T" }, 3, { 42, false, 0 }, true },
        { "LE", { "BUYER7", "3", "43", "F" }, 3, { 42, false, 0 }, false },
        { "LE", { "other", "3", "44", "F" }, 3, { 42, false, 0 }, false },
        { "LE", { OwnID, "0", "45", "F" }, 0, { 0, false, 0 }, false },
        { "BL", { "3", "42", "T", "80" }, 3, { 42, true, 80 }, true },
        { "BL", { "3", "41", "F", "10" }, 3, { 42, true, 80 }, false },
        { "BL", { "0", "0", "T", "10" }, 0, { 0, false, 0 }, false },
        { "LE", { OwnID, "3", "42", "F" }, 3, { 42, true, 80 }, true },
        { "LE", { OwnID, "15", "9", "T" }, 15, { 9, false, 0 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Trigger + " " + c.Fields[0] + " " + c.Fields[1] + " " + c.Fields[2]);
        Scherm.Calls.clear();
        Receive(MezoID, c.Trigger, c.Fields);
        const TdmKlok::TBuyerData& data = Klok->BuyerData(c.Clock);
        EXPECT_EQ(data.BuyerID, c.Expected.BuyerID);
        EXPECT_EQ(data.Locked, c.Expected.Locked);
        EXPECT_EQ(data.Limit, c.Expected.Limit);
        EXPECT_EQ(Scherm.Calls, c.Shown ? Strings { "ShowBuyerData()" } : Strings {});
    }
}

// In test mode an information box comes first and the lot is loaded only after it. Outside test
// mode there is no box and the table with its fields is replaced. A payload that is not a table
// reports an error and skips the binding.
TEST_F(KlokClockTest, TheCurrentLotIsAnnouncedInTestModeThenLoadedAndBound)
{
    const std::string lot
        = TableText({ { "Artikel", FieldType::String, 10 }, { "Antal", FieldType::Integer } },
            { { std::string("Torsk"), std::int64_t { 12 } } });
    Scherm.TestMode = true;
    bool loadedWhileOpen = true;
    // Runs inside the box and records whether the lot was already loaded at that moment.
    Dialogs.WhileOpen = [&] { loadedWhileOpen = Scherm.CurrentLot.Active(); };
    Receive("C4", "AG", { "4", lot });
    EXPECT_EQ(Dialogs.Boxes, Strings { "information: AG Bericht ontvangen " });
    EXPECT_FALSE(loadedWhileOpen);
    EXPECT_EQ(Scherm.Calls, Strings { "ApplyCurrentLotBinding()" });
    ASSERT_TRUE(Scherm.CurrentLot.Active());
    EXPECT_EQ(Scherm.CurrentLot.RowDisplayText(0, 0), "Torsk");

    Scherm.TestMode = false;
    Dialogs.Boxes.clear();
    Scherm.Calls.clear();
    Receive("C4", "AG", { "4", TableText({ { "Vak", FieldType::Integer } }, {}) });
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_EQ(Scherm.CurrentLot.FieldCount(), 1) << "replaced";
    EXPECT_EQ(Scherm.Calls, Strings { "ApplyCurrentLotBinding()" });

    Scherm.Calls.clear();
    Receive("C4", "AG", { "4", EncodeBase64("no table at all") });
    EXPECT_TRUE(Scherm.Calls.empty()) << "a load error stops the handler";
    EXPECT_FALSE(Errors.empty());
}

// A second "AL" replaces both the fields and the rows of the next-lots table, and the table stays
// open.
TEST_F(KlokClockTest, NextLotsReplaceTheTableAndItsFields)
{
    Receive("C4", "AL",
        { "4",
            TableText({ { "A", FieldType::Integer }, { "B", FieldType::Integer } },
                { { std::int64_t { 1 }, std::int64_t { 2 } } }) });
    ASSERT_EQ(Scherm.NextLots.FieldCount(), 2);
    Receive("C4", "AL",
        { "4",
            TableText({ { "C", FieldType::String, 4 } },
                { { std::string("x") }, { std::string("y") } }) });
    EXPECT_EQ(Scherm.NextLots.FieldCount(), 1);
    EXPECT_EQ(Scherm.NextLots.Fields()[0].Name, "C");
    EXPECT_EQ(Scherm.NextLots.RecordCount(), 2);
    EXPECT_TRUE(Scherm.NextLots.Active());
}

// The cases pin down the list rules. Rows of the first message are kept, except that its first row
// must be this buyer's. Later messages add only this buyer's rows, each new one on top. No buyer
// number means that no row is this buyer's. The buyer field is found in any letter case and its
// text is read as a number, so "042" matches 42 and "4x" does not.
TEST_F(KlokClockTest, TransactionsKeepThisBuyersRowsNewestOnTop)
{
    struct Case {
        std::string Name;
        std::optional<int> Buyer;
        std::vector<std::string> Messages;
        Strings Lots;
    };
    const std::vector<Case> cases = {
        { "first message of another buyer, then an own one", 42,
            { Transactions({ { "L1", 7 } }), Transactions({ { "L2", 42 } }) }, { "L2" } },
        { "three rows, two own: the later on top", 42,
            { Transactions({ { "L1", 42 } }),
                Transactions({ { "L2", 42 }, { "L3", 7 }, { "L4", 42 } }) },
            { "L4", "L2", "L1" } },
        { "the first message's rows after the first are kept", 42,
            { Transactions({ { "L1", 42 }, { "L2", 7 } }) }, { "L1", "L2" } },
        { "no buyer number shown: every row is another's", std::nullopt,
            { Transactions({ { "L1", 42 } }), Transactions({ { "L2", 42 } }) }, {} },
        { "a first message without rows", 42, { Transactions({}), Transactions({ { "L2", 42 } }) },
            { "L2" } },
        { "the buyer field in any case, its value as text", 42,
            { TableText(TextBuyerColumns, {}),
                TableText(TextBuyerColumns,
                    { { std::string("L5"), std::string("42") },
                        { std::string("L6"), std::string("042") },
                        { std::string("L7"), std::string("4x") } }) },
            { "L6", "L5" } },
        { "a first row without a buyer field is another's", 42,
            { TableText({ { "Lot", FieldType::String, 8 } }, { { std::string("L1") } }) }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Create();
        Login();
        // Every case starts from a closed table with no fields, so that the first "KT" message
        // sets up its layout.
        Scherm.Transactions.Close();
        Scherm.Transactions.ClearFields();
        Scherm.Buyer = c.Buyer;
        for (const std::string& message : c.Messages)
            Receive("C4", "KT", { "4", message });
        ASSERT_TRUE(Scherm.Transactions.Active());
        EXPECT_EQ(Lots(Scherm.Transactions), c.Lots);
    }
}

// The second table has an integer "Lot" where the list holds a string. Receiving it reports an
// error, but the list stays in Browse with its old row L1.
TEST_F(KlokClockTest, ATransactionThatDoesNotFitTheListLeavesItBrowsable)
{
    Scherm.Buyer = 42;
    Receive("C4", "KT", { "4", Transactions({ { "L1", 42 } }) });
    Errors.clear();
    Receive("C4", "KT",
        { "4",
            TableText({ { "Lot", FieldType::Integer }, { "Buyer", FieldType::Integer } },
                { { std::int64_t { 5 }, std::int64_t { 42 } } }) });
    EXPECT_FALSE(Errors.empty());
    EXPECT_EQ(Scherm.Transactions.State(), TDataSetState::Browse);
    EXPECT_EQ(Lots(Scherm.Transactions), Strings { "L1" });
}

// The "dm" fields are clock, sub-trigger, three flags and the content. "KI" content is split at
// "|" into at most five numbers, and a sixth is dropped. A missing, empty, non-numeric,
// int-overflowing or space-led item becomes 1, while 0 and -3 are kept. Example:
// "a||-3|99999999999| 7" gives 1,1,-3,1,1.
TEST_F(KlokClockTest, TheKIDataMessageGivesTheClockSettingsWithMissingItemsAsOne)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "40|50", "ClockSettings(6,40,50,1,1,1)" },
        { "1|2|3|4|5|6", "ClockSettings(6,1,2,3,4,5)" },
        { "a||-3|99999999999| 7", "ClockSettings(6,1,1,-3,1,1)" },
        { "", "ClockSettings(6,1,1,1,1,1)" },
        { "0|0|0|0|0", "ClockSettings(6,0,0,0,0,0)" },
    };
    for (const auto& [content, call] : cases) {
        Scherm.Calls.clear();
        Receive("C6", "dm", { "6", "KI", "0", "F", "F", content });
        EXPECT_EQ(Scherm.Calls, Strings { call }) << content;
    }
    Scherm.Calls.clear();
    // Only "KI" written exactly is handled: "ki" and other sub-triggers change nothing.
    Receive("C6", "dm", { "6", "ki", "0", "F", "F", "40|50" });
    Receive("C6", "dm", { "6", "KX", "0", "F", "F", "40|50" });
    EXPECT_TRUE(Scherm.Calls.empty());
}

TEST_F(KlokClockTest, AClockRunReachesTheScreenAndSwitchesTransmission)
{
    Klok->UDPAudio.SetAllowTransmit(true);
    // "KS" clears the agreed price before the start and turns audio transmission off. The "T"
    // arrives as the last two arguments, 1 and 1.
    Receive("C4", "KS", { "4", "10", "2500", "T" });
    EXPECT_EQ(Scherm.Calls, (Strings { "SetAgreedPrice(0)", "ClockStart(4,10,2500,1,1)" }));
    EXPECT_FALSE(Klok->UDPAudio.AllowTransmit());

    Scherm.Calls.clear();
    Receive("C4", "PC", { "4", "2310", "10" });
    // The Latin-1 vessel name reaches the screen unchanged, and the last field, 77, plays no part
    // in the call.
    Receive("C4", "AO", { "9", "Sj\xF6stj\xE4rna", "Torsk", "120", "77" });
    EXPECT_EQ(Scherm.Calls,
        (Strings { "PriceChange(4,2310,10)",
            "SetActualOffer(9," + QString::fromLatin1("Sj\xF6stj\xE4rna").toStdString()
                + ",Torsk,120)" }));

    // An agreement always reaches the screen, but transmission is allowed again only for the
    // cluster "BUYER7" in capitals, not "buyer7" as OwnID is written, and not for another cluster.
    const std::vector<std::pair<std::string, bool>> agreements
        = { { "BUYER7", true }, { "buyer7", false }, { "OTHER", false } };
    for (const auto& [cluster, transmit] : agreements) {
        Scherm.Calls.clear();
        Receive("C4", "KB", { "4", "2200", "42", "1", cluster });
        EXPECT_EQ(Scherm.Calls, Strings { "BuyerAgreement(4,42,2200)" });
        EXPECT_EQ(Klok->UDPAudio.AllowTransmit(), transmit) << cluster;
    }
}
