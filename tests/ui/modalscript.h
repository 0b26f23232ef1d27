#pragma once

// Answers modal dialogs and message boxes as they open. Each step waits until
// the top modal widget matches, then runs its action from a fresh timer, so
// that an action may itself open a nested event loop while later steps still
// run.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

class TModalScript {
public:
    using TMatch = std::function<bool(QWidget* Modal)>;
    using TAction = std::function<void(QWidget* Modal)>;

    TModalScript()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start();
    }

    TModalScript& When(TMatch Match, TAction Action)
    {
        m_steps.push_back({ std::move(Match), std::move(Action) });
        return *this;
    }

    bool Done() const { return m_steps.empty() && m_running == 0; }
    // How many steps are still waiting.
    std::size_t Waiting() const { return m_steps.size(); }

private:
    struct TStep {
        TMatch Match;
        TAction Action;
    };

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_steps.empty() || !modal || !modal->isVisible() || !m_steps.front().Match(modal))
            return;
        TAction action = std::move(m_steps.front().Action);
        m_steps.pop_front();
        ++m_running;
        QTimer::singleShot(0, modal, [this, modal, action] {
            action(modal);
            --m_running;
        });
    }

    QTimer m_poll;
    std::deque<TStep> m_steps;
    int m_running = 0;
};

// A match for a message box showing Text.
inline TModalScript::TMatch MessageBoxWith(const QString& Text)
{
    return [Text](QWidget* Modal) {
        const auto* box = qobject_cast<QMessageBox*>(Modal);
        return box && box->text() == Text;
    };
}

// A match for the dialog Dialog.
inline TModalScript::TMatch Is(const QWidget* Dialog)
{
    return [Dialog](QWidget* Modal) { return Modal == Dialog; };
}

// Presses a button of an open message box.
inline void Press(QWidget* Modal, QMessageBox::StandardButton Button)
{
    qobject_cast<QMessageBox*>(Modal)->button(Button)->click();
}
