#pragma once

// The application-wide key filter: it sees the key presses of every window
// of the program, dialogs and message boxes included, before they are
// dispatched, and consumes those the auction keeps for itself.
//
// | key down Shift, Esc              | consumed                              |
// | key down Space                   | OnSpace; consumed when it returns true |
// | key down numeric-keypad minus    | OnNextInfoTab; consumed               |
// | key up Shift, Alt, F10, Alt+key  | consumed (the menu bar stays closed)  |
// | anything else                    | passed on                             |
//
// Open menus keep their keys (Esc closes them).

#include <QObject>

#include <functional>

class QKeyEvent;

class TKeyHook : public QObject {
    Q_OBJECT

public:
    explicit TKeyHook(QObject* Parent = nullptr);

    // Space: true when it bought, which consumes the press.
    std::function<bool()> OnSpace;
    std::function<void()> OnNextInfoTab;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool KeyDown(const QKeyEvent& Key);
    static bool KeyUp(const QKeyEvent& Key);
};
