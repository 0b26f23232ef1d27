/*
 * Builds the start-up dialog in code: a header with logo, title and version panels sits above a
 * QStackedWidget. Page 0 (View) summarises the TRegInst settings and takes the password; page 1
 * (Setup) edits those settings. showEvent refreshes the summary and always returns to View, and
 * Ctrl+F1 on View fills the Setup fields from the settings. On Setup, Save writes the fields back,
 * saves and returns to View, while Cancel only switches pages. Connect and Cancel on View end the
 * dialog with accept or reject.
 */
#include "Startup.h"

#include "MessageBoxes.h"
#include "Product.h"
#include "RegInstUnit.h"
#include "fileversion.h"
#include "tcolor.h"
#include "zarnutil.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace {

// A raised, centred label in bold at PixelSize, white on navy; setAutoFillBackground is needed, or
// the palette's Window colour would not be painted behind the text.
QLabel* Panel(const QString& Text, int PixelSize, QWidget* Parent)
{
    auto* panel = new QLabel(Text, Parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ToQColor(clNavy));
    palette.setColor(QPalette::WindowText, ToQColor(clWhite));
    panel->setPalette(palette);
    QFont font = panel->font();
    font.setBold(true);
    font.setPixelSize(PixelSize);
    panel->setFont(font);
    return panel;
}

// Text longer than MaxLength is cut to it, including text given through setText, so a longer
// stored setting shows shortened on the Setup page.
QLineEdit* Edit(const char* Name, int MaxLength, QWidget* Parent)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setMaxLength(MaxLength);
    return edit;
}

QPushButton* Button(const char* Name, const QString& Caption, QWidget* Parent)
{
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    // Not auto-default, so moving focus onto a button never makes it the one Enter clicks; only a
    // button set as default (cmdStart) answers Enter.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* CheckBox(const char* Name, QWidget* Parent)
{
    auto* check = new QCheckBox(Parent);
    check->setObjectName(QString::fromLatin1(Name));
    return check;
}

// A typed character other than a digit; control characters (Backspace, Esc,
// Enter) and keys without text pass.
bool IsTypedNonDigit(const QKeyEvent& Key)
{
    const QString text = Key.text();
    // Example: typing a gives true and the key is swallowed, while 7 gives false. Backspace has
    // text below 0x20 and arrow keys have empty text, so both give false and still work.
    return !text.isEmpty() && text[0].unicode() >= 0x20 && !text[0].isDigit();
}

} // namespace

TfrmStartup::TfrmStartup(TRegInst& Settings, TMessageBoxes& Boxes, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_settings(Settings)
    , m_boxes(Boxes)
{
    setObjectName(QStringLiteral("frmStartup"));
    setWindowTitle(QStringLiteral("Configuration"));
    ntbSetup = new QStackedWidget(this);
    ntbSetup->setObjectName(QStringLiteral("ntbSetup"));
    // Pages are added in TPage order, so View is index 0 and Setup is index 1, which the
    // setCurrentIndex(View) and setCurrentIndex(Setup) calls elsewhere depend on.
    ntbSetup->addWidget(CreateViewPage());
    ntbSetup->addWidget(CreateSetupPage());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CreateHeader());
    layout->addWidget(ntbSetup, 1);
    // The dialog cannot be resized; the layouts only share out this fixed area.
    setFixedSize(496, 393);

    auto* setupKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1), this);
    connect(setupKey, &QShortcut::activated, this, [this] {
        // Ctrl+F1 is ignored while Setup already shows, so unsaved edits there are not reloaded
        // from the settings.
        if (ntbSetup->currentIndex() == View)
            ShowSetupPage();
    });
}

QString TfrmStartup::Password() const
{
    // Read straight from the field, so it holds whatever was typed; showEvent does not clear it.
    return edpaswoord->text();
}

QWidget* TfrmStartup::CreateHeader()
{
    auto* header = new QWidget(this);
    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("imgLogo"));
    // The logo is the style's standard computer icon at 48 by 48 pixels.
    logo->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    auto* title = Panel(Product::Name(), 22, header);
    title->setObjectName(QStringLiteral("pnlTitel"));
    // Stays empty until showEvent writes the version line into it.
    pnlVersie = Panel(QString(), 12, header);
    pnlVersie->setObjectName(QStringLiteral("pnlVersie"));
    pnlVersie->setAccessibleName(QStringLiteral("Version"));

    auto* titles = new QVBoxLayout;
    titles->addWidget(title);
    titles->addWidget(pnlVersie);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logo);
    layout->addLayout(titles, 1);
    return header;
}

QWidget* TfrmStartup::CreateViewPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("View"));
    memStartup = new QPlainTextEdit(page);
    memStartup->setObjectName(QStringLiteral("memStartup"));
    memStartup->setAccessibleName(QStringLiteral("Settings"));
    memStartup->setReadOnly(true);
    // Disabled so the summary takes no focus or selection and serves only as a display.
    memStartup->setEnabled(false);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    font.setBold(true);
    memStartup->setFont(font);
    // Disabled, yet as readable as when enabled.
    QPalette palette = memStartup->palette();
    palette.setColor(
        QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    memStartup->setPalette(palette);

    chkUseInternet = CheckBox("chkUseInternet", page);
    // A disabled mirror of UseInternet, set by ShowSummary; the value is changed through
    // chkInternetAdjust on Setup.
    chkUseInternet->setEnabled(false);
    edpaswoord = Edit("edpaswoord", 8, page);
    edpaswoord->setEchoMode(QLineEdit::Password);
    // The style sheet sets the mask character, given as a Unicode code point.
    edpaswoord->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    cmdStart = Button("cmdStart", QStringLiteral("Connect"), page);
    // As the default button, Connect is clicked by Enter on View, which ends the dialog with
    // accept.
    cmdStart->setDefault(true);
    cmdStop = Button("cmdStop", QStringLiteral("Cancel"), page);
    // accept and reject close the dialog, so the caller's exec returns Accepted or Rejected; the
    // caller can then read Password.
    connect(cmdStart, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdStop, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Connect via Internet"), page), 0, 0);
    fields->addWidget(chkUseInternet, 0, 1);
    auto* password = new QLabel(QStringLiteral("Password"), page);
    password->setBuddy(edpaswoord);
    fields->addWidget(password, 1, 0);
    fields->addWidget(edpaswoord, 1, 1);
    fields->addWidget(cmdStart, 0, 3);
    fields->addWidget(cmdStop, 1, 3);
    // Column 2 stays empty and stretches, pushing the buttons in column 3 to the right edge.
    fields->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memStartup, 1);
    layout->addLayout(fields);
    return page;
}

QWidget* TfrmStartup::CreateSetupPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("Setup"));
    edtTidelID = Edit("edtTidelID", 10, page);
    edtMezoIpUCAdres = Edit("edtMezoIpUCAdres", 25, page);
    edtMezoUCPoort = Edit("edtMezoUCPoort", 5, page);
    // Key presses on the port field pass through eventFilter, which drops typed non-digits; pasted
    // text is not filtered and is checked on Save.
    edtMezoUCPoort->installEventFilter(this);
    chkInternetAdjust = CheckBox("chkInternetAdjust", page);
    auto* rule = new QFrame(page);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    cmdBewaar = Button("cmdBewaar", QStringLiteral("Save"), page);
    cmdCancel = Button("cmdCancel", QStringLiteral("Cancel"), page);
    connect(cmdBewaar, &QPushButton::clicked, this, &TfrmStartup::cmdBewaarClick);
    // Cancel on Setup only switches pages and writes nothing; the next ShowSetupPage reloads the
    // fields from the settings.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { ntbSetup->setCurrentIndex(View); });

    auto* fields = new QGridLayout;
    const std::pair<const char*, QWidget*> rows[] = {
        { "Tidel ID", edtTidelID },
        { "Mezo  Adres", edtMezoIpUCAdres },
        { "Mezo Poort", edtMezoUCPoort },
        { "Connect via Internet", chkInternetAdjust },
    };
    // row goes up by one per entry, so the entries land in grid rows 0 to 3 in the order listed,
    // and each label is the buddy of its field.
    for (int row = 0; const auto& [caption, field] : rows) {
        auto* label = new QLabel(QString::fromLatin1(caption), page);
        label->setBuddy(field);
        fields->addWidget(label, row, 0);
        fields->addWidget(field, row++, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdBewaar);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel(QStringLiteral("Change configuration"), 14, page));
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addWidget(rule);
    layout->addLayout(buttons);
    return page;
}

void TfrmStartup::showEvent(QShowEvent* Event)
{
    // Each showing resets the title, refreshes the version panel and the summary from the current
    // settings, and returns to View.
    setWindowTitle(QStringLiteral("Configuration"));
    // The version text is the auction name, a blank, the product name, a spaced dash and
    // ProgramFileVersion().
    pnlVersie->setText(Product::AuctionName() + u' ' + Product::Name() + QStringLiteral(" - ")
        + ProgramFileVersion());
    ShowSummary();
    ntbSetup->setCurrentIndex(View);
    // Focus goes to the password while it is empty, and otherwise to Connect, so Enter connects
    // with the text already typed.
    if (edpaswoord->text().isEmpty())
        edpaswoord->setFocus();
    else
        cmdStart->setFocus();
    QDialog::showEvent(Event);
}

bool TfrmStartup::eventFilter(QObject* Watched, QEvent* Event)
{
    // Returning true swallows the key press, so a typed non-digit never reaches the port field;
    // every other event goes to the base class.
    if (Watched == edtMezoUCPoort && Event->type() == QEvent::KeyPress)
        return IsTypedNonDigit(*static_cast<QKeyEvent*>(Event));
    return QDialog::eventFilter(Watched, Event);
}

void TfrmStartup::ShowSummary()
{
    // The summary is rebuilt from the settings on each call, one setting per line under an
    // underlined heading.
    memStartup->setPlainText(QStringList {
        QStringLiteral("Settings"),
        QStringLiteral("========"),
        QStringLiteral("ClusterID      : ") + m_settings.TidelID(),
        QStringLiteral("MezoAddress    : ") + m_settings.MezoAdres(),
        QStringLiteral("MezoPort       : ") + QString::number(m_settings.MezoPoort()),
    }
                                 .join(u'\n'));
    // The disabled check box on View mirrors the same UseInternet value.
    chkUseInternet->setChecked(m_settings.UseInternet());
}

void TfrmStartup::ShowSetupPage()
{
    // The fields are refilled from the settings on every visit, which discards edits left by an
    // earlier Cancel.
    edtTidelID->setText(m_settings.TidelID());
    edtMezoIpUCAdres->setText(m_settings.MezoAdres());
    edtMezoUCPoort->setText(QString::number(m_settings.MezoPoort()));
    chkInternetAdjust->setChecked(m_settings.UseInternet());
    ntbSetup->setCurrentIndex(Setup);
    edtTidelID->setFocus();
}

void TfrmStartup::cmdBewaarClick()
{
    m_settings.SetTidelID(edtTidelID->text());
    m_settings.SetMezoAdres(edtMezoIpUCAdres->text());
    std::int32_t port = 0;
    // When ParseDecimal rejects the port text, a message is shown and the page stays on Setup; by
    // then the ID and address are already set on m_settings.
    if (!ParseDecimal(edtMezoUCPoort->text().toStdString(), port)) {
        m_boxes.ShowMessage(
            QStringLiteral("'%1' is not a valid integer value").arg(edtMezoUCPoort->text()));
        return;
    }
    m_settings.SetMezoPoort(port);
    m_settings.SetUseInternet(chkInternetAdjust->isChecked());
    // The summary is refreshed before Save, so it shows the new values even when Save throws.
    ShowSummary();
    try {
        // A std::exception from Save is shown as a message, and the dialog stays on Setup with the
        // new values kept in m_settings.
        m_settings.Save();
    } catch (const std::exception& error) {
        m_boxes.ShowMessage(QString::fromStdString(error.what()));
        return;
    }
    // Only a successful Save returns to View.
    ntbSetup->setCurrentIndex(View);
}
