/*
 * Drives the main window end to end through the ProgramTest fixture. Each test calls Start, then
 * takes one of two paths. It can stop tmrStart and work on the window directly, or let the timer
 * open the startup dialog and answer the modal windows that follow with a TModalScript. A script
 * is an ordered list of When steps, each pairing a test on the active modal widget with an action,
 * and Waiting reports the steps a run left unused. The network is faked through Comm: Sent returns
 * the recorded outgoing messages for one trigger, and RaiseLoginResponse or Comm->RaiseDataIn
 * inject replies. Settings holds the in-memory configuration, while a TRegInst reads what was
 * stored.
 */
#include "programfixture.h"

#include "About.h"
#include "fileversion.h"
#include "printedpdf.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>

namespace {

// Matched by MessageBoxWith against the box shown when a login gets no answer, so its text must
// match the program's text character for character.
const QString NotSuccessful
    = QStringLiteral("Login was not succesful. Please check your connection and try again");
// Text of the box expected after the link to the clock server drops while logged in.
const QString LostConnectionText = QStringLiteral("Lost connection! Please login again.");

// Records the web addresses the program opens instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Both schemes are routed to the slot named by the string "Open", so QDesktopServices::openUrl
    // records the address instead of starting a browser; renaming the slot would silently break
    // the routing.
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler("http", this, "Open");
        QDesktopServices::setUrlHandler("https", this, "Open");
    }
    // Unsetting both handlers keeps later tests from reporting into a destroyed recorder.
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    // Every address handed to Open, in order, with duplicates kept.
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& Url) { Opened.append(Url); }
};

// Empty subclass that only groups these tests under one fixture name.
class MainWindowTest : public ProgramTest { };

TEST_F(MainWindowTest, ShowsTheStartupDialogHalfASecondAfterStart)
{
    Start();
    EXPECT_TRUE(Main->windowTitle().startsWith("Fiskauktion  -  Tidel Ravor"))
        << Main->windowTitle().toStdString();
    EXPECT_EQ(Main->size(), QSize(800, 600));
    // 300 ms is before the startup timer fires, so no dialog may be open yet.
    ProcessEventsFor(300);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "not before tmrStart fires";

    QString title, summary;
    int page = -1;
    bool internet = false;
    // The single step answers the startup dialog. It reads its title, page, summary and internet
    // box, then closes it with cmdStop so that no login starts.
    TModalScript script;
    script.When(Is(&Main->frmStartup()), [&](QWidget* Modal) {
        title = Modal->windowTitle();
        page = Child<QStackedWidget>(Modal, "ntbSetup")->currentIndex();
        summary = Child<QPlainTextEdit>(Modal, "memStartup")->toPlainText();
        internet = Child<QCheckBox>(Modal, "chkUseInternet")->isChecked();
        Child<QPushButton>(Modal, "cmdStop")->click();
    });
    ASSERT_TRUE(Run(script));

    EXPECT_EQ(title, "Configuration");
    EXPECT_EQ(page, TfrmStartup::View);
    // The summary lists the fixture's default settings, one "name : value" line per setting, under
    // an underlined heading.
    EXPECT_EQ(summary,
        "Settings\n========\n"
        "ClusterID      : 12345678\n"
        "MezoAddress    : 127.0.0.1\n"
        "MezoPort       : 8001");
    EXPECT_TRUE(internet);
    // Waiting past the timer's period shows that cmdStop does not restart it: no dialog comes
    // back.
    ProcessEventsFor(700);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Cancel leaves the program idle";
    EXPECT_TRUE(Action("mnuInloggen")->isEnabled());
    EXPECT_TRUE(Action("tbrBtnInloggen")->isEnabled());
    EXPECT_FALSE(Action("mnuUitloggen")->isEnabled());
    EXPECT_FALSE(Action("tbrBtnUitloggen")->isEnabled());
    // No LI message means no login request left the program.
    EXPECT_TRUE(Sent("LI").empty());
}

TEST_F(MainWindowTest, MenuAndToolbarAsTabled)
{
    Start();
    // Stopping the timer keeps the startup dialog from opening while the actions are inspected.
    Main->tmrStart.stop();
    const struct {
        const char* Name;
        QString Text;
        QKeySequence Shortcut;
        bool Visible;
    } items[] = {
        { "mnuBestand", "&File", {}, true },
        { "mnuInloggen", "Log&in", QKeySequence("Ctrl+I"), true },
        { "mnuUitloggen", "Log&out", QKeySequence("Ctrl+U"), true },
        { "mnuTonenLimiet", "Tonen Limiet", {}, false },
        { "mnuAfdrukken", "&Print...", QKeySequence("Ctrl+P"), false },
        { "mnuPaginaInstelling", "Printer &setup...", {}, false },
        { "mnuSluiten", "&Exit", {}, true },
        { "mnuHelp", "&Help", {}, true },
        { "mnuInfo", "&Info", {}, true },
        { "tbrBtnPrint", "Print...", {}, false },
        { "tbrBtnInloggen", "Inloggen", {}, true },
        { "tbrBtnUitloggen", "Uitloggen", {}, true },
        { "tbrBtnHelp", "Parlux information", {}, true },
    };
    // Each row is checked by object name; a missing action stops the test rather than crashing on
    // null.
    for (const auto& item : items) {
        QAction* action = Action(item.Name);
        ASSERT_NE(action, nullptr) << item.Name;
        EXPECT_EQ(action->text(), item.Text) << item.Name;
        EXPECT_EQ(action->shortcut(), item.Shortcut) << item.Name;
        // The print items are hidden, yet PrintingTest shows their shortcut still prints.
        EXPECT_EQ(action->isVisible(), item.Visible) << item.Name;
    }
    EXPECT_EQ(Action("mnuInloggen")->statusTip(), "Inloggen");
    EXPECT_EQ(Action("mnuUitloggen")->statusTip(), "Uitloggen");
    // The limit display starts switched on; LimitToggleSwitchesTheLimitDisplay relies on this to
    // toggle it off first.
    EXPECT_TRUE(Action("mnuTonenLimiet")->isChecked());
}

TEST_F(MainWindowTest, DialogsShowTheProductAndItsVersion)
{
    Start();
    Main->tmrStart.stop();
    const QString version = ProgramFileVersion();
    ASSERT_EQ(version.count(u'.'), 3) << version.toStdString();
    EXPECT_EQ(Child<QLabel>(&Main->AboutBox(), "lblProductName")->text(),
        "Fiskauktion Tidel Ravor v" + version);
    EXPECT_EQ(Child<QLabel>(&Main->AboutBox(), "lblDescriptieVersie")->text(), version);
    EXPECT_EQ(Main->AboutBox().windowTitle(), "Info");
    EXPECT_EQ(Main->frmConnect().windowTitle(), "Aanloggen");
    // The version label is read while the dialog is shown, then the dialog is hidden again so
    // later tests start without it.
    Main->frmStartup().show();
    EXPECT_EQ(Child<QLabel>(&Main->frmStartup(), "pnlVersie")->text(),
        "Fiskauktion Tidel Ravor - " + version);
    Main->frmStartup().hide();
}

TEST_F(MainWindowTest, StartupFocusGoesToConnectOnceAPasswordIsTyped)
{
    Start();
    Main->tmrStart.stop();
    TfrmStartup& startup = Main->frmStartup();
    startup.show();
    // With an empty password, focus starts in the password field.
    EXPECT_EQ(startup.focusWidget(), Child<QLineEdit>(&startup, "edpaswoord"));
    Child<QLineEdit>(&startup, "edpaswoord")->setText("secret");
    startup.hide();
    // Showing the dialog again after a password is typed moves focus to cmdStart, so a Return
    // typed next starts the connect.
    startup.show();
    EXPECT_EQ(startup.focusWidget(), Child<QPushButton>(&startup, "cmdStart"));
    startup.hide();
}

TEST_F(MainWindowTest, EscNeverClosesADialogOrABox)
{
    Start();
    bool startupStayed = false, boxStayed = false;
    TModalScript script;
    // Four steps run in order. Escape is pressed on the startup dialog, and the next step requires
    // that the same dialog is still the active modal. That step records that it stayed and closes
    // it. A box then opens, and the same check is made with Escape on the box.
    script.When(Is(&Main->frmStartup()), [&](QWidget* Modal) { PressKey(Modal, Qt::Key_Escape); })
        .When(Is(&Main->frmStartup()),
            [&](QWidget* Modal) {
                startupStayed = Modal->isVisible();
                Child<QPushButton>(Modal, "cmdStop")->click();
                // A zero-delay timer shows the box from the event loop after the dialog has
                // closed, not from inside the click handler.
                QTimer::singleShot(0, [this] { Main->Boxes().ShowMessage("Box"); });
            })
        .When(MessageBoxWith("Box"), [&](QWidget* Modal) { PressKey(Modal, Qt::Key_Escape); })
        .When(MessageBoxWith("Box"), [&](QWidget* Modal) {
            boxStayed = Modal->isVisible();
            Press(Modal, QMessageBox::Ok);
        });
    // Waiting in the message tells how many steps never matched a modal window.
    ASSERT_TRUE(Run(script)) << script.Waiting() << " steps left";
    EXPECT_TRUE(startupStayed);
    EXPECT_TRUE(boxStayed);
}

TEST_F(MainWindowTest, CtrlF1OpensTheSetupPageFromViewOnly)
{
    // These settings are set before Start so the dialog loads them into its Setup fields.
    Settings->SetTidelID("ABC");
    Settings->SetMezoPoort(8123);
    Settings->SetUseInternet(false);
    Start();
    int afterFirst = -1, afterSecond = -1;
    QString tidel, address, port, tidelAfterSecond;
    bool internet = true;
    TModalScript script;
    script.When(Is(&Main->frmStartup()), [&](QWidget* Modal) {
        // Ctrl+F1 on the View page switches to Setup and fills the edit fields from Settings.
        PressKey(Modal, Qt::Key_F1, Qt::ControlModifier);
        afterFirst = Child<QStackedWidget>(Modal, "ntbSetup")->currentIndex();
        tidel = Child<QLineEdit>(Modal, "edtTidelID")->text();
        address = Child<QLineEdit>(Modal, "edtMezoIpUCAdres")->text();
        port = Child<QLineEdit>(Modal, "edtMezoUCPoort")->text();
        internet = Child<QCheckBox>(Modal, "chkInternetAdjust")->isChecked();
        Child<QLineEdit>(Modal, "edtTidelID")->setText("EDITED");
        // A second Ctrl+F1 on Setup must neither change the page nor reload the fields, so the
        // typed "EDITED" survives.
        PressKey(Modal, Qt::Key_F1, Qt::ControlModifier);
        afterSecond = Child<QStackedWidget>(Modal, "ntbSetup")->currentIndex();
        tidelAfterSecond = Child<QLineEdit>(Modal, "edtTidelID")->text();
        // cmdCancel leaves Setup without saving; cmdStop then closes the dialog.
        Child<QPushButton>(Modal, "cmdCancel")->click();
        Child<QPushButton>(Modal, "cmdStop")->click();
    });
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(afterFirst, TfrmStartup::Setup);
    EXPECT_EQ(tidel, "ABC");
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, "8123");
    EXPECT_FALSE(internet);
    EXPECT_EQ(afterSecond, TfrmStartup::Setup) << "Ctrl+F1 on page Setup does nothing";
    EXPECT_EQ(tidelAfterSecond, "EDITED");
    EXPECT_EQ(Settings->TidelID(), "ABC") << "Cancel saves nothing";
}

TEST_F(MainWindowTest, PortFieldTakesDigitsOnly)
{
    Start();
    Main->tmrStart.stop();
    TfrmStartup& startup = Main->frmStartup();
    const struct {
        const char* Field;
        Qt::Key Key;
        QString Expected;
    } cases[] = {
        { "edtMezoUCPoort", Qt::Key_A, "" },
        { "edtMezoUCPoort", Qt::Key_Period, "" },
        { "edtMezoUCPoort", Qt::Key_7, "7" },
        { "edtTidelID", Qt::Key_A, "a" },
    };
    startup.show();
    // Keys are delivered to a window, so the dialog must be exposed before any key is pressed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&startup));
    // The port and ID fields are on the Setup page, reached with Ctrl+F1.
    PressKey(&startup, Qt::Key_F1, Qt::ControlModifier);
    // Each case clears the field, focuses it and presses one key. The port field drops a letter
    // and a period but keeps the digit 7. The ID field keeps a plain A as lowercase "a", since no
    // Shift is held.
    for (const auto& c : cases) {
        auto* field = Child<QLineEdit>(&startup, c.Field);
        field->clear();
        field->setFocus();
        PressKey(field, c.Key);
        EXPECT_EQ(field->text(), c.Expected) << c.Field << " key " << c.Key;
    }
    auto* port = Child<QLineEdit>(&startup, "edtMezoUCPoort");
    port->setText("12");
    port->setFocus();
    // The digit filter must not block editing keys: "12" loses its last digit.
    PressKey(port, Qt::Key_Backspace);
    EXPECT_EQ(port->text(), "1") << "Backspace still edits";
    startup.hide();
}

TEST_F(MainWindowTest, SaveWithABadPortStaysOnSetupAndWritesNothing)
{
    Start();
    QString message;
    int pageAfterBad = -1, pageAfterGood = -1;
    QString summary;
    TModalScript script;
    script
        .When(Is(&Main->frmStartup()),
            [&](QWidget* Modal) {
                PressKey(Modal, Qt::Key_F1, Qt::ControlModifier);
                Child<QLineEdit>(Modal, "edtTidelID")->setText("NEWID");
                // An empty port makes cmdBewaar fail with an integer conversion box instead of
                // saving.
                Child<QLineEdit>(Modal, "edtMezoUCPoort")->setText("");
                Child<QPushButton>(Modal, "cmdBewaar")->click();
            })
        .When(MessageBoxWith("'' is not a valid integer value"),
            [&](QWidget* Modal) {
                message = qobject_cast<QMessageBox*>(Modal)->text();
                Press(Modal, QMessageBox::Ok);
            })
        .When(Is(&Main->frmStartup()), [&](QWidget* Modal) {
            pageAfterBad = Child<QStackedWidget>(Modal, "ntbSetup")->currentIndex();
            // The ID is assigned to Settings before the port is parsed, so memory already holds
            // NEWID while storage still has the default 12345678.
            EXPECT_EQ(Settings->TidelID(), "NEWID") << "assigned in memory before the port";
            EXPECT_EQ(TRegInst().TidelID(), "12345678") << "nothing written";
            Child<QLineEdit>(Modal, "edtMezoUCPoort")->setText("9000");
            Child<QCheckBox>(Modal, "chkInternetAdjust")->setChecked(false);
            // A valid port saves everything and returns to the View page with a rebuilt summary,
            // read on the next two lines.
            Child<QPushButton>(Modal, "cmdBewaar")->click();
            pageAfterGood = Child<QStackedWidget>(Modal, "ntbSetup")->currentIndex();
            summary = Child<QPlainTextEdit>(Modal, "memStartup")->toPlainText();
            Child<QPushButton>(Modal, "cmdStop")->click();
        });
    ASSERT_TRUE(Run(script)) << script.Waiting() << " steps left";
    EXPECT_EQ(pageAfterBad, TfrmStartup::Setup);
    EXPECT_EQ(pageAfterGood, TfrmStartup::View);
    EXPECT_TRUE(summary.contains("ClusterID      : NEWID")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("MezoPort       : 9000"));
    // A fresh TRegInst reads back what was stored: NEWID, port 9000 and internet off.
    const TRegInst stored;
    EXPECT_EQ(stored.TidelID(), "NEWID");
    EXPECT_EQ(stored.MezoPoort(), 9000);
    EXPECT_FALSE(stored.UseInternet());
}

TEST_F(MainWindowTest, LoginSendsTheRequestAndEnablesLogout)
{
    Start();
    TModalScript script;
    script
        .When(Is(&Main->frmStartup()),
            [](QWidget* Modal) {
                // The characters go to the focused password field, and Return then starts the
                // connect.
                for (const char key : std::string("secret"))
                    QTest::keyClick(Modal->windowHandle(), key);
                QTest::keyClick(Modal->windowHandle(), Qt::Key_Return);
            })
        .When(ConnectDialogAfterLoginRequest(), [this](QWidget*) { RaiseLoginResponse(0); });
    ASSERT_TRUE(Run(script)) << script.Waiting() << " steps left";
    // The login finishes asynchronously, so the events are processed until frmConnect reports it.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Main->frmConnect().LoggedIn(); }));
    const auto li = Sent("LI");
    ASSERT_EQ(li.size(), 1u);
    // The LI message needs at least eight fields: field 1 carries the cluster ID and field 3 the
    // password.
    ASSERT_GE(li[0].Data.size(), 8u);
    EXPECT_EQ(FieldToString(li[0].Data[1]), "12345678");
    EXPECT_EQ(FieldToString(li[0].Data[3]), "secret");
    EXPECT_EQ(Main->frmKlok().MezoText(), "OK");
    EXPECT_FALSE(Action("mnuInloggen")->isEnabled());
    EXPECT_FALSE(Action("tbrBtnInloggen")->isEnabled());
    EXPECT_TRUE(Action("mnuUitloggen")->isEnabled());
    EXPECT_TRUE(Action("tbrBtnUitloggen")->isEnabled());
    // After a successful login the startup timer must not reopen the dialog.
    ProcessEventsFor(700);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, RefusedLoginReopensTheStartupDialogWithoutItsOwnMessage)
{
    // Result 5 shows no box of its own and sets the link text to "Not Ok". Result 2 shows the
    // wrong-password box and sets it to "NPW".
    const struct {
        int LoginResult;
        QString Box;
        QString MezoText;
    } cases[] = {
        { 5, "", "Not Ok" },
        { 2, "Your password is not correct. Please try again", "NPW" },
    };
    Start();
    // The timer is stopped so that each case starts its login from the menu instead.
    Main->tmrStart.stop();
    for (const auto& c : cases) {
        // The trigger is queued, so the startup dialog opens while Run's event loop is active.
        QTimer::singleShot(0, [this] { Action("mnuInloggen")->trigger(); });
        TModalScript script;
        script.When(Is(&Main->frmStartup()), [this](QWidget* Modal) { Connect(Modal, "wrong"); })
            .When(ConnectDialogAfterLoginRequest(),
                [this, &c](QWidget*) { RaiseLoginResponse(c.LoginResult); });
        // The box step is added only for results that show one; otherwise the script would wait
        // for a box forever.
        if (!c.Box.isEmpty())
            script.When(
                MessageBoxWith(c.Box), [](QWidget* Modal) { Press(Modal, QMessageBox::Ok); });
        // The refused login reopens the startup dialog, and by then the connect dialog is already
        // hidden.
        script.When(Is(&Main->frmStartup()), [this](QWidget* Modal) {
            EXPECT_FALSE(Main->frmConnect().isVisible());
            Child<QPushButton>(Modal, "cmdStop")->click();
        });
        ASSERT_TRUE(Run(script)) << c.LoginResult << ": " << script.Waiting() << " steps left";
        EXPECT_EQ(Main->frmKlok().MezoText(), c.MezoText) << c.LoginResult;
        EXPECT_FALSE(Main->frmConnect().LoggedIn());
        EXPECT_TRUE(Action("mnuInloggen")->isEnabled());
        EXPECT_TRUE(Sent("LU").empty()) << c.LoginResult << ": a refusal is no logout";
        // The recorded calls are cleared so that the next case's Sent counts only its own
        // messages.
        Comm->Calls.clear();
    }
}

TEST_F(MainWindowTest, LoginWithoutAnswerSaysSoAndLogsOut)
{
    Start();
    TModalScript script;
    // No response is injected, so the connect ends with the not-successful box.
    script.When(Is(&Main->frmStartup()), [this](QWidget* Modal) { Connect(Modal, "secret"); })
        .When(MessageBoxWith(NotSuccessful), [](QWidget* Modal) { Press(Modal, QMessageBox::Ok); });
    ASSERT_TRUE(Run(script)) << script.Waiting() << " steps left";
    // The LU is sent after the box closes, so the test waits for it rather than checking at once.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Sent("LU").empty(); }));
    EXPECT_FALSE(Main->frmConnect().LoggedIn());
    EXPECT_FALSE(Klok->Started());
    EXPECT_TRUE(Action("mnuInloggen")->isEnabled());
}

TEST_F(MainWindowTest, ALoginRequestDuringALoginWaitsForItsEnd)
{
    Start();
    TModalScript script;
    // Restarting the startup timer while the connect dialog is modal must not stack a second
    // startup dialog on it. The only startup dialog the script accepts comes after the failure
    // box.
    script.When(Is(&Main->frmStartup()), [this](QWidget* Modal) { Connect(Modal, "secret"); })
        .When(Is(&Main->frmConnect()), [this](QWidget*) { Main->StartTmrStart(); })
        .When(MessageBoxWith(NotSuccessful), [](QWidget* Modal) { Press(Modal, QMessageBox::Ok); })
        .When(Is(&Main->frmStartup()),
            [this](QWidget* Modal) { Child<QPushButton>(Modal, "cmdStop")->click(); });
    ASSERT_TRUE(Run(script)) << script.Waiting() << " steps left";
}

TEST_F(MainWindowTest, LogoutSendsLogoutAndResetsTheScreen)
{
    Start();
    LogIn();
    // Ctrl+U is mnuUitloggen's shortcut.
    PressKey(Main.get(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(Sent("LU").size(), 1u);
    EXPECT_FALSE(Klok->Started());
    EXPECT_EQ(Main->frmKlok().MezoText(), "Not Ok");
    EXPECT_FALSE(Main->frmConnect().LoggedIn());
    EXPECT_TRUE(Action("mnuInloggen")->isEnabled());
    EXPECT_FALSE(Action("mnuUitloggen")->isEnabled());
}

TEST_F(MainWindowTest, ExitLogsOutBeforeTheWindowCloses)
{
    Start();
    LogIn();
    Action("mnuSluiten")->trigger();
    // The window is already hidden and exactly one LU was sent when trigger returns.
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(Sent("LU").size(), 1u);
    EXPECT_FALSE(Klok->Started());
}

TEST_F(MainWindowTest, LostConnectionLogsOutWithItsMessage)
{
    Start();
    LogIn();
    TModalScript script;
    script.When(
        MessageBoxWith(LostConnectionText), [](QWidget* Modal) { Press(Modal, QMessageBox::Ok); });
    // The disconnect is raised from a queued timer, so its box opens inside Run. The arguments are
    // only what the handler is called with here.
    QTimer::singleShot(
        0, [this] { Klok->VOLM3Disconnected(MezoConnection, 1, "0101VE01", "127.0.0.1", 8003); });
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(Sent("LU").size(), 1u);
    EXPECT_FALSE(Main->frmConnect().LoggedIn());
    EXPECT_TRUE(Action("mnuInloggen")->isEnabled());
}

TEST_F(MainWindowTest, UpdateClosesTheProgramWithoutTheLoginMessage)
{
    Start();
    UrlRecorder urls;
    bool closedBeforeItsEnd = false;
    TModalScript script;
    script.When(Is(&Main->frmStartup()), [this](QWidget* Modal) { Connect(Modal, "secret"); })
        .When(ConnectDialogAfterLoginRequest(),
            [this](QWidget*) {
                // An LA reply whose ninth field holds an address makes the program announce a new
                // version, open that address and close.
                TZARNMessage msg;
                msg.Trigger = "LA";
                msg.Data.assign({ "0", "224.4.0.", "8002", "224.4.0.100", "99999", "99999", "", "",
                    "https://example.invalid/tidelravor", "", "" });
                msg.RouteInformation.ConnectionType = TZARNConnectionType::TCPClient;
                Comm->RaiseDataIn(MezoConnection, 1, ComposeDatagram(msg, ';'), "127.0.0.1", 8003);
            })
        .When(
            [](QWidget* Modal) {
                const auto* box = qobject_cast<QMessageBox*>(Modal);
                return box && box->text().startsWith("There is a new version");
            },
            [&](QWidget* Modal) {
                Press(Modal, QMessageBox::Ok);
                closedBeforeItsEnd = true;
            });
    ASSERT_TRUE(Run(script)) << script.Waiting() << " steps left";
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Main->isVisible(); }));
    EXPECT_TRUE(closedBeforeItsEnd);
    // Waiting 1.2 s proves that the interrupted login shows no failure box of its own afterwards.
    ProcessEventsFor(1200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no message of the login's own";
    // The recorder caught exactly one address, the one from the LA reply.
    EXPECT_EQ(urls.Opened, QList<QUrl> { QUrl("https://example.invalid/tidelravor") });
    EXPECT_EQ(Sent("LU").size(), 1u) << "closing logs out";
}

TEST_F(MainWindowTest, LimitToggleSwitchesTheLimitDisplay)
{
    Start();
    Main->tmrStart.stop();
    QAction* toggle = Action("mnuTonenLimiet");
    toggle->trigger();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(Main->frmKlok().ShowLimitFlag());
    // With the display off, the limit shows dashes.
    EXPECT_EQ(Main->frmKlok().txtLimiet->text(), "-----");
    toggle->trigger();
    EXPECT_TRUE(Main->frmKlok().ShowLimitFlag());
    // With no limit received yet, the display shows "0 %" when switched back on.
    EXPECT_EQ(Main->frmKlok().txtLimiet->text(), "0 %");
}

class PrintingTest : public ProgramTest {
protected:
    // Each printing test starts with one transaction line in the transactions file, a started
    // window with the startup timer stopped, and the printer set to PDF output.
    void SetUp() override
    {
        ProgramTest::SetUp();
        QFile file(Settings->TransBestand());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A single transaction line; the tests only search the printed pages for "Torsk".
        file.write("10:15:02,3,Torsk,12,25.50,417,A1\n");
        Start();
        Main->tmrStart.stop();
        // PDF output turns every print into a file the tests can inspect, instead of a job for a
        // real printer.
        Main->Printer().setOutputFormat(QPrinter::PdfFormat);
    }

    // The file the default printer path writes, next to the transactions file in the fixture's
    // directory.
    QString PdfName() const { return dir.filePath("Transactie.pdf"); }
};

TEST_F(PrintingTest, CtrlPPrintsAfterConfirmationAndSetupAlthoughNoItemShows)
{
    bool setupShown = false;
    TModalScript script;
    script
        .When(MessageBoxWith("Transacties afdrukken?"),
            [](QWidget* Modal) { Press(Modal, QMessageBox::Yes); })
        .When([](QWidget* Modal) { return qobject_cast<QPrintDialog*>(Modal) != nullptr; },
            [&](QWidget* Modal) {
                setupShown = true;
                qobject_cast<QDialog*>(Modal)->accept();
            });
    // Ctrl+P prints although mnuAfdrukken is hidden. The Yes answer is followed by a QPrintDialog,
    // which the script accepts.
    PressKey(Main.get(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(Run(script)) << script.Waiting() << " steps left";
    EXPECT_TRUE(setupShown);
    ASSERT_TRUE(QFile::exists(Main->Printer().outputFileName()))
        << Main->Printer().outputFileName().toStdString();
    const QStringList pages = PdfPages(Main->Printer().outputFileName());
    // One transaction fits on one page, and that page contains its description.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Torsk"));
}

TEST_F(PrintingTest, OnlyYesPrints)
{
    // No and Cancel must both end the print with neither a setup dialog nor a PDF.
    for (const auto answer : { QMessageBox::No, QMessageBox::Cancel }) {
        TModalScript script;
        script.When(MessageBoxWith("Transacties afdrukken?"),
            [answer](QWidget* Modal) { Press(Modal, answer); });
        QTimer::singleShot(0, [this] { Action("mnuAfdrukken")->trigger(); });
        ASSERT_TRUE(Run(script));
        ProcessEventsFor(100);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no set-up dialog";
        EXPECT_FALSE(QFile::exists(PdfName()));
    }
}

TEST_F(PrintingTest, ToolbarPrintGoesToTheDefaultPrinterWithoutSetup)
{
    TModalScript script;
    script.When(MessageBoxWith("Transacties afdrukken?"),
        [](QWidget* Modal) { Press(Modal, QMessageBox::Yes); });
    // The toolbar button prints after the same question but without a QPrintDialog; the script has
    // no step for one.
    QTimer::singleShot(0, [this] { Action("tbrBtnPrint")->trigger(); });
    ASSERT_TRUE(Run(script));
    ASSERT_TRUE(QFile::exists(PdfName())) << "beside the transactions file";
    EXPECT_TRUE(PdfPages(PdfName()).join("").contains("Torsk"));
}

class KeyTableTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Internet is off for these tests, and each starts logged in with a clock run open for
        // buying.
        Settings->SetUseInternet(false);
        Start();
        LogIn();
        StartClockRun();
    }
};

TEST_F(KeyTableTest, SpaceBuysOnceWhileTheClockRunsForBuying)
{
    ASSERT_TRUE(Main->frmKlok().ClockRunning());
    ASSERT_EQ(Main->frmKlok().BuyingState(), TfrmKlok::BuyingOpen);
    // 60 ms of events let the clock advance before Space is pressed, so the price sent is the one
    // shown after that time.
    ProcessEventsFor(60);
    PressKey(Main.get(), Qt::Key_Space);
    const auto kkm = Sent("KKM");
    ASSERT_EQ(kkm.size(), 1u);
    // Field 0 of KKM is the shown price and field 3 the program's own buyer number.
    EXPECT_EQ(FieldToInteger(kkm[0].Data[0]), Main->frmKlok().ShownPrice());
    EXPECT_EQ(FieldToInteger(kkm[0].Data[3]), OwnBuyer);
    EXPECT_EQ(Main->frmKlok().BuyingState(), TfrmKlok::BuyingDone);
    EXPECT_FALSE(Main->frmKlok().ClockRunning());

    // After a purchase the state is BuyingDone, so a second Space sends nothing.
    PressKey(Main.get(), Qt::Key_Space);
    EXPECT_EQ(Sent("KKM").size(), 1u) << "a second Space sends nothing";
}

TEST_F(KeyTableTest, SpaceInAnotherBuyingStateBuysNothing)
{
    // The clock keeps running, but Space buys only in BuyingOpen.
    Main->frmKlok().SetClockState(TfrmKlok::BuyingNone);
    ASSERT_TRUE(Main->frmKlok().ClockRunning());
    PressKey(Main.get(), Qt::Key_Space);
    EXPECT_TRUE(Sent("KKM").empty());
    EXPECT_TRUE(Main->frmKlok().ClockRunning());
}

TEST_F(KeyTableTest, SpaceBuysWhileAMessageBoxIsOpen)
{
    bool boxStayed = false;
    std::size_t sentInBox = 0;
    TModalScript script;
    script.When(MessageBoxWith("Box"), [&](QWidget* Modal) {
        // Space still buys while a message box is modal, and it must not press the box's button.
        PressKey(Modal, Qt::Key_Space);
        sentInBox = Sent("KKM").size();
        boxStayed = Modal->isVisible();
        Press(Modal, QMessageBox::Ok);
    });
    QTimer::singleShot(0, [this] { Main->Boxes().ShowMessage("Box"); });
    ASSERT_TRUE(Run(script));
    EXPECT_EQ(sentInBox, 1u);
    EXPECT_TRUE(boxStayed);
}

TEST_F(KeyTableTest, SpaceOutsideABuyingRunReachesTheFocusedControl)
{
    // Logging out stops the run, so Space is no longer taken for buying.
    Main->Logout();
    ASSERT_FALSE(Main->frmKlok().ClockRunning());
    TModalScript script;
    // Outside a run, Space reaches the About box's focused OK button, which closes the box.
    script.When(Is(&Main->AboutBox()), [this](QWidget* Modal) { PressKey(Modal, Qt::Key_Space); });
    QTimer::singleShot(0, [this] { Action("mnuInfo")->trigger(); });
    ASSERT_TRUE(Run(script));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Main->AboutBox().isVisible(); }))
        << "Space pressed the box's OK button";
    EXPECT_TRUE(Sent("KKM").empty());
}

TEST_F(KeyTableTest, KeypadMinusSelectsTheNextInformationTab)
{
    QTabWidget* tabs = Main->frmKlok().tabInformatie;
    const int first = tabs->currentIndex();
    PressKey(Main.get(), Qt::Key_Minus, Qt::KeypadModifier);
    // Keypad minus moves to the next tab and wraps from the last one to 0 through the modulo.
    EXPECT_EQ(tabs->currentIndex(), (first + 1) % tabs->count());
    PressKey(Main.get(), Qt::Key_Minus);
    // The main keyboard's minus must leave the tab unchanged.
    EXPECT_EQ(tabs->currentIndex(), (first + 1) % tabs->count()) << "the main keyboard's minus";
}

} // namespace

#include "HoofdScherm_gui_test.moc"
