#pragma once

// The clock screen on the real clock module over the stand-in communication
// engine: logged in on the local network, following clock 7 as buyer 1234,
// with the clock run's time in the test's hands and every box captured.

#include "IKlokDialogs.h"
#include "KlokDataMod.h"
#include "KlokScherm.h"
#include "RegInstUnit.h"
#include "StapTimer.h"
#include "tabletext.h"
#include "standin_commengine.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CapturingDialogs : public IKlokDialogs {
public:
    void ShowInformation(const QString& Text) override { Messages.push_back(Text); }
    void ShowWarning(const QString& Text) override { Messages.push_back(Text); }
    void ShowMessage(const QString& Text) override { Messages.push_back(Text); }
    // Every question is answered No, so the code under test always takes its refusing path; the
    // text is still recorded.
    bool ConfirmYesNo(const QString& Text) override
    {
        Messages.push_back(Text);
        return false;
    }
    void OpenUrl(const QString&) override { }

    std::vector<QString> Messages;
};

// One message the engine handed to the communication engine.
struct SentMessage {
    std::string Trigger;
    int Connection = -1;
    std::string Address;
    std::vector<std::string> Fields;
};

class KlokSchermTest : public ::testing::Test {
protected:
    static constexpr int Clock = 7;
    static constexpr int Buyer = 1234;
    static constexpr const char* ClockCluster = "KLOK7";

    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
        qputenv("ZARN_WAVE_OUT", "null");
        qputenv("ZARN_WAVE_IN", "null");
        Settings = std::make_unique<TRegInst>();
        Settings->SetTidelID(QStringLiteral("B1"));
        Settings->SetMezoClusterID(QStringLiteral("MEZO1"));
        Settings->SetUseInternet(false);
        Klok = std::make_unique<TdmKlok>(*Settings, QStringList {});
        Comm = TStandInCommEngine::Latest();
        ASSERT_NE(Comm, nullptr);
        Screen = std::make_unique<TfrmKlok>(*Klok, *Settings, Dialogs);
        // The screen reads its time from NowMs instead of a real clock, so ticks see exactly the
        // time the test sets.
        Screen->SetTickSource([this] { return NowMs; });
        Klok->SetKlokScherm(Screen.get());
        Klok->SetDialogs(&Dialogs);
        Screen->resize(780, 540);
        Screen->show();
    }

    void TearDown() override
    {
        // The screen is unhooked from the module before it is destroyed, then everything is
        // destroyed in reverse order of creation, since the module and screen were built on
        // references to Settings.
        Klok->SetKlokScherm(nullptr);
        Screen.reset();
        Klok.reset();
        Settings.reset();
    }

    // Login, clock information for clock 7 and the buyer's data.
    void FollowClock()
    {
        Klok->OpenMezoLink(QStringLiteral("MEZO1"), QStringLiteral("127.0.0.2"));
        Klok->VOLM3LoginResponseParluxTDL(
            "MEZO1", "B1", 0, "224.4.0.", 8002, "224.4.0.100", 0, 0, "", "", "", "", "");
        // Nothing plays: the null devices would not keep real time.
        Klok->UDPAudio.AudioIn().SetActive(false);
        Klok->UDPAudio.AudioOut().SetActive(false);
        // SetUp turns internet use off, so the else branch runs unless a test changes the setting;
        // with it on, the clock info arrives first with a second address and then again without
        // it.
        if (Settings->UseInternet()) {
            Klok->VOLM3ClockInfoUnicastTDL("MEZO1", "B1", Clock, "Zorur 7", "Z7", false,
                "127.0.0.4", "127.0.0.3", false, ClockCluster);
            Klok->VOLM3ClockInfoUnicastTDL(
                "MEZO1", "B1", Clock, "Zorur 7", "Z7", false, "127.0.0.4", "", false, ClockCluster);
        } else {
            Klok->VOLM3ClockInfoUnicastTDL(
                "MEZO1", "B1", Clock, "Zorur 7", "Z7", false, "127.0.0.4", "", false, ClockCluster);
        }
        Klok->VOLM3ClockBuyerDataTDL("MEZO1", "B1", "B1", Clock, Buyer, true);
        // Clears the calls caused by login and following, so Sent reports only what the later
        // steps cause.
        Comm->Calls.clear();
    }

    // The "KI" settings and the clock start of one run of clock 7.
    void StartRun(int CurrencyCode, int StartingPrice, bool SetBack, int Up = 20, int Down = 30,
        int SetBackSteps = 10)
    {
        NowMs = Start;
        // With the defaults and currency code 1 the content is "20|30|10|1|0": up, down, set-back
        // steps, currency and a trailing 0.
        const std::string content = std::to_string(Up) + "|" + std::to_string(Down) + "|"
            + std::to_string(SetBackSteps) + "|" + std::to_string(CurrencyCode) + "|0";
        Klok->VOLM3DataMessage(ClockCluster, "B1", Clock, "KI", 0, false, false, content);
        Klok->VOLM3ClockStartTDL(ClockCluster, "B1", Clock, CurrencyCode, StartingPrice, SetBack);
        // Clears what the run start sent, so Sent begins with the first tick.
        Comm->Calls.clear();
    }

    // One tick of the stepping timer at Ms milliseconds after the run started.
    void TickAt(std::int64_t Ms)
    {
        // The time is set first so OnTimer reads it through the tick source: TickAt(250) makes the
        // screen see 1,000,250.
        NowMs = Start + Ms;
        Screen->StapTimer->OnTimer();
    }

    std::vector<SentMessage> Sent() const
    {
        std::vector<SentMessage> sent;
        // Each SendData call is decoded with the type of the connection it was sent on, looked up
        // by its ConnectionID, in the order the calls were recorded.
        for (const auto& call : Comm->CallsOf("SendData")) {
            TZARNMessage message;
            ParseDatagram(call.Datagram, Comm->Connections.at(call.ConnectionID).ConnectionType,
                ';', message);
            SentMessage item { message.Trigger, call.ConnectionID, call.Address, {} };
            for (const TVariant& field : message.Data)
                item.Fields.push_back(FieldToString(field));
            sent.push_back(item);
        }
        return sent;
    }

    std::unique_ptr<TRegInst> Settings;
    std::unique_ptr<TdmKlok> Klok;
    TStandInCommEngine* Comm = nullptr;
    CapturingDialogs Dialogs;
    std::unique_ptr<TfrmKlok> Screen;
    static constexpr std::int64_t Start = 1'000'000;
    std::int64_t NowMs = Start;

private:
    // The temporary config home named in XDG_CONFIG_HOME; QTemporaryDir removes it when the
    // fixture is destroyed.
    QTemporaryDir m_config;
};
