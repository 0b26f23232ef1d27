/*
 * Tests creation, login and logout of the clock module against the fixture's fakes. The cases
 * cover how the application version is derived, which defaults creation sets, when the protocol
 * log is written, and how a login result turns into status, dialogs, heartbeat and groups. They
 * also cover how newer versions are offered, and what closing or losing the link sends and
 * reports. The tests follow the order the module needs: Create, then Open to start the run and
 * connect the Mezo server, then LoginResponse or Login, then CloseMezoLink or a disconnect.
 * Looping tests recreate the module between cases so each starts from a fresh instance.
 */
#include "klokdatamod_fixture.h"

#include "fileversion.h"
#include "unVOLM3FileLog.h"

#include <QDate>
#include <QDir>
#include <QFile>

using Strings = std::vector<std::string>;

// The version is 3000 plus the number after the last dot, or plus the whole text if there is no
// dot. An empty, non-numeric or out-of-range last part adds nothing: "1.2.3.x7" gives 3000. A sum
// past the int range is held at the int maximum, so 2147483647 stays 2147483647.
TEST(ApplicationVersion, IsThreeThousandPlusTheLastNumberOfTheFileVersion)
{
    const std::vector<std::pair<QString, int>> cases = {
        { "2.0.4.7", 3007 },
        { "1.1.2.36", 3036 },
        { "12", 3012 },
        { "", 3000 },
        { "1.2.3.", 3000 },
        { "1.2.3.x7", 3000 },
        { "1.2.3.99999999999", 3000 },
        { "1.2.3.2147483647", 2147483647 },
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(TdmKlok::ApplicationVersionOf(text), version) << text.toStdString();
    // The program's own file version has four parts, so its last number feeds the version above.
    EXPECT_EQ(ProgramFileVersion().count(u'.'), 3);
}

TEST_F(KlokTest, CreationSetsTheComponentsAsTheDataModelLists)
{
    EXPECT_EQ(
        Klok->VOLM3.ApplicationVersion(), TdmKlok::ApplicationVersionOf(ProgramFileVersion()));
    EXPECT_EQ(Klok->VOLM3.MessageDelimiter(), ';');
    for (TZARN_CheckAliveClient_V300* client :
        { &Klok->ZARN_CheckAliveMezo, &Klok->ZARN_CheckAliveGateway }) {
        EXPECT_FALSE(client->Active());
        // An interval of 10, matching the 10000 ms timer seen after login, and a maximum of 3
        // misses, so the fourth miss logs out.
        EXPECT_EQ(client->CheckAliveInterval(), 10);
        EXPECT_EQ(client->GoodQualityTime(), 0);
        EXPECT_EQ(client->AverageQualityTime(), 0);
        EXPECT_EQ(client->BadQualityTime(), 0);
        EXPECT_EQ(client->MaximumMissed(), 3);
    }
    EXPECT_EQ(Klok->tmrDisconnectFromMEzo.interval(), 10);
    EXPECT_FALSE(Klok->tmrDisconnectFromMEzo.isActive());
    EXPECT_TRUE(Klok->UDPAudio.AllowPlay());
    EXPECT_FALSE(Klok->UDPAudio.AllowTransmit());
    EXPECT_EQ(Klok->UDPAudio.DefaultPort(), 0);
    EXPECT_EQ(Klok->UDPAudio.MaximumBuffers(), 4u);
    EXPECT_EQ(Klok->UDPAudio.ClusterID(), "");
    EXPECT_FALSE(Klok->Started());
    EXPECT_FALSE(Klok->LoginRefused());
    EXPECT_EQ(Klok->FileLog(), nullptr);
    // SetBack is compared as an int, so true stands for 1 here.
    EXPECT_EQ((std::vector<int> { Klok->CurrencyCode(), Klok->StartingPrice(), Klok->SetBack(),
                  Klok->ClockUpSpeed(), Klok->ClockDownSpeed(), Klok->SetBackSteps() }),
        (std::vector<int> { 1, 0, true, 20, 30, 10 }));
    // Before any clock information, out-of-range indices -1 and 16 answer the same empty values as
    // 0 and 15 rather than failing.
    for (int clock : { 0, 15, -1, 16 }) {
        EXPECT_EQ(Klok->AuctionName(clock), "");
        EXPECT_EQ(Klok->ClockClusterID(clock), "");
        EXPECT_EQ(Klok->BuyerData(clock).BuyerID, 0);
        EXPECT_FALSE(Klok->BuyerData(clock).Locked);
    }
}

TEST_F(KlokTest, TheLogSwitchInAnyCaseWritesTheProtocolLogNamedAfterOwnID)
{
    // Only an argument equal to "volm3log", in any letter case, switches the log on; "volm3log2"
    // and "-volm3log" do not.
    const std::vector<std::pair<QStringList, bool>> cases = {
        { { "-x", "volm3log" }, true },
        { { "VoLm3LoG" }, true },
        { {}, false },
        { { "volm3log2", "-volm3log" }, false },
    };
    for (const auto& [arguments, logged] : cases) {
        Create(arguments);
        ASSERT_EQ(Klok->FileLog() != nullptr, logged) << arguments.join(' ').toStdString();
        if (!logged)
            continue;
        // Until a run starts, the log lies in state/ZARN under the store and is named after the
        // own ID.
        EXPECT_EQ(Klok->FileLog()->Directory(), DefaultLogDirectory());
        EXPECT_EQ(
            QString::fromStdString(Klok->FileLog()->Directory()), Store.path() + "/state/ZARN");
        EXPECT_EQ(Klok->FileLog()->FileName(), OwnID);
    }
    // After Open, the log file is named by the date and the run's master ID.
    Create({ "volm3log" });
    Open();
    // The run's master ID names the file from then on.
    const QString file = Store.path() + "/state/ZARN/"
        + QDate::currentDate().toString("yyyyMMdd") + "_BUYER7.txt";
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_TRUE(log.readAll().contains("Connect to user MEZO"));
}

TEST_F(KlokTest, OpenMezoLinkStartsTheRunAndConnectsTheMezoServerOnce)
{
    Open();
    EXPECT_TRUE(Klok->Started());
    EXPECT_EQ(Klok->VOLM3.MasterNetworkID(), "BUYER7");
    // The Mezo server is connected once; a second Open neither connects again nor adds to the 56
    // routes.
    EXPECT_EQ(CallArguments("ConnectPeer"), Strings { "4 127.0.0.2" });
    Open();
    EXPECT_EQ(CallArguments("ConnectPeer"), Strings { "4 127.0.0.2" });
    EXPECT_EQ(Klok->VOLM3.Routes().Count(), 56) << "routes declared again";
}

TEST_F(KlokTest, TheLoginResultSetsStatusBoxHeartbeatAndAdminGroupByItsLowByte)
{
    struct Case {
        int Result;
        std::string Status;
        std::string Box;
    };
    // Only the low byte of the result counts: 256 acts as 0 and 258 as 2, while -1 has low byte
    // 255 and is refused. Codes 5, 6, 8 and 255 are refused without a box.
    const std::vector<Case> cases = {
        { 0, "OK", "" },
        { 1, "NCI",
            "message: You have an incorrect clusterid. Please change your clusterid and try "
            "again" },
        { 2, "NPW", "message: Your password is not correct. Please try again" },
        { 3, "BLOCK", "message: Your clusterid is blocked." },
        { 4, "FAIL", "message: Logging into MEZO failed." },
        { 5, "Not Ok", "" },
        { 6, "Not Ok", "" },
        { 7, "ALI", "message: The specified clusterid is already logged in another computer." },
        { 8, "Not Ok", "" },
        { 255, "Not Ok", "" },
        { 256, "OK", "" },
        { 258, "NPW", "message: Your password is not correct. Please try again" },
        { -1, "Not Ok", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Result);
        Scherm.Reset();
        Hoofd.Calls.clear();
        Dialogs.Boxes.clear();
        Open();
        ClearSent();
        LoginResponse(c.Result);
        // For example, 258 & 0xFF is 2, so 258 is a refusal.
        const bool ok = (c.Result & 0xFF) == 0;
        EXPECT_EQ(Scherm.Mezo.toStdString(), c.Status);
        EXPECT_EQ(Dialogs.Boxes, c.Box.empty() ? Strings {} : Strings { c.Box });
        EXPECT_EQ(
            Hoofd.Calls, ok ? Strings {} : (Strings { "HideConnectDialog", "StartTmrStart" }));
        EXPECT_EQ(Scherm.Calls, ok ? Strings { "ShowLinkQuality(1,1)" } : Strings {});
        EXPECT_EQ(Klok->ZARN_CheckAliveMezo.Active(), ok);
        EXPECT_EQ(Klok->LoginRefused(), !ok);
        EXPECT_EQ(CallArguments("ConnectPeer"), ok ? Strings { "0 224.4.0.100" } : Strings {});
        EXPECT_EQ(Klok->MulticastMask(), ok ? "224.4.0." : "");
        EXPECT_EQ(Klok->UDPAudio.ClusterID(), ok ? "BUYER7" : "");
        EXPECT_TRUE(Klok->LoginAnswered());
        // Closing and recreating gives each case a fresh module.
        Klok->CloseMezoLink();
        Create();
    }
}

TEST_F(KlokTest, InInternetModeALoginJoinsNoGroupAndTheFailedAudioStartIsReported)
{
    // In internet mode no group is joined, and the failed audio start is only logged; the
    // heartbeat still starts.
    Settings->SetUseInternet(true);
    AttachLogTo(*Klok);
    Open();
    ClearSent();
    LoginResponse(0);
    EXPECT_TRUE(Comm->CallsOf("ConnectPeer").empty());
    EXPECT_TRUE(Klok->ZARN_CheckAliveMezo.Active());
    EXPECT_TRUE(LogHas("Audio not started"));
}

TEST_F(KlokTest, VersionsOlderThanTheServersLeadToTheUpdateOrOnNoToTheLogin)
{
    struct Case {
        int Current;
        int Work;
        std::deque<bool> Answers;
        std::string Url;
        Strings Boxes;
        Strings Urls;
        bool Closed;
    };
    // v is this build's version, so the cases below are built around it.
    const int v = Klok->VOLM3.ApplicationVersion();
    const std::string automatic
        = "message: There is a new version of the parlux software. This "
          "version will be downloaded automaticly. Press ENTER to continue.";
    const std::string question = "confirm: There is a new version of the parlux software. Do you "
                                 "want to \ndownload the new version?";
    const std::string url = "https://example.invalid/new.exe";
    // When both the current and the working version exceed v, the update is announced and opened
    // without asking. When only the current one does, a question asks first, and "no" goes on with
    // the login. An equal version skips the update. An address opens only with http or https, with
    // its scheme lower-cased. The window closes even when the address is not opened.
    const std::vector<Case> cases = {
        { v + 4, v + 1, {}, url, { automatic }, { url }, true },
        { v + 4, 3000, { true }, url, { question }, { url }, true },
        { v + 4, 3000, { false }, url, { question }, {}, false },
        { v, v, {}, url, {}, {}, false },
        { v + 1, v + 1, {}, "HTTP://example.invalid/x", { automatic },
            { "http://example.invalid/x" }, true },
        { v + 1, v + 1, {}, "file:///etc/passwd", { automatic }, {}, true },
        { v + 1, v + 1, {}, "javascript:alert(1)", { automatic }, {}, true },
        { v + 1, v + 1, {}, "", { automatic }, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url + " " + std::to_string(c.Current) + "/" + std::to_string(c.Work));
        Create();
        AttachLogTo(*Klok);
        Scherm.Reset();
        Hoofd.Calls.clear();
        Dialogs = FakeDialogs();
        Dialogs.Answers = c.Answers;
        Open();
        // A refusal code: looked at only when the version check goes on.
        LoginResponse(2, c.Current, c.Work, c.Url);
        // A case that does not close shows one box more than its expected update boxes: the
        // refusal box.
        EXPECT_EQ(Dialogs.Boxes.size(), c.Boxes.size() + (c.Closed ? 0 : 1));
        for (std::size_t i = 0; i < c.Boxes.size(); ++i)
            EXPECT_EQ(Dialogs.Boxes[i], c.Boxes[i]);
        EXPECT_EQ(Dialogs.Urls, c.Urls);
        EXPECT_EQ(Hoofd.Calls.size() && Hoofd.Calls.back() == "CloseMainWindow", c.Closed);
        EXPECT_EQ(Scherm.Mezo, c.Closed ? "Not Ok" : "NPW");
        if (c.Closed && c.Urls.empty()) {
            EXPECT_TRUE(LogHas("Update address not opened (not http or https): " + c.Url));
        }
    }
}

TEST_F(KlokTest, TheMezoLinkDroppingAfterARefusalIsSilentOnce)
{
    struct Case {
        int Result;
        std::string Peer;
        std::string Expected;
    };
    // After refusal 2 or 5, a drop of the Mezo peer is reported silently. After success, or for
    // another peer ID, it is reported normally, and "mezo" shows that the ID comparison is
    // case-sensitive.
    const std::vector<Case> cases = {
        { 2, MezoID, "LostConnection(silent)" },
        { 5, MezoID, "LostConnection(silent)" },
        { 0, MezoID, "LostConnection" },
        { 2, "KLOK3", "LostConnection" },
        { 2, "mezo", "LostConnection" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Result) + " " + c.Peer);
        Hoofd.Calls.clear();
        Open();
        LoginResponse(c.Result);
        Hoofd.Calls.clear();
        Comm->RaiseDisconnected(4, 1, c.Peer, MezoAddress, 8003);
        EXPECT_EQ(Hoofd.Calls, Strings { c.Expected });
        EXPECT_FALSE(Klok->Started()) << "the logout closed the run";
        EXPECT_FALSE(Klok->LoginRefused());
    }
    // The loop's last case ended the run, so a further drop reports nothing.
    Hoofd.Calls.clear();
    Comm->RaiseDisconnected(4, 1, MezoID, MezoAddress, 8003);
    EXPECT_TRUE(Hoofd.Calls.empty()) << "no run, nothing to lose";
}

TEST_F(KlokTest, ADropWhileTheRefusalBoxIsOpenIsSilent)
{
    Open();
    // The drop fires while the refusal box is open, so the silent report lands between hiding the
    // dialog and starting the timer.
    Dialogs.WhileOpen = [this] { Comm->RaiseDisconnected(4, 1, MezoID, MezoAddress, 8003); };
    LoginResponse(3);
    EXPECT_EQ(
        Hoofd.Calls, (Strings { "HideConnectDialog", "LostConnection(silent)", "StartTmrStart" }));
    EXPECT_EQ(Dialogs.Boxes, Strings { "message: Your clusterid is blocked." });
}

TEST_F(KlokTest, AForcedLogoutLogsOutWithTheMessageAndALaterCloseSendsNothing)
{
    Login();
    ClearSent();
    // A forced logout sends "LU", closes every connection, stops the run and the heartbeat and
    // clears the routes.
    Receive(MezoID, "flo", { "someone", "99" });
    EXPECT_EQ(Hoofd.Calls, Strings { "LostConnection" });
    const std::vector<SentMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Trigger, "LU");
    EXPECT_EQ(sent[0].Address, MezoAddress);
    EXPECT_EQ(sent[0].Fields.at(0), OwnID);
    EXPECT_EQ(Comm->CallsOf("CloseAll").size(), 1u);
    EXPECT_FALSE(Klok->Started());
    EXPECT_FALSE(Klok->ZARN_CheckAliveMezo.Active());
    EXPECT_EQ(Klok->VOLM3.Routes().Count(), 0);

    ClearSent();
    // The run is already closed, so closing again calls nothing on the communication engine.
    Klok->CloseMezoLink();
    EXPECT_TRUE(Comm->Calls.empty());
}

TEST_F(KlokTest, CloseMezoLinkLeavesEveryGroupOfTheRunInTheModeItWasOpenedIn)
{
    Login();
    ClockInfo(3, "KLOK3", "", "127.0.0.3");
    ClockInfo(4, "KLOK4", "", "127.0.0.4");
    Scherm.Clock = 0;
    // Saved settings do not change the run.
    Settings->SetUseInternet(true);
    Settings->SetMezoClusterID("OTHER");
    ClearSent();
    Klok->CloseMezoLink();
    EXPECT_EQ(SentOf("LU").size(), 1u);
    EXPECT_EQ(SentOf("LU")[0].Address, MezoAddress);
    Strings left = CallArguments("LeaveGroup");
    std::sort(left.begin(), left.end());
    // The groups left are the admin group plus one per known clock, ending in the clock's number.
    EXPECT_EQ(left, (Strings { "0 224.4.0.100", "0 224.4.0.3", "0 224.4.0.4" }));
    EXPECT_EQ(Klok->VOLM3.Users().FindByNetworkID(MezoID), nullptr);
    EXPECT_EQ(Klok->VOLM3.MasterNetworkID(), "");
    EXPECT_FALSE(Klok->Started());
}

TEST_F(KlokTest, CloseMezoLinkInInternetModeUnregistersEveryGatewayOfTheRun)
{
    // In internet mode the close sends a "_UCO" control message for the Mezo server and for each
    // clock gateway instead of leaving groups.
    Settings->SetUseInternet(true);
    Login();
    ClockInfo(3, "KLOK3", "127.0.0.33");
    ClockInfo(4, "KLOK4", "127.0.0.44");
    ClearSent();
    Klok->CloseMezoLink();
    Strings dropped = ControlSent("_UCO");
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, (Strings { "4 127.0.0.2", "4 127.0.0.33", "4 127.0.0.44" }));
    EXPECT_TRUE(Comm->CallsOf("LeaveGroup").empty());
    EXPECT_EQ(Klok->VOLM3.Users().FindByNetworkID("KLOK3"), nullptr);
}

TEST_F(KlokTest, TheMezoLoginRequestReturnsAtOnceEvenWhileTheClockRuns)
{
    Login();
    Scherm.Running = true;
    ClearSent();
    // A login request from Mezo gets no reply sent, even while the clock runs.
    Receive(MezoID, "VLR", { "127.0.0.2", "" });
    EXPECT_TRUE(Sent().empty());
}

TEST_F(KlokTest, TheMezoMessageHandlerWarnsForCodesOneAndTwo)
{
    // The two digits after the first two characters pick the warning; codes 01 and 02 warn, others
    // show nothing, and text after the code is ignored.
    const std::vector<std::pair<QString, Strings>> cases = {
        { "AB01", { "warning: Please login again (your cluster id is wrong)" } },
        { "AB02xyz", { "warning: You are being disconnected by the auction, try again later..." } },
        { "AB03", {} },
        { "AB00", {} },
    };
    for (const auto& [data, boxes] : cases) {
        Dialogs.Boxes.clear();
        Klok->mc2MezoMEZO2PXLO(data);
        EXPECT_EQ(Dialogs.Boxes, boxes) << data.toStdString();
    }
    // Text without two digits after the first two characters throws std::invalid_argument.
    for (const QString data : { "AB", "ABx1", "" })
        EXPECT_THROW(Klok->mc2MezoMEZO2PXLO(data), std::invalid_argument) << data.toStdString();
}
