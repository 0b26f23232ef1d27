#pragma once

// The clock screen: the dial with the running price, the current lot, the
// buyer of the last agreement, the own buyer number, the link state and, on
// the left, the next lots and the last transactions. It runs the clock
// locally between the auction's messages (the price always derived from the
// elapsed time) and turns the Space key into a buy request.
//
// The one child window of the main window, to be shown maximised, with
// minimise and maximise but no close button (the main window's sub-window
// sets those). Everything runs on the user-interface thread.

#include "IKlokScherm.h"
#include "memtable.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DEdoz;
class IKlokDialogs;
class QLabel;
class QTableView;
class QTabWidget;
class QTimer;
class QStackedWidget;
class TColumnAlignmentModel;
class TdmKlok;
class TMemTableModel;
class TRegInst;
class TShapeDisplay;
class TThreadedTimer;

class TfrmKlok : public QWidget, public IKlokScherm {
    Q_OBJECT

public:
    // The buying states.
    static constexpr int BuyingNone = 0;
    static constexpr int BuyingOpen = 6;
    static constexpr int BuyingDone = 8;

    // Milliseconds on a monotonic clock: when each phase of a clock run began
    // and how long it has run.
    using TTickSource = std::function<std::int64_t()>;

    // Klok, Settings and Dialogs must outlive the screen. The screen does not
    // attach itself to Klok.
    TfrmKlok(TdmKlok& Klok, TRegInst& Settings, IKlokDialogs& Dialogs, QWidget* Parent = nullptr);
    ~TfrmKlok() override;

    // Replaces the monotonic clock (tests control the clock run with it).
    void SetTickSource(TTickSource Source);

    // IKlokScherm.
    int ClockNumber() const override;
    void SetClockNumber(int ClockID) override;
    std::optional<int> BuyerNumber() const override;
    void ClockSelected() override;
    void ShowBuyerData() override;
    bool UpdateTestModeDisplay(bool Toggle) override;
    void ClockStart(
        int ClockID, int CurrencyCode, int StartingPrice, bool SetBack, bool Start) override;
    void ClockSettings(int ClockID, int ClockUpSpeed, int ClockDownSpeed, int SetBackSteps,
        int CurrencyCode, int Price) override;
    void PriceChange(int ClockID, int Price, int StepValue) override;
    void BuyerAgreement(int ClockID, int BuyerID, int BuyingPrice) override;
    int AgreedPrice() const override { return m_agreedPrice; }
    void SetAgreedPrice(int Value) override { m_agreedPrice = Value; }
    void SetActualOffer(
        int ClockID, const QString& Vessel, const QString& Specie, int Weight) override;
    void AuctionFinished(int ClockID) override;
    bool ClockRunning() const override { return m_running; }
    void ShowLinkQuality(int LastStatus, int AverageStatus) override;
    void ShowLinkLost() override;
    QString MezoText() const override;
    void SetMezoText(const QString& Text) override;
    void SetMezoColor(std::uint32_t Color) override;
    TMemTable& dscurrentlot() override { return m_dscurrentlot; }
    TMemTable& dsNextlots() override { return m_dsNextlots; }
    TMemTable& DsTransacties() override { return m_DsTransacties; }
    void ApplyCurrentLotBinding() override;

    TMemTable& DsPrijsInfo() { return m_DsPrijsInfo; }
    // The other clocks' current offers, one row per clock.
    TMemTable& dsactueel() { return m_dsactueel; }

    // Displays.
    void ShowAuctionName();
    void ShowBuyerNumber();
    void ShowLimit();
    bool ShowLimitFlag() const { return m_showLimit; }
    void SetShowLimitFlag(bool Value) { m_showLimit = Value; }
    void ShowPrice(int Price);
    void RefreshActualOffers();
    // Shows Text in a message box Interval ms from now, replacing a text
    // still waiting.
    void ShowMessageLater(int Interval, const QString& Text);
    void ClearLotDisplays();
    void ClearLoginDisplays();
    void ResetScreen();
    // The information tabs select their next tab, after the last the first.
    void SelectNextInfoTab();

    // The local clock run.
    int BuyingState() const { return m_buyingState; }
    void SetClockState(int State);
    void StartClock();
    // One new clock price.
    void ClockStep();
    // Space: a buy request at the shown price, or nothing for a locked
    // buyer or while the last link check shows the link lost.
    void Buy();
    // Logout's stop: the timer off, the dial's dot back at the dial
    // position, the run marked stopped.
    void StopClock();
    int ClockPrice() const { return m_clockPrice; }
    int ShownPrice() const { return m_shownPrice; }
    int DialPosition() const { return m_dialPosition; }

    // Components, named as the form names them (each also its objectName).
    DEdoz* KlokCirkel;
    TThreadedTimer* StapTimer;
    QTimer* tmrShowMessage;
    QTabWidget* tabInformatie;
    QStackedWidget* ntbLinks;
    QStackedWidget* ntbVolgendePartij;
    QStackedWidget* ntbLaatsteTrans;
    TShapeDisplay* shpKoperInlog;
    TShapeDisplay* shpKloknummer;
    TShapeDisplay* shpVeiling;
    TShapeDisplay* shpVolgendePartij;
    TShapeDisplay* shpLaatsteTrans;
    QLabel* txtKoperInlog;
    QLabel* txtKloknummer;
    QLabel* txtVeiling;
    QLabel* lblRondes;
    QLabel* stxRondes;
    QLabel* pnlMunt;
    QLabel* pnlPrice;
    QLabel* pnlAantal;
    QLabel* pnlGrower;
    QLabel* pnlBuyer;
    QLabel* pnlLastbuyer;
    QLabel* pnlArtikel;
    QLabel* pnlVak;
    QLabel* pnlVaartuig;
    QLabel* Panel3;
    QLabel* pnlGewogen;
    QLabel* txtMezo;
    QLabel* txtMezoLastTime;
    QLabel* txtMezoAverageTime;
    QLabel* lblLimiet;
    QLabel* txtLimiet;
    QTableView* dbgNextlots;
    QTableView* dbgTransacties;
    QTableView* dbgActueel;

private:
    struct TGrid;
    enum class TBuyRequest { BuyReply, LocalBuyer, Parlux };

    void CreateDial();
    void CreateLotPanels(QWidget* Parent);
    QWidget* CreateLeftSide();
    void CreateGrids();
    void StapTimerTimer();
    void tmrShowMessageTimer();
    bool IsMatching(int ClockID) const;
    // The buyer number for a request; shows the invalid-integer message
    // when the display holds no number.
    std::optional<int> BuyerNumberForRequest();
    void SendBuyRequest(TBuyRequest Request, int BuyingPrice, int BuyingTime);
    void StopRun();
    void ResetLinkDisplays();

    TdmKlok& m_klok;
    TRegInst& m_settings;
    IKlokDialogs& m_dialogs;
    TTickSource m_now;

    TMemTable m_dscurrentlot;
    TMemTable m_dsNextlots;
    TMemTable m_DsTransacties;
    TMemTable m_DsPrijsInfo;
    TMemTable m_dsactueel;
    // The grids' models observe the tables: declared after them, so that
    // they go first.
    std::unique_ptr<TGrid> m_nextlotsGrid;
    std::unique_ptr<TGrid> m_transactiesGrid;
    std::unique_ptr<TGrid> m_actueelGrid;
    std::vector<QLabel*> m_taggedPanels;

    int m_clockPrice = 0;
    int m_shownPrice = 0;
    int m_dialPosition = 0;
    int m_lastSteppedPrice = 0;
    int m_agreedPrice = 0;
    std::int64_t m_stepStartTick = 0;
    bool m_setBackPhase = true;
    bool m_running = false;
    int m_buyingState = BuyingNone;
    bool m_showLimit = true;
    QString m_pendingMessage;
    std::uint32_t m_lastTimeColor = 0; // of txtMezoLastTime
};
