#pragma once

// The main window: a multiple-document frame around the clock screen, with
// the menu and toolbar, the application-wide key hook, login and logout, and
// printing. It creates the program's other forms and owns them.

#include "IHoofdScherm.h"

#include <QMainWindow>
#include <QPrinter>
#include <QTimer>

#include <memory>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class TAboutBox;
class TdmKlok;
class TfrmConnect;
class TfrmKlok;
class TfrmStartup;
class TKeyHook;
class TMessageBoxes;
class TRegInst;

class TfrmHoofdScherm : public QMainWindow, public IHoofdScherm {
    Q_OBJECT

public:
    // Creates, in this order, the information box, the clock screen, the
    // start-up and the connect dialog, attaches itself and the clock screen
    // to the clock module and starts tmrStart. Klok and Settings must
    // outlive the window.
    TfrmHoofdScherm(TdmKlok& Klok, TRegInst& Settings);
    ~TfrmHoofdScherm() override;

    // IHoofdScherm.
    void LostConnection(bool Silent) override;
    void StartTmrStart() override;
    void HideConnectDialog() override;
    void CloseMainWindow() override;

    // Shows the start-up dialog; when it closes with "Connect", StartLogin.
    void Login();
    void StartLogin();
    void Logout();
    // Log in enabled exactly while logged out, log out while logged in.
    void UpdateLoginMenu();

    TfrmKlok& frmKlok() { return *m_frmKlok; }
    TfrmStartup& frmStartup() { return *m_frmStartup; }
    TfrmConnect& frmConnect() { return *m_frmConnect; }
    TAboutBox& AboutBox() { return *m_AboutBox; }
    TMessageBoxes& Boxes() { return *m_boxes; }
    QPrinter& Printer() { return m_printer; }

    // Opens the login dialog once when it fires.
    QTimer tmrStart;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateMenu();
    void CreateToolBar();
    void CreateForms();
    void InstallKeyHook();
    QAction* MenuItem(QMenu* Menu, const char* Name, const QString& Caption);
    QAction* ToolButton(const char* Name, const QString& Hint, int Icon);
    void KeepShortcutAlive(QAction* Item);
    bool BuyKey();
    void Print(bool WithSetup);
    bool ShowPrinterSetup();
    // Without a chosen printer where none exists: the PDF file beside the
    // transactions file.
    void AimDefaultPrinter();
    void ToggleLimit(bool Checked);

    TdmKlok& m_klok;
    TRegInst& m_settings;
    std::unique_ptr<TMessageBoxes> m_boxes;
    QMdiArea* m_mdiArea;
    TKeyHook* m_keyHook = nullptr;
    TAboutBox* m_AboutBox = nullptr;
    TfrmKlok* m_frmKlok = nullptr;
    TfrmStartup* m_frmStartup = nullptr;
    TfrmConnect* m_frmConnect = nullptr;
    // In the printer's own pixels, as the report lays out its page.
    QPrinter m_printer { QPrinter::HighResolution };
    // Whether the set-up dialog chose the printer (else: the default one,
    // or a PDF file beside the transactions file where no printer exists).
    bool m_printerChosen = false;
    bool m_loginInProgress = false;
    bool m_closing = false;

    QAction* mnuBestand = nullptr;
    QAction* mnuInloggen = nullptr;
    QAction* mnuUitloggen = nullptr;
    QAction* mnuTonenLimiet = nullptr;
    QAction* mnuAfdrukken = nullptr;
    QAction* mnuPaginaInstelling = nullptr;
    QAction* mnuSluiten = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuInfo = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QAction* tbrBtnPrint = nullptr;
    QAction* tbrBtnInloggen = nullptr;
    QAction* tbrBtnUitloggen = nullptr;
    QAction* tbrBtnHelp = nullptr;
};
