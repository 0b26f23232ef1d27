#include "KeyHook.h"

#include <QKeyEvent>
#include <QWindow>

TKeyHook::TKeyHook(QObject* Parent)
    : QObject(Parent)
{
}

bool TKeyHook::eventFilter(QObject* Watched, QEvent* Event)
{
    // A press is delivered to its top-level window first, then once per
    // widget level: act on the first delivery only. Open menus keep their keys.
    if (!Watched->isWindowType() || static_cast<QWindow*>(Watched)->type() == Qt::Popup)
        return false;
    switch (Event->type()) {
    case QEvent::KeyPress:
        return KeyDown(*static_cast<QKeyEvent*>(Event));
    case QEvent::KeyRelease:
        return KeyUp(*static_cast<QKeyEvent*>(Event));
    default:
        return false;
    }
}

bool TKeyHook::KeyDown(const QKeyEvent& Key)
{
    switch (Key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Space:
        return OnSpace && OnSpace();
    case Qt::Key_Minus:
        if (!Key.modifiers().testFlag(Qt::KeypadModifier))
            return false;
        if (OnNextInfoTab)
            OnNextInfoTab();
        return true;
    default:
        return false;
    }
}

bool TKeyHook::KeyUp(const QKeyEvent& Key)
{
    return Key.key() == Qt::Key_Shift || Key.key() == Qt::Key_Alt || Key.key() == Qt::Key_F10
        || Key.modifiers().testFlag(Qt::AltModifier);
}
