/*
 * Wraps modal QMessageBox dialogs that block until the user answers, all parented to the widget
 * given at construction, maps their buttons to plain results, and opens links through the
 * desktop's default handlers.
 */
#include "MessageBoxes.h"

#include "Product.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace {

// The box lives on the stack for one exec() call, whose int result is cast back to the clicked
// standard button.
QMessageBox::StandardButton ShowBox(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title,
    const QString& Text, QMessageBox::StandardButtons Buttons)
{
    QMessageBox box(Icon, Title, Text, Buttons, Parent);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

TMessageBoxes::TMessageBoxes(QWidget* Parent)
    : m_parent(Parent)
{
}

void TMessageBoxes::ShowInformation(const QString& Text)
{
    ShowBox(
        m_parent, QMessageBox::Information, QStringLiteral("Information"), Text, QMessageBox::Ok);
}

void TMessageBoxes::ShowWarning(const QString& Text)
{
    ShowBox(m_parent, QMessageBox::Warning, QStringLiteral("Warning"), Text, QMessageBox::Ok);
}

void TMessageBoxes::ShowMessage(const QString& Text)
{
    // Plain messages carry the product's name as title and no icon.
    ShowBox(m_parent, QMessageBox::NoIcon, Product::Name(), Text, QMessageBox::Ok);
}

bool TMessageBoxes::ConfirmYesNo(const QString& Text)
{
    // Any answer other than Yes yields false.
    return ShowBox(m_parent, QMessageBox::Question, QStringLiteral("Confirm"), Text,
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

TMessageBoxes::TAnswer TMessageBoxes::ConfirmYesNoCancel(const QString& Text)
{
    switch (ShowBox(m_parent, QMessageBox::Question, QStringLiteral("Confirm"), Text,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return TAnswer::Yes;
    case QMessageBox::No:
        return TAnswer::No;
    // Cancel and any other result, such as closing the box, both give Cancel.
    default:
        return TAnswer::Cancel;
    }
}

void TMessageBoxes::OpenUrl(const QString& Url)
{
    // QDesktopServices picks the handler from the URL's scheme.
    QDesktopServices::openUrl(QUrl(Url));
}
