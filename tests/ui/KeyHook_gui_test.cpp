/*
 * Tests TKeyHook as an application-wide event filter. SetUp installs it on qApp and points its
 * OnSpace and OnNextInfoTab callbacks at counters. It then shows a KeyRecorder line edit that logs
 * every key event reaching it. Reached sends one press or release to that window and reports
 * whether the recorder saw it, so false means the hook consumed the key. TearDown removes the
 * filter so it cannot reach later tests.
 */
#include "KeyHook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the key events that reach it.
class KeyRecorder : public QLineEdit {
public:
    struct Key {
        QEvent::Type Type;
        int Code;
    };
    std::vector<Key> Keys;

protected:
    // Events reach this override only after the application filter lets them pass, so Keys holds
    // exactly the keys the hook did not consume.
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease)
            Keys.push_back({ Event->type(), static_cast<QKeyEvent*>(Event)->key() });
        return QLineEdit::event(Event);
    }
};

class KeyHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        hook.OnSpace = [this] {
            ++spaces;
            // The return value tells the hook whether this Space bought; the test switches it
            // through buying.
            return buying;
        };
        hook.OnNextInfoTab = [this] { ++nextTabs; };
        qApp->installEventFilter(&hook);
        window.resize(200, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setFocus();
    }

    void TearDown() override { qApp->removeEventFilter(&hook); }

    // Sends one key event as the platform delivers it, to the window first.
    bool Reached(QEvent::Type Type, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {})
    {
        window.Keys.clear();
        if (Type == QEvent::KeyPress)
            QTest::keyPress(window.windowHandle(), Key, Modifiers);
        else
            QTest::keyRelease(window.windowHandle(), Key, Modifiers);
        // Both the event type and the key must match, so a press does not count as its release.
        for (const auto& key : window.Keys) {
            if (key.Type == Type && key.Code == Key)
                return true;
        }
        return false;
    }

    TKeyHook hook;
    KeyRecorder window;
    bool buying = false;
    int spaces = 0;
    int nextTabs = 0;
};

TEST_F(KeyHookTest, ConsumesTheKeysOfTheTable)
{
    const struct {
        QEvent::Type Type;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool Passed;
    } cases[] = {
        { QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, false },
        { QEvent::KeyPress, Qt::Key_Escape, {}, false },
        { QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier, false },
        { QEvent::KeyPress, Qt::Key_Minus, {}, true },
        { QEvent::KeyPress, Qt::Key_A, {}, true },
        { QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, true },
        { QEvent::KeyRelease, Qt::Key_Shift, {}, false },
        { QEvent::KeyRelease, Qt::Key_Alt, {}, false },
        { QEvent::KeyRelease, Qt::Key_F10, {}, false },
        { QEvent::KeyRelease, Qt::Key_X, Qt::AltModifier, false },
        { QEvent::KeyRelease, Qt::Key_A, {}, true },
        { QEvent::KeyRelease, Qt::Key_Escape, {}, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reached(c.Type, c.Key, c.Modifiers), c.Passed)
            << (c.Type == QEvent::KeyPress ? "down " : "up ") << c.Key;
    }
    // The one keypad-minus press in the table is the only row that selects the next tab.
    EXPECT_EQ(nextTabs, 1);
    EXPECT_EQ(spaces, 0);
}

TEST_F(KeyHookTest, SpaceIsConsumedOnlyWhenItBuys)
{
    buying = false;
    EXPECT_TRUE(Reached(QEvent::KeyPress, Qt::Key_Space));
    buying = true;
    EXPECT_FALSE(Reached(QEvent::KeyPress, Qt::Key_Space));
    // One press must call OnSpace once, even though the event is offered to the filter again at
    // each widget level.
    EXPECT_EQ(spaces, 2) << "once per press, not once per widget level";
}

TEST_F(KeyHookTest, OpenMenusKeepTheirEscape)
{
    QMenu menu;
    menu.addAction("Item");
    menu.popup(window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Escape is consumed on the window, yet an open menu must still close on it.
    QTest::keyClick(menu.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&menu] { return !menu.isVisible(); }));
}

} // namespace
