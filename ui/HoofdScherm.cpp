/*
 * Builds the main window and runs the login cycle and printing. The constructor creates the menu,
 * toolbar, child forms and key hook, then starts tmrStart, whose timeout calls Login from the
 * running event loop. Login runs the modal start-up dialog; StartLogin opens the link, sends the
 * password and waits in the modal connect dialog until its one-second timer or HideConnectDialog
 * ends it, then sets the logged-in flag that UpdateLoginMenu mirrors. m_closing and
 * m_loginInProgress keep a close, or a second login, from acting on these waits while a dialog is
 * open.
 */
#include "HoofdScherm.h"

#include "About.h"
#include "Connect.h"
#include "KeyHook.h"
#include "KlokDataMod.h"
#include "KlokScherm.h"
#include "MessageBoxes.h"
#include "Product.h"
#include "RegInstUnit.h"
#include "Startup.h"
#include "TransactionReport.h"
#include "tcolor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

namespace {

// Where the report goes when no printer exists: a PDF file beside the
// transactions file.
QString ReportPdfName(const QString& TransBestand)
{
    // For example /data/trans.txt gives /data/trans.pdf; completeBaseName keeps every suffix but
    // the last, so a.b.txt gives a.b.pdf.
    const QFileInfo file(TransBestand);
    return file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".pdf"));
}

} // namespace

TfrmHoofdScherm::TfrmHoofdScherm(TdmKlok& Klok, TRegInst& Settings)
    : QMainWindow(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_klok(Klok)
    , m_settings(Settings)
    , m_boxes(std::make_unique<TMessageBoxes>(this))
    , m_mdiArea(new QMdiArea(this))
{
    setObjectName(QStringLiteral("frmHoofdScherm"));
    setWindowTitle(Product::Caption());
    m_mdiArea->setObjectName(QStringLiteral("MDIClient"));
    m_mdiArea->setBackground(ToQColor(clTeal));
    setCentralWidget(m_mdiArea);
    resize(800, 600);
    // Centres the 800 by 600 window on the primary screen's free area; with no primary screen the
    // window keeps its default position.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // With no installed printer the report goes to a PDF file, whose name AimDefaultPrinter sets
    // just before use.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        m_printer.setOutputFormat(QPrinter::PdfFormat);

    // CreateMenu and CreateToolBar must run before UpdateLoginMenu, which enables their login
    // items, and CreateForms must run before it too, because it reads m_frmConnect at once.
    CreateMenu();
    CreateToolBar();
    CreateForms();
    InstallKeyHook();
    UpdateLoginMenu();

    // Login is deferred through this timer so that the modal start-up dialog opens from the
    // running event loop, not inside the constructor.
    tmrStart.setObjectName(QStringLiteral("tmrStart"));
    tmrStart.setInterval(500);
    tmrStart.setSingleShot(true);
    connect(&tmrStart, &QTimer::timeout, this, &TfrmHoofdScherm::Login);
    tmrStart.start();
}

TfrmHoofdScherm::~TfrmHoofdScherm()
{
    // The clock module is detached first, so that it holds no pointer to this window or its forms
    // once they are deleted below.
    m_klok.SetHoofdScherm(nullptr);
    m_klok.SetKlokScherm(nullptr);
    m_klok.SetDialogs(nullptr);
    delete m_keyHook;
    delete m_frmConnect;
    delete m_frmStartup;
    // Deleting the sub windows also deletes the clock screen, which addSubWindow made their child.
    qDeleteAll(m_mdiArea->subWindowList());
    delete m_AboutBox;
}

QAction* TfrmHoofdScherm::MenuItem(QMenu* Menu, const char* Name, const QString& Caption)
{
    QAction* item = Menu->addAction(Caption);
    item->setObjectName(QString::fromLatin1(Name));
    return item;
}

void TfrmHoofdScherm::CreateMenu()
{
    menuBar()->setObjectName(QStringLiteral("mnuHoofdMenu"));
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuBestand = file->menuAction();
    mnuBestand->setObjectName(QStringLiteral("mnuBestand"));
    mnuInloggen = MenuItem(file, "mnuInloggen", QStringLiteral("Log&in"));
    mnuInloggen->setStatusTip(QStringLiteral("Inloggen"));
    mnuInloggen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(mnuInloggen, &QAction::triggered, this, &TfrmHoofdScherm::Login);
    mnuUitloggen = MenuItem(file, "mnuUitloggen", QStringLiteral("Log&out"));
    mnuUitloggen->setStatusTip(QStringLiteral("Uitloggen"));
    mnuUitloggen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(mnuUitloggen, &QAction::triggered, this, &TfrmHoofdScherm::Logout);
    file->addSeparator()->setObjectName(QStringLiteral("mnuSeperator0"));

    mnuTonenLimiet = MenuItem(file, "mnuTonenLimiet", QStringLiteral("Tonen Limiet"));
    mnuTonenLimiet->setCheckable(true);
    // The item is checked before its toggled signal is connected, so this initial check does not
    // call ToggleLimit.
    mnuTonenLimiet->setChecked(true);
    mnuTonenLimiet->setVisible(false);
    connect(mnuTonenLimiet, &QAction::toggled, this, &TfrmHoofdScherm::ToggleLimit);
    QAction* separator1 = file->addSeparator();
    separator1->setObjectName(QStringLiteral("mnuSeperator1"));
    separator1->setVisible(false);
    mnuAfdrukken = MenuItem(file, "mnuAfdrukken", QStringLiteral("&Print..."));
    mnuAfdrukken->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuAfdrukken->setVisible(false);
    connect(mnuAfdrukken, &QAction::triggered, this, [this] { Print(true); });
    KeepShortcutAlive(mnuAfdrukken);
    mnuPaginaInstelling
        = MenuItem(file, "mnuPaginaInstelling", QStringLiteral("Printer &setup..."));
    mnuPaginaInstelling->setVisible(false);
    connect(mnuPaginaInstelling, &QAction::triggered, this, &TfrmHoofdScherm::ShowPrinterSetup);
    QAction* separator2 = file->addSeparator();
    separator2->setObjectName(QStringLiteral("mnuSeperator2"));
    separator2->setVisible(false);
    mnuSluiten = MenuItem(file, "mnuSluiten", QStringLiteral("&Exit"));
    connect(mnuSluiten, &QAction::triggered, this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp = help->menuAction();
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuInfo = MenuItem(help, "mnuInfo", QStringLiteral("&Info"));
    // m_AboutBox is created later, in CreateForms; the lambda dereferences it only when the item
    // is triggered.
    connect(mnuInfo, &QAction::triggered, this, [this] { m_AboutBox->exec(); });
}

// A hidden action's shortcut does not fire: a twin on the window keeps it
// working (the hidden items are never disabled).
void TfrmHoofdScherm::KeepShortcutAlive(QAction* Item)
{
    auto* twin = new QAction(this);
    twin->setObjectName(Item->objectName() + QStringLiteral("Shortcut"));
    twin->setShortcut(Item->shortcut());
    addAction(twin);
    connect(twin, &QAction::triggered, Item, &QAction::trigger);
}

QAction* TfrmHoofdScherm::ToolButton(const char* Name, const QString& Hint, int Icon)
{
    QAction* button
        = ToolBar1->addAction(style()->standardIcon(QStyle::StandardPixmap(Icon)), Hint);
    button->setObjectName(QString::fromLatin1(Name));
    button->setToolTip(Hint);
    button->setStatusTip(Hint);
    return button;
}

void TfrmHoofdScherm::CreateToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    tbrBtnPrint = ToolButton("tbrBtnPrint", QStringLiteral("Print..."), QStyle::SP_FileIcon);
    tbrBtnPrint->setVisible(false);
    connect(tbrBtnPrint, &QAction::triggered, this, [this] { Print(false); });
    ToolBar1->addSeparator();
    tbrBtnInloggen
        = ToolButton("tbrBtnInloggen", QStringLiteral("Inloggen"), QStyle::SP_DialogApplyButton);
    connect(tbrBtnInloggen, &QAction::triggered, this, &TfrmHoofdScherm::Login);
    tbrBtnUitloggen
        = ToolButton("tbrBtnUitloggen", QStringLiteral("Uitloggen"), QStyle::SP_DialogCancelButton);
    connect(tbrBtnUitloggen, &QAction::triggered, this, &TfrmHoofdScherm::Logout);
    ToolBar1->addSeparator();
    tbrBtnHelp = ToolButton(
        "tbrBtnHelp", QStringLiteral("Parlux information"), QStyle::SP_MessageBoxInformation);
    connect(tbrBtnHelp, &QAction::triggered, this, [this] { m_AboutBox->exec(); });
    ToolBar1->addSeparator();
}

void TfrmHoofdScherm::CreateForms()
{
    // The clock module receives its dialogs, the clock screen and this window only after all of
    // them exist; the destructor removes these links before anything is deleted.
    m_AboutBox = new TAboutBox(this);
    m_frmKlok = new TfrmKlok(m_klok, m_settings, *m_boxes);
    QMdiSubWindow* child = m_mdiArea->addSubWindow(m_frmKlok,
        Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowMaximizeButtonHint);
    child->showMaximized();
    m_frmStartup = new TfrmStartup(m_settings, *m_boxes, this);
    m_frmConnect = new TfrmConnect(this);
    m_klok.SetDialogs(m_boxes.get());
    m_klok.SetKlokScherm(m_frmKlok);
    m_klok.SetHoofdScherm(this);
}

void TfrmHoofdScherm::InstallKeyHook()
{
    m_keyHook = new TKeyHook(this);
    m_keyHook->OnSpace = [this] { return BuyKey(); };
    m_keyHook->OnNextInfoTab = [this] { m_frmKlok->SelectNextInfoTab(); };
    // Installed on the application object, so it filters the key events of every window of the
    // program; the destructor deletes it explicitly.
    qApp->installEventFilter(m_keyHook);
}

// Returns whether Space bought, which lets the hook consume the press; while the clock is stopped
// or buying is not open, Space passes on.
bool TfrmHoofdScherm::BuyKey()
{
    if (!m_frmKlok->ClockRunning() || m_frmKlok->BuyingState() != TfrmKlok::BuyingOpen)
        return false;
    m_frmKlok->Buy();
    return true;
}

void TfrmHoofdScherm::LostConnection(bool Silent)
{
    // Logout runs first, so the clock is stopped and the link closed before the message appears.
    Logout();
    if (!Silent)
        m_boxes->ShowMessage(QStringLiteral("Lost connection! Please login again."));
}

void TfrmHoofdScherm::StartTmrStart()
{
    tmrStart.start();
}

void TfrmHoofdScherm::HideConnectDialog()
{
    // The timer is stopped so that its later timeout cannot accept a dialog already hidden; hiding
    // the dialog ends its exec loop in StartLogin.
    m_frmConnect->tmStartup.stop();
    m_frmConnect->hide();
}

void TfrmHoofdScherm::CloseMainWindow()
{
    // The flag is set before the connect dialog is hidden, so StartLogin skips its result handling
    // when exec returns.
    m_closing = true;
    HideConnectDialog();
    close();
}

void TfrmHoofdScherm::Login()
{
    // A call arriving while the start-up dialog is already open, such as tmrStart firing again, is
    // ignored.
    if (m_frmStartup->isVisible())
        return;
    // While StartLogin still waits in the connect dialog, the attempt is put off: tmrStart calls
    // Login again half a second later.
    if (m_loginInProgress) {
        tmrStart.start();
        return;
    }
    // m_closing is checked after exec returns, because the window may have been closed while the
    // dialog was open.
    if (m_frmStartup->exec() == QDialog::Accepted && !m_closing)
        StartLogin();
}

void TfrmHoofdScherm::StartLogin()
{
    m_loginInProgress = true;
    m_klok.OpenMezoLink(m_settings.MezoClusterID(), m_settings.MezoAdres());
    m_klok.SendLoginRequest(m_frmStartup->Password());
    // The one-second timer bounds the wait: unless HideConnectDialog ends exec sooner, the dialog
    // accepts itself after a second.
    m_frmConnect->tmStartup.start();
    m_frmConnect->exec();
    if (!m_closing) {
        // Success is read from the clock screen's MEZO text, which ShowLinkQuality sets to OK.
        if (m_frmKlok->MezoText() == QStringLiteral("OK")) {
            m_frmConnect->SetLoggedIn(true);
        } else if (!m_klok.LoginAnswered()) {
            m_boxes->ShowMessage(QStringLiteral(
                "Login was not succesful. Please check your connection and try again"));
            Logout();
        }
        UpdateLoginMenu();
    }
    // Cleared on every path out, after a close as well, so that later Login calls proceed.
    m_loginInProgress = false;
}

void TfrmHoofdScherm::Logout()
{
    if (m_frmKlok->ClockRunning())
        m_frmKlok->StopClock();
    if (m_klok.UDPAudio.Connected()) {
        m_klok.UDPAudio.SetAllowTransmit(false);
        m_klok.UDPAudio.Disconnect();
    }
    // The flag is cleared before UpdateLoginMenu, which reads it to enable login again.
    m_frmConnect->SetLoggedIn(false);
    m_klok.CloseMezoLink();
    m_frmKlok->ResetScreen();
    UpdateLoginMenu();
}

void TfrmHoofdScherm::UpdateLoginMenu()
{
    const bool loggedIn = m_frmConnect->LoggedIn();
    mnuInloggen->setEnabled(!loggedIn);
    tbrBtnInloggen->setEnabled(!loggedIn);
    mnuUitloggen->setEnabled(loggedIn);
    tbrBtnUitloggen->setEnabled(loggedIn);
}

void TfrmHoofdScherm::closeEvent(QCloseEvent* Event)
{
    m_closing = true;
    // A pending tmrStart is stopped so that no login dialog opens while the window closes; the
    // close is always accepted.
    tmrStart.stop();
    Logout();
    Event->accept();
}

void TfrmHoofdScherm::Print(bool WithSetup)
{
    if (m_boxes->ConfirmYesNoCancel(QStringLiteral("Transacties afdrukken?"))
        != TMessageBoxes::TAnswer::Yes)
        return;
    if (WithSetup && !ShowPrinterSetup())
        return;
    AimDefaultPrinter();
    PrintTransactions(m_printer, m_settings.TransBestand());
}

bool TfrmHoofdScherm::ShowPrinterSetup()
{
    AimDefaultPrinter();
    QPrintDialog PrinterSetupDialog1(&m_printer, this);
    PrinterSetupDialog1.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    if (PrinterSetupDialog1.exec() != QDialog::Accepted)
        return false;
    // From now on AimDefaultPrinter leaves the target alone, so later prints keep this choice
    // instead of the default PDF file.
    m_printerChosen = true;
    return true;
}

void TfrmHoofdScherm::AimDefaultPrinter()
{
    // Only in PDF mode; with a real printer available, the default printer stays in use.
    if (!m_printerChosen && m_printer.outputFormat() == QPrinter::PdfFormat)
        m_printer.setOutputFileName(ReportPdfName(m_settings.TransBestand()));
}

void TfrmHoofdScherm::ToggleLimit(bool Checked)
{
    // The flag is set first, because ShowLimit reads it to choose between the percentage and
    // dashes.
    m_frmKlok->SetShowLimitFlag(Checked);
    m_frmKlok->ShowLimit();
}
