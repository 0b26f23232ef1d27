/*
 * Builds the small fixed-size waiting dialog for a login: a centred notice over a busy bar, plus a
 * one-second single-shot timer that closes the dialog with accept once a caller starts it.
 */
#include "Connect.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TfrmConnect::TfrmConnect(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmConnect"));
    setWindowTitle(QStringLiteral("Aanloggen"));
    auto* text = new QLabel(QStringLiteral("Please some patience. Trying to log on."), this);
    text->setAlignment(Qt::AlignCenter);
    auto* animation = new QProgressBar(this);
    animation->setObjectName(QStringLiteral("Animate1"));
    // A range of 0 to 0 turns the progress bar into an endless busy animation instead of a
    // percentage.
    animation->setRange(0, 0);
    animation->setTextVisible(false);
    animation->setMaximumHeight(8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(text);
    layout->addWidget(animation);
    setFixedSize(327, 42);

    tmStartup.setObjectName(QStringLiteral("tmStartup"));
    tmStartup.setInterval(1000);
    tmStartup.setSingleShot(true);
    connect(&tmStartup, &QTimer::timeout, this, &QDialog::accept);
}
