#pragma once

// The start-up dialog: shows the configuration and takes the password (page
// "View"); Ctrl+F1 opens page "Setup", where the configuration is changed.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TMessageBoxes;
class TRegInst;

class TfrmStartup : public QDialog {
    Q_OBJECT

public:
    enum TPage {
        View = 0,
        Setup = 1,
    };

    // Settings and Boxes must outlive the dialog.
    TfrmStartup(TRegInst& Settings, TMessageBoxes& Boxes, QWidget* Parent = nullptr);

    // The password typed; it is never stored.
    QString Password() const;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* CreateHeader();
    QWidget* CreateViewPage();
    QWidget* CreateSetupPage();
    void ShowSummary();
    void ShowSetupPage();
    void cmdBewaarClick();

    TRegInst& m_settings;
    TMessageBoxes& m_boxes;

    QLabel* pnlVersie;
    QStackedWidget* ntbSetup;
    QPlainTextEdit* memStartup;
    QCheckBox* chkUseInternet;
    QLineEdit* edpaswoord;
    QPushButton* cmdStart;
    QPushButton* cmdStop;
    QLineEdit* edtTidelID;
    QLineEdit* edtMezoIpUCAdres;
    QLineEdit* edtMezoUCPoort;
    QCheckBox* chkInternetAdjust;
    QPushButton* cmdBewaar;
    QPushButton* cmdCancel;
};
