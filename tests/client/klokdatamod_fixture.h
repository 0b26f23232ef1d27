#pragma once

// The clock module on the stand-in communication engine, with fakes of the
// two screens and of the box seam that record every call, a fake clock and
// settings in a private store.

#include "../engine/engine_fixture.h"

#include "IHoofdScherm.h"
#include "IKlokDialogs.h"
#include "IKlokScherm.h"
#include "KlokDataMod.h"
#include "RegInstUnit.h"
#include "memtable.h"

#include <QSettings>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Steps a check-alive client's timers without waiting for them.
class CheckAliveClientProbe {
public:
    // Runs a heartbeat and exposes the interval timer, so tests step the check-alive client
    // without real waiting.
    static void Heartbeat(TZARN_CheckAliveClient_V300& Client) { Client.Heartbeat(); }
    static const QTimer& IntervalTimer(TZARN_CheckAliveClient_V300& Client)
    {
        return Client.m_intervalTimer;
    }
};

class FakeKlokScherm : public IKlokScherm {
public:
    int ClockNumber() const override { return Clock; }
    void SetClockNumber(int ClockID) override
    {
        Record("SetClockNumber", { ClockID });
        // The call is recorded as given, but a number outside 0 to 15 is stored as 0. ClockNumber
        // then returns that stored value.
        Clock = ClockID >= 0 && ClockID <= 15 ? ClockID : 0;
    }
    std::optional<int> BuyerNumber() const override { return Buyer; }
    void ClockSelected() override { Record("ClockSelected", {}); }
    void ShowBuyerData() override { Record("ShowBuyerData", {}); }
    // The argument is ignored, and the test decides the answer through TestMode.
    bool UpdateTestModeDisplay(bool) override { return TestMode; }
    void ClockStart(
        int ClockID, int CurrencyCode, int StartingPrice, bool SetBack, bool Start) override
    {
        Record("ClockStart", { ClockID, CurrencyCode, StartingPrice, SetBack, Start });
    }
    void ClockSettings(int ClockID, int UpSpeed, int DownSpeed, int SetBackSteps, int CurrencyCode,
        int Price) override
    {
        Record("ClockSettings", { ClockID, UpSpeed, DownSpeed, SetBackSteps, CurrencyCode, Price });
    }
    void PriceChange(int ClockID, int Price, int StepValue) override
    {
        Record("PriceChange", { ClockID, Price, StepValue });
    }
    void BuyerAgreement(int ClockID, int BuyerID, int BuyingPrice) override
    {
        Record("BuyerAgreement", { ClockID, BuyerID, BuyingPrice });
    }
    int AgreedPrice() const override { return Agreed; }
    void SetAgreedPrice(int Value) override
    {
        Record("SetAgreedPrice", { Value });
        Agreed = Value;
    }
    void SetActualOffer(
        int ClockID, const QString& Vessel, const QString& Specie, int Weight) override
    {
        // Formatted by hand because Record takes only ints. The names are converted to UTF-8.
        Calls.push_back("SetActualOffer(" + std::to_string(ClockID) + "," + Vessel.toStdString()
            + "," + Specie.toStdString() + "," + std::to_string(Weight) + ")");
    }
    void AuctionFinished(int ClockID) override { Record("AuctionFinished", { ClockID }); }
    bool ClockRunning() const override { return Running; }
    void ShowLinkQuality(int LastStatus, int AverageStatus) override
    {
        Record("ShowLinkQuality", { LastStatus, AverageStatus });
        // A quality report also sets the link text to "OK" in navy, as a display would.
        Mezo = "OK";
        MezoColor = clNavy;
    }
    void ShowLinkLost() override
    {
        Record("ShowLinkLost", {});
        // Lets a test make the display throw, to see how the module copes.
        if (ThrowOnLinkLost)
            throw std::runtime_error("link display gone");
    }
    QString MezoText() const override { return Mezo; }
    void SetMezoText(const QString& Text) override { Mezo = Text; }
    void SetMezoColor(std::uint32_t Color) override { MezoColor = Color; }
    TMemTable& dscurrentlot() override { return CurrentLot; }
    TMemTable& dsNextlots() override { return NextLots; }
    TMemTable& DsTransacties() override { return Transactions; }
    void ApplyCurrentLotBinding() override { Record("ApplyCurrentLotBinding", {}); }

    // Clears the calls and restores the link text and color. The clock, buyer, flags and tables
    // are left as they are.
    void Reset()
    {
        Calls.clear();
        Mezo = QStringLiteral("Not Ok");
        MezoColor = clNavy;
    }

    // Calls of the given name, as recorded.
    std::vector<std::string> CallsOf(const std::string& Name) const
    {
        std::vector<std::string> found;
        for (const std::string& call : Calls)
            if (call.compare(0, Name.size() + 1, Name + "(") == 0)
                found.push_back(call);
        return found;
    }

    std::vector<std::string> Calls;
    int Clock = 0;
    std::optional<int> Buyer;
    bool TestMode = false;
    bool Running = false;
    bool ThrowOnLinkLost = false;
    // Stays -1 until the module sets a price.
    int Agreed = -1;
    QString Mezo = QStringLiteral("Not Ok");
    std::uint32_t MezoColor = clNavy;
    TMemTable CurrentLot;
    TMemTable NextLots;
    TMemTable Transactions;

private:
    // Joins the arguments with commas and puts a comma before every argument but the first. Bools
    // arrive as 1 or 0, so ClockStart(4,10,2500,true,true) is recorded as
    // "ClockStart(4,10,2500,1,1)".
    void Record(const std::string& Name, std::initializer_list<int> Arguments)
    {
        std::string call = Name + "(";
        for (const int a : Arguments)
            call += (call.back() == '(' ? "" : ",") + std::to_string(a);
        Calls.push_back(call + ")");
    }
};

// The main window as far as the clock module sees it; its logout closes the
// engine run as the real one does.
class FakeHoofdScherm : public IHoofdScherm {
public:
    // Records the call, then closes the module's link when one is wired in, as a logout would.
    void LostConnection(bool Silent) override
    {
        Calls.push_back(Silent ? "LostConnection(silent)" : "LostConnection");
        if (Klok)
            Klok->CloseMezoLink();
    }
    void StartTmrStart() override { Calls.push_back("StartTmrStart"); }
    void HideConnectDialog() override { Calls.push_back("HideConnectDialog"); }
    void CloseMainWindow() override { Calls.push_back("CloseMainWindow"); }

    std::vector<std::string> Calls;
    // Set by Create to the current module, so the link that gets closed belongs to the newest
    // module.
    TdmKlok* Klok = nullptr;
};

// Boxes answered at once; WhileOpen runs inside a box, as the nested event
// loop of a real box would run other handlers.
class FakeDialogs : public IKlokDialogs {
public:
    void ShowInformation(const QString& Text) override { Open("information: " + Text); }
    void ShowWarning(const QString& Text) override { Open("warning: " + Text); }
    void ShowMessage(const QString& Text) override { Open("message: " + Text); }
    // Answers come from the front of Answers one per box, and an empty queue answers no.
    bool ConfirmYesNo(const QString& Text) override
    {
        Open("confirm: " + Text);
        const bool yes = !Answers.empty() && Answers.front();
        if (!Answers.empty())
            Answers.pop_front();
        return yes;
    }
    void OpenUrl(const QString& Url) override { Urls.push_back(Url.toStdString()); }

    std::vector<std::string> Boxes;
    std::vector<std::string> Urls;
    std::deque<bool> Answers;
    std::function<void()> WhileOpen;

private:
    void Open(const QString& Box)
    {
        Boxes.push_back(Box.toStdString());
        // WhileOpen is taken out before it runs, so it runs at most once, in the first box opened.
        // A box opened from inside it does not run it again.
        if (auto run = std::exchange(WhileOpen, nullptr))
            run();
    }
};

// A message as it left through the stand-in: its receiver's address, the
// connection, the trigger and the fields.
struct SentMessage {
    // Connection the datagram was sent on.
    int ConnectionID;
    std::string Address;
    std::string Trigger;
    std::vector<std::string> Fields;
};

class KlokTest : public ::testing::Test {
protected:
    // The central cluster id and address, and this buyer's id, as also written into the settings
    // in SetUp.
    static constexpr const char* MezoID = "MEZO";
    static constexpr const char* MezoAddress = "127.0.0.2";
    static constexpr const char* OwnID = "buyer7";

    void SetUp() override
    {
        // Every time read through the module's clock comes from the fake, which TearDown detaches.
        TZARNClock::SetCurrent(&Clock);
        qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
        // No sound device: starting the audio stream fails and is reported.
        qputenv("ZARN_WAVE_OUT", "zarn_absent");
        qputenv("ZARN_WAVE_IN", "zarn_absent");
        ASSERT_TRUE(Store.isValid());
        // State and QSettings files go into the temporary folder, so tests start from empty
        // settings and never touch the user's.
        qputenv("XDG_STATE_HOME", QFile::encodeName(Store.path() + "/state"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Store.path());
        Settings = std::make_unique<TRegInst>();
        Settings->SetTidelID(OwnID);
        Settings->SetMezoClusterID(MezoID);
        Settings->SetMezoAdres(MezoAddress);
        Settings->SetUseInternet(false);
        Create();
        ASSERT_NE(Comm, nullptr);
    }

    void TearDown() override
    {
        // The module is destroyed while the fake clock is still current.
        Klok.reset();
        TZARNClock::SetCurrent(nullptr);
    }

    void Create(const QStringList& Arguments = {})
    {
        // The old module is destroyed before the new one is built, and Comm is read again
        // afterwards so that it follows the new module.
        Klok.reset();
        Klok = std::make_unique<TdmKlok>(*Settings, Arguments);
        // nullptr on the real library.
        Comm = TStandInCommEngine::Latest();
        // Errors reported by the dialect are collected next to those caught in Receive.
        Klok->VOLM3.OnError
            = [this](int, const std::string& Message) { Errors.push_back(Message); };
        Hoofd.Klok = Klok.get();
        Klok->SetKlokScherm(&Scherm);
        Klok->SetHoofdScherm(&Hoofd);
        Klok->SetDialogs(&Dialogs);
    }

    void Open() { Klok->OpenMezoLink(MezoID, MezoAddress); }

    // A message from Sender, raised through the dialect; what the handler
    // throws is reported as the engine's receive path reports it.
    void Receive(const std::string& Sender, const std::string& Trigger,
        const std::vector<std::string>& Fields, int ConnectionID = 4)
    {
        // The string fields become the variant array that the dialect dispatches.
        TVariantArray data(Fields.begin(), Fields.end());
        try {
            // The source address and port are the same for every message, and only the sender's
            // cluster id and the connection vary.
            Klok->VOLM3.DispatchMessage(ConnectionID, Sender, "127.0.0.9", 1000, Trigger, data);
        } catch (const std::exception& e) {
            Errors.push_back(e.what());
        }
    }

    // "LA" with the result code and versions, the mask 224.4.0. and the
    // admin group 224.4.0.100.
    void LoginResponse(int Result, int CurrentVersion = 0, int WorkVersion = 0,
        const std::string& Url = "http://example.invalid/update.exe")
    {
        // Field order: result, mask, a port, admin group, current and work versions, the update
        // URL and empty fillers. Tests join the mask with the clock number to get groups such as
        // 224.4.0.7.
        Receive(MezoID, "LA",
            { std::to_string(Result), "224.4.0.", "8002", "224.4.0.100",
                std::to_string(CurrentVersion), std::to_string(WorkVersion), "", "", Url, "", "" });
    }

    void Login()
    {
        Open();
        LoginResponse(0);
    }

    // "LgU" for a clock.
    void ClockInfo(int ClockID, const std::string& ClusterID, const std::string& GatewayIP = "",
        const std::string& ClockIP = "127.0.0.7")
    {
        // Field order: clock, auction name ("Auction " plus the number, as the tests expect), two
        // flags, the clock address, the gateway, a flag and the clock's cluster.
        Receive(MezoID, "LgU",
            { std::to_string(ClockID), "Auction " + std::to_string(ClockID), "A", "F", ClockIP,
                GatewayIP, "F", ClusterID });
    }

    // Ordinary messages sent since the last ClearSent, control messages left out.
    std::vector<SentMessage> Sent() const
    {
        std::vector<SentMessage> sent;
        for (const auto& call : Comm->CallsOf("SendData")) {
            const TZARNConnectionType type = Comm->Connections.count(call.ConnectionID)
                ? Comm->Connections.at(call.ConnectionID).ConnectionType
                : TZARNConnectionType::TCPClient;
            TZARNMessage msg;
            ParseDatagram(call.Datagram, type, ';', msg);
            // Messages with an empty trigger or one starting with "_" are control traffic and are
            // left out.
            if (msg.Trigger.empty() || msg.Trigger[0] == '_')
                continue;
            SentMessage m { call.ConnectionID, call.Address, msg.Trigger, {} };
            for (const TVariant& field : msg.Data)
                m.Fields.push_back(FieldToString(field));
            sent.push_back(m);
        }
        return sent;
    }

    // Connection and address of each control message of this trigger sent.
    std::vector<std::string> ControlSent(const std::string& Trigger) const
    {
        std::vector<std::string> found;
        for (const auto& call : Comm->CallsOf("SendData"))
            if (call.Datagram.find(Trigger) != std::string::npos)
                found.push_back(std::to_string(call.ConnectionID) + " " + call.Address);
        return found;
    }

    std::vector<SentMessage> SentOf(const std::string& Trigger) const
    {
        std::vector<SentMessage> found;
        for (const SentMessage& m : Sent())
            if (m.Trigger == Trigger)
                found.push_back(m);
        return found;
    }

    // Arguments of the stand-in's calls of one operation, as "connection address".
    std::vector<std::string> CallArguments(const std::string& Operation) const
    {
        std::vector<std::string> found;
        for (const auto& call : Comm->CallsOf(Operation))
            found.push_back(std::to_string(call.ConnectionID) + " " + call.Address);
        return found;
    }

    void ClearSent() { Comm->Calls.clear(); }

    void AttachLogTo(TdmKlok& Module)
    {
        // Each call replaces the log, so only lines logged afterwards are captured.
        Log = std::make_shared<CapturingLog>();
        Module.VOLM3.SetLoggingForm(Log);
    }

    bool LogHas(const std::string& Text) const
    {
        // Needs AttachLogTo first, because Log is empty until then.
        for (const LogLine& line : Log->Lines)
            if (line.Text.find(Text) != std::string::npos)
                return true;
        return false;
    }

    FakeClock Clock;
    QTemporaryDir Store;
    std::unique_ptr<TRegInst> Settings;
    FakeKlokScherm Scherm;
    FakeHoofdScherm Hoofd;
    FakeDialogs Dialogs;
    // Declared after the fakes it points to, so it is destroyed before them when the fixture ends.
    std::unique_ptr<TdmKlok> Klok;
    TStandInCommEngine* Comm = nullptr;
    std::vector<std::string> Errors;
    std::shared_ptr<CapturingLog> Log;
};
