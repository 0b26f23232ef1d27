#pragma once

// The program as main() builds it: settings in a private file, the real
// clock module on the stand-in communication engine, and the main window
// with its forms, shown on the offscreen platform.

#include "Connect.h"
#include "HoofdScherm.h"
#include "KlokDataMod.h"
#include "KlokScherm.h"
#include "MessageBoxes.h"
#include "RegInstUnit.h"
#include "Startup.h"

#include "eventloop.h"
#include "modalscript.h"
#include "standin_commengine.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class ProgramTest : public testing::Test {
protected:
    static constexpr int MezoConnection = 4;
    static constexpr int UnicastConnection = 2;
    static constexpr int Clock = 1;
    static constexpr int OwnBuyer = 417;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
        qputenv("ZARN_WAVE_OUT", "null");
        qputenv("ZARN_WAVE_IN", "null");
        Settings = std::make_unique<TRegInst>();
        Settings->SetTransBestand(dir.filePath("Transactie.txt"));
    }

    void TearDown() override
    {
        Main.reset();
        Klok.reset();
        Settings.reset();
    }

    // Creates the clock module and the main window (tmrStart starts now).
    void Start()
    {
        Klok = std::make_unique<TdmKlok>(*Settings, QStringList { "tidelravor" });
        Comm = TStandInCommEngine::Latest();
        ASSERT_NE(Comm, nullptr);
        Main = std::make_unique<TfrmHoofdScherm>(*Klok, *Settings);
        Main->show();
        Activate();
    }

    // Runs the event loop until the script is done; false after TimeoutMs.
    static bool Run(const TModalScript& Script, int TimeoutMs = 20000)
    {
        return ProcessEventsUntil([&Script] { return Script.Done(); }, TimeoutMs);
    }

    QAction* Action(const char* Name) const
    {
        return Main->findChild<QAction*>(QString::fromLatin1(Name));
    }

    template <typename T> T* Child(QWidget* Parent, const char* Name) const
    {
        T* child = Parent->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(child, nullptr) << Name;
        return child;
    }

    // Datagrams sent with Trigger, in order, on any connection.
    std::vector<TZARNMessage> Sent(const std::string& Trigger) const
    {
        std::vector<TZARNMessage> sent;
        for (const auto& call : Comm->Calls) {
            if (call.Datagram.empty() || DatagramTrigger(call.Datagram) != Trigger)
                continue;
            TZARNMessage msg;
            const auto type = call.ConnectionID == MezoConnection ? TZARNConnectionType::TCPClient
                : call.ConnectionID == UnicastConnection          ? TZARNConnectionType::Unicast
                                                                  : TZARNConnectionType::Multicast;
            ParseDatagram(call.Datagram, type, ';', msg);
            sent.push_back(msg);
        }
        return sent;
    }

    // The Mezo server's login response with LoginResult, on its TCP link.
    void RaiseLoginResponse(int LoginResult)
    {
        TZARNMessage msg;
        msg.Trigger = "LA";
        msg.Data.assign({ std::to_string(LoginResult), "224.4.0.", "8002", "224.4.0.100", "3000",
            "3000", "", "", "", "", "" });
        msg.RouteInformation.ConnectionType = TZARNConnectionType::TCPClient;
        Comm->RaiseDataIn(MezoConnection, 1, ComposeDatagram(msg, ';'),
            Settings->MezoAdres().toStdString(), 8003);
    }

    // Types Password into the start-up dialog and presses "Connect".
    void Connect(QWidget* Startup, const QString& Password)
    {
        Child<QLineEdit>(Startup, "edpaswoord")->setText(Password);
        Child<QPushButton>(Startup, "cmdStart")->click();
    }

    // A script step: once the login request has left, the Mezo server answers.
    TModalScript::TMatch ConnectDialogAfterLoginRequest()
    {
        return
            [this](QWidget* Modal) { return Modal == &Main->frmConnect() && !Sent("LI").empty(); };
    }

    // Logged in as the start-up dialog, the connect dialog and "LA" 0 do it.
    void LogIn()
    {
        TModalScript script;
        script.When(Is(&Main->frmStartup()), [this](QWidget* Modal) { Connect(Modal, "secret"); })
            .When(ConnectDialogAfterLoginRequest(), [this](QWidget*) { RaiseLoginResponse(0); });
        ASSERT_TRUE(Run(script));
        ASSERT_TRUE(ProcessEventsUntil([this] { return Main->frmConnect().LoggedIn(); }));
        Activate();
    }

    // The main window active again, as the window manager leaves it once the
    // dialogs have closed.
    void Activate()
    {
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    }

    // The shown clock with this buyer on it, its clock run open for buying.
    void StartClockRun()
    {
        Klok->VOLM3ClockInfoUnicastTDL(
            "0101VE01", "", Clock, "Kust", "K", true, "127.0.0.2", "", false, "KLOK01");
        Klok->VOLM3ClockBuyerDataTDL(
            "0101VE01", "", Settings->TidelID().toStdString(), Clock, OwnBuyer, true);
        Main->frmKlok().ClockStart(Clock, 10, 2500, true, true);
    }

    // Presses Key as the platform delivers it: to the window of Target first.
    static void PressKey(QWidget* Target, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {})
    {
        QTest::keyClick(Target->window()->windowHandle(), Key, Modifiers);
    }

    QTemporaryDir dir;
    std::unique_ptr<TRegInst> Settings;
    std::unique_ptr<TdmKlok> Klok;
    std::unique_ptr<TfrmHoofdScherm> Main;
    TStandInCommEngine* Comm = nullptr;
};
