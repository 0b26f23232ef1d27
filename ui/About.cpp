/*
 * Builds the information dialog: a sunken panel with a computer icon beside two lines of text,
 * above a single default OK button that accepts the dialog. The first line is the bold product
 * line and the second is the bare program version. Every widget and layout is parented to the
 * dialog or its panel, so Qt deletes them together with the dialog.
 */
#include "About.h"

#include "Product.h"
#include "fileversion.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Only the customize and title hints are set, so the title bar has no close, minimize or maximize
// button and the OK button is the visible way out.
TAboutBox::TAboutBox(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* icon = new QLabel(panel);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    auto* lblProductName = new QLabel(panel);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    lblProductName->setText(Product::AuctionName() + u' ' + Product::Name() + QStringLiteral(" v")
        + ProgramFileVersion());
    QFont bold = lblProductName->font();
    bold.setBold(true);
    lblProductName->setFont(bold);
    auto* lblDescriptieVersie = new QLabel(ProgramFileVersion(), panel);
    lblDescriptieVersie->setObjectName(QStringLiteral("lblDescriptieVersie"));

    auto* panelLayout = new QGridLayout(panel);
    // The icon spans both text rows in column 0 and sits at the top; stretch on column 1 gives any
    // spare width to the text.
    panelLayout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    panelLayout->addWidget(lblProductName, 0, 1);
    panelLayout->addWidget(lblDescriptieVersie, 1, 1);
    panelLayout->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}
