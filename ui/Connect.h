#pragma once

// The connect dialog, shown while a login waits for its answer.

#include <QDialog>
#include <QTimer>

class TfrmConnect : public QDialog {
    Q_OBJECT

public:
    explicit TfrmConnect(QWidget* Parent = nullptr);

    // Whether the last login succeeded.
    bool LoggedIn() const { return m_loggedIn; }
    void SetLoggedIn(bool Value) { m_loggedIn = Value; }

    // One second, disabled at creation; when it fires the dialog closes with OK.
    QTimer tmStartup;

private:
    bool m_loggedIn = false;
};
