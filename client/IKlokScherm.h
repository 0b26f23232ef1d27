#pragma once

// What the clock module asks of the clock screen. Implemented by the clock
// screen form; the clock module holds it without owning it. Every call comes
// on the user-interface thread.

#include <QString>

#include <cstdint>
#include <optional>

class TMemTable;

class IKlokScherm {
public:
    // Colours as 0x00BBGGRR values.
    static constexpr std::uint32_t clRed = 0x0000FF;
    static constexpr std::uint32_t clNavy = 0x800000;

    virtual ~IKlokScherm() = default;

    // The shown clock: the number in the clock-number display, 0 when it
    // shows none or a number outside 0..15.
    virtual int ClockNumber() const = 0;
    virtual void SetClockNumber(int ClockID) = 0;
    // The own buyer number shown; none while the display is empty or holds
    // no number.
    virtual std::optional<int> BuyerNumber() const = 0;
    virtual void ClockSelected() = 0;
    virtual void ShowBuyerData() = 0;
    virtual bool UpdateTestModeDisplay(bool Toggle) = 0;

    virtual void ClockStart(
        int ClockID, int CurrencyCode, int StartingPrice, bool SetBack, bool Start)
        = 0;
    virtual void ClockSettings(int ClockID, int ClockUpSpeed, int ClockDownSpeed, int SetBackSteps,
        int CurrencyCode, int Price)
        = 0;
    virtual void PriceChange(int ClockID, int Price, int StepValue) = 0;
    virtual void BuyerAgreement(int ClockID, int BuyerID, int BuyingPrice) = 0;
    virtual int AgreedPrice() const = 0;
    virtual void SetAgreedPrice(int Value) = 0;
    virtual void SetActualOffer(
        int ClockID, const QString& Vessel, const QString& Specie, int Weight)
        = 0;
    virtual void AuctionFinished(int ClockID) = 0;
    virtual bool ClockRunning() const = 0;

    // Link displays. ShowLinkQuality colours the two link-time boxes by
    // quality class and shows txtMezo "OK" on its normal navy background;
    // ShowLinkLost makes both boxes red.
    virtual void ShowLinkQuality(int LastStatus, int AverageStatus) = 0;
    virtual void ShowLinkLost() = 0;
    // txtMezo: the login status text and its background colour.
    virtual QString MezoText() const = 0;
    virtual void SetMezoText(const QString& Text) = 0;
    virtual void SetMezoColor(std::uint32_t Color) = 0;

    // The screen's tables, which the clock module loads.
    virtual TMemTable& dscurrentlot() = 0;
    virtual TMemTable& dsNextlots() = 0;
    virtual TMemTable& DsTransacties() = 0;
    // The current-lot binding: each panel with Tag N (1 <= N <= field count)
    // shows field N of dscurrentlot's first row.
    virtual void ApplyCurrentLotBinding() = 0;
};
