/*
 * Builds and drives the clock screen: a dial with value displays on it, lot panels below it, and a
 * tab holding the status line, the next-lots and transactions lists, and a table of the other
 * clocks' offers. Messages from the clock module arrive through the public methods, which first
 * compare the clock number with the shown one, then update the displays and the state of the local
 * clock run. The run is a 5 ms threaded timer whose ticks derive the price from the elapsed
 * monotonic time through PriceAfter, so late ticks do not slow the clock. Buy stops the run and
 * sends a buy request for the current price through the clock module.
 */
#include "KlokScherm.h"

#include "ColumnAlignmentModel.h"
#include "IKlokDialogs.h"
#include "KlokDataMod.h"
#include "KlokPrijs.h"
#include "RegInstUnit.h"
#include "ShapeDisplay.h"
#include "StapTimer.h"
#include "kloklay.h"
#include "memtablemodel.h"
#include "tcolor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace {

// The link-lost colour is that of status 4.
constexpr TColor LinkLostColor = clRed;

// The dial has a fixed size; the right and bottom corner boxes and the rounds display are placed
// relative to it.
constexpr int DialWidth = 429;
constexpr int DialHeight = 443;

// Statuses 1 to 3 map to green, yellow and orange; 4 and any other value, 0 included, map to red,
// the lost-link colour that makes Buy refuse.
TColor QualityColor(int Status)
{
    switch (Status) {
    case 1:
        return clGreen;
    case 2:
        return clYellow;
    case 3:
        return clOrange;
    default:
        return clRed;
    }
}

// Uses the steady clock, so changes of the wall clock do not disturb the elapsed time of a run.
std::int64_t MonotonicMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Characters outside Latin-1 do not survive the conversion.
std::string Latin1(const QString& Text)
{
    return Text.toLatin1().toStdString();
}

// How a display looks: text colour, background, font.
struct TLook {
    TColor Text;
    TColor Background;
    int PixelSize;
    bool Bold;
    bool Courier;
    Qt::Alignment Alignment;
};

constexpr TLook DialValueLook { clYellow, clNavy, 24, true, true, Qt::AlignCenter };
constexpr TLook BuyerLook { clYellow, clNavy, 24, false, true, Qt::AlignCenter };
constexpr TLook LastBuyerLook { clWhite, clGray, 19, true, true, Qt::AlignCenter };
constexpr TLook CornerLook { clYellow, clNavy, 16, true, false, Qt::AlignCenter };
constexpr TLook AuctionLook { clYellow, clNavy, 13, true, false, Qt::AlignCenter };
constexpr TLook LotLook { clWhite, clNavy, 16, true, false, Qt::AlignLeft | Qt::AlignVCenter };
constexpr TLook LotRightLook { clWhite, clNavy, 16, true, false,
    Qt::AlignRight | Qt::AlignVCenter };
constexpr TLook MezoLook { clYellow, clNavy, 12, true, false, Qt::AlignCenter };

// Courier New is only requested; if it is missing, Qt's font matching picks a substitute.
QFont LookFont(const TLook& Look)
{
    QFont font;
    if (Look.Courier)
        font.setFamily(QStringLiteral("Courier New"));
    font.setPixelSize(Look.PixelSize);
    font.setBold(Look.Bold);
    return font;
}

void SetBackground(QWidget* Display, TColor Color)
{
    QPalette palette = Display->palette();
    palette.setColor(QPalette::Window, ToQColor(Color));
    Display->setPalette(palette);
    Display->setAutoFillBackground(true);
}

// Both colours end up in one palette; SetBackground has already switched on auto-fill, so the
// widget paints its own background.
void Paint(QWidget* Widget, TColor Background, TColor Text)
{
    SetBackground(Widget, Background);
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(Text));
    Widget->setPalette(palette);
}

QLabel* MakeDisplay(QWidget* Parent, const char* Name, const TLook& Look,
    const QString& AccessibleName, int Tag = 0)
{
    auto* display = new QLabel(Parent);
    display->setObjectName(QLatin1String(Name));
    display->setAccessibleName(AccessibleName);
    // Tag is a dynamic property: ApplyCurrentLotBinding reads it as a 1-based field number of the
    // current-lot table, and a tag of 0 leaves the display unbound.
    display->setProperty("Tag", Tag);
    display->setFont(LookFont(Look));
    display->setAlignment(Look.Alignment);
    display->setMargin(2);
    Paint(display, Look.Background, Look.Text);
    return display;
}

// A caption beside a display, on whatever lies below it.
QLabel* MakeCaption(
    QWidget* Parent, const QString& Text, TColor Color = clBlack, const char* Name = nullptr)
{
    auto* caption = new QLabel(Text, Parent);
    if (Name)
        caption->setObjectName(QLatin1String(Name));
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    caption->setFont(font);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, ToQColor(Color));
    caption->setPalette(palette);
    return caption;
}

TShapeDisplay* MakeShape(QWidget* Parent, const char* Name, TColor Color)
{
    auto* shape = new TShapeDisplay(Parent);
    shape->setObjectName(QLatin1String(Name));
    shape->SetShape(skRoundRect);
    shape->SetPen(QPen(ToQColor(Color)));
    shape->SetBrush(QBrush(ToQColor(Color)));
    return shape;
}

// A corner of the dial: a rounded navy shape with the caption over its display.
void PlaceCorner(TShapeDisplay* Shape, QLabel* Caption, QLabel* Display, QRect Box)
{
    // Box is in the dial's coordinates; inside the shape, the caption sits above the display.
    Shape->setGeometry(Box);
    auto* layout = new QVBoxLayout(Shape);
    layout->setContentsMargins(6, 3, 6, 5);
    layout->setSpacing(0);
    layout->addWidget(Caption);
    layout->addWidget(Display);
}

// A value display on the dial with its caption above it.
void PlaceOnDial(QLabel* Caption, QLabel* Display, QRect Box)
{
    // The caption goes 16 pixels above the box, at its left edge.
    Caption->move(Box.left(), Box.top() - 16);
    Display->setGeometry(Box);
}

// Each notebook has a single page with a zero-margin vertical layout, which callers fill through
// widget(0)->layout().
QStackedWidget* MakeNotebook(QWidget* Parent, const char* Name, const char* PageName)
{
    auto* notebook = new QStackedWidget(Parent);
    notebook->setObjectName(QLatin1String(Name));
    auto* page = new QWidget(notebook);
    page->setObjectName(QLatin1String(PageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    notebook->addWidget(page);
    return notebook;
}

QLabel* MakeHeading(QWidget* Parent, const QString& Text)
{
    auto* heading = new QLabel(Text, Parent);
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Paint(heading, clNavy, clWhite);
    return heading;
}

} // namespace

// One list: the table's model, the column alignments over it, and the view.
struct TfrmKlok::TGrid {
    struct TColumn {
        const char* Field;
        const char* Title;
        int Width;
        std::optional<Qt::Alignment> Alignment; // none: the field's own
    };

    // Model shows the listed fields with their titles, in list order, and the view shows the
    // alignment proxy, so an alignment given here overrides the model's own for that column; a
    // column's index is its position in Columns.
    TGrid(TMemTable& Table, QTableView* View, std::initializer_list<TColumn> Columns)
        : Model(Table)
    {
        QStringList fields;
        QStringList titles;
        for (const TColumn& column : Columns) {
            fields << QLatin1String(column.Field);
            titles << QString::fromUtf8(column.Title);
        }
        Model.SetColumns(fields, titles);
        Alignments.setSourceModel(&Model);
        int index = 0;
        for (const TColumn& column : Columns) {
            if (column.Alignment)
                Alignments.SetAlignment(index, *column.Alignment);
            ++index;
        }
        // The view does not own its model, so this struct has to live as long as the view shows
        // Alignments and Model.
        View->setModel(&Alignments);
        index = 0;
        for (const TColumn& column : Columns)
            View->setColumnWidth(index++, column.Width);
    }

    TMemTableModel Model;
    TColumnAlignmentModel Alignments;
};

// m_now starts as the monotonic millisecond clock; SetTickSource can replace it.
TfrmKlok::TfrmKlok(TdmKlok& Klok, TRegInst& Settings, IKlokDialogs& Dialogs, QWidget* Parent)
    : QWidget(Parent)
    , m_klok(Klok)
    , m_settings(Settings)
    , m_dialogs(Dialogs)
    , m_now(MonotonicMilliseconds)
{
    setObjectName(QStringLiteral("frmKlok"));
    setWindowTitle(QStringLiteral("Zorur (1.1.2)"));

    // The other-clocks table is defined and opened here; CreateGrids binds it to dbgActueel.
    m_dsactueel.DefineField("ClockID", FieldType::String, 2);
    m_dsactueel.DefineField("Vessel", FieldType::String, 6);
    m_dsactueel.DefineField("Specie", FieldType::String, 15);
    m_dsactueel.DefineField("weight", FieldType::Integer);
    m_dsactueel.DefineField("Auction", FieldType::String, 12);
    m_dsactueel.Open();

    StapTimer = new TThreadedTimer(this);
    StapTimer->setObjectName(QStringLiteral("StapTimer"));
    // The 5 ms interval only sets how often the price is recomputed; the price itself comes from
    // elapsed time.
    StapTimer->SetInterval(5);
    StapTimer->OnTimer = [this] { StapTimerTimer(); };
    tmrShowMessage = new QTimer(this);
    tmrShowMessage->setObjectName(QStringLiteral("tmrShowMessage"));
    // Single-shot: ShowMessageLater restarts it and overwrites the pending text, so only the
    // latest message is shown.
    tmrShowMessage->setSingleShot(true);
    connect(tmrShowMessage, &QTimer::timeout, this, [this] { tmrShowMessageTimer(); });

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    // CreateDial must run before CreateLotPanels, which appends to the m_taggedPanels that
    // CreateDial assigns; CreateGrids needs the views that CreateLeftSide creates.
    CreateDial();
    rightLayout->addWidget(KlokCirkel, 0, Qt::AlignHCenter);
    auto* lot = new QWidget(right);
    CreateLotPanels(lot);
    rightLayout->addWidget(lot);
    rightLayout->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    layout->addWidget(CreateLeftSide());
    layout->addWidget(right, 1);
    CreateGrids();

    // Starting at clock 0 means ShowAuctionName leaves the auction empty and IsMatching rejects
    // every message until a clock number is set.
    SetClockNumber(0);
    ShowAuctionName();
    UpdateTestModeDisplay(false);
    SetClockState(BuyingNone);
    SetMezoText(QStringLiteral("Not Ok"));
    ResetLinkDisplays();
}

TfrmKlok::~TfrmKlok() = default;

void TfrmKlok::SetTickSource(TTickSource Source)
{
    // The source is read at StartClock and at each timer tick.
    m_now = std::move(Source);
}

void TfrmKlok::CreateDial()
{
    KlokCirkel = new DEdoz(this);
    KlokCirkel->setObjectName(QStringLiteral("KlokCirkel"));
    KlokCirkel->setAccessibleName(QStringLiteral("Clock dial"));
    KlokCirkel->setFixedSize(DialWidth, DialHeight);
    KlokCirkel->SetColor(ToQColor(clSilver));
    KlokCirkel->SetBlockwidth(10);
    KlokCirkel->SetdotShape(dscircle);
    KlokCirkel->SetLongLinelenght(40);
    KlokCirkel->SetShortLinelenght(20);
    KlokCirkel->SetnumberFaktor(5);
    KlokCirkel->SetDotcolor(ToQColor(clRed));
    KlokCirkel->SetLinecolor(ToQColor(clBlack));
    KlokCirkel->SetTextcolor(ToQColor(clBlack));
    QFont numbers;
    numbers.setPixelSize(13);
    numbers.setBold(true);
    KlokCirkel->setFont(numbers);

    QWidget* dial = KlokCirkel;
    shpKoperInlog = MakeShape(dial, "shpKoperInlog", clNavy);
    txtKoperInlog = MakeDisplay(shpKoperInlog, "txtKoperInlog", CornerLook, "Own buyer number");
    PlaceCorner(shpKoperInlog, MakeCaption(shpKoperInlog, "Kund Nr", clWhite), txtKoperInlog,
        { 4, 4, 92, 48 });
    shpKloknummer = MakeShape(dial, "shpKloknummer", clNavy);
    txtKloknummer = MakeDisplay(shpKloknummer, "txtKloknummer", CornerLook, "Clock number");
    // DialWidth - 96 puts the 92-pixel box 4 pixels from the right edge, mirroring the 4-pixel
    // inset of the left corner.
    PlaceCorner(shpKloknummer, MakeCaption(shpKloknummer, "Zorur", clWhite), txtKloknummer,
        { DialWidth - 96, 4, 92, 48 });
    shpVeiling = MakeShape(dial, "shpVeiling", clNavy);
    txtVeiling = MakeDisplay(shpVeiling, "txtVeiling", AuctionLook, "Auction");
    PlaceCorner(shpVeiling, MakeCaption(shpVeiling, "Auktion", clWhite), txtVeiling,
        { 4, DialHeight - 52, 104, 48 });

    lblRondes = MakeCaption(dial, "Ronde", clBlack, "lblRondes");
    stxRondes = new QLabel(dial);
    stxRondes->setObjectName(QStringLiteral("stxRondes"));
    stxRondes->setAccessibleName(QStringLiteral("Rounds"));
    stxRondes->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stxRondes->setAlignment(Qt::AlignCenter);
    // The rounds display sits in the bottom right corner, with its caption 16 pixels above it;
    // UpdateTestModeDisplay shows both only in test mode.
    PlaceOnDial(lblRondes, stxRondes, { DialWidth - 84, DialHeight - 30, 80, 24 });

    pnlMunt = MakeDisplay(dial, "pnlMunt", DialValueLook, "Currency unit");
    pnlMunt->setGeometry(132, 128, 30, 36);
    pnlPrice = MakeDisplay(dial, "pnlPrice", DialValueLook, "Price");
    PlaceOnDial(MakeCaption(dial, "Pris"), pnlPrice, { 166, 128, 130, 36 });
    // Tags 2, 5 and 7 bind these dial displays to the second, fifth and seventh fields of the
    // current-lot table.
    pnlAantal = MakeDisplay(dial, "pnlAantal", DialValueLook, "Quantity", 2);
    PlaceOnDial(MakeCaption(dial, "Antal"), pnlAantal, { 139, 188, 150, 36 });
    pnlGrower = MakeDisplay(dial, "pnlGrower", DialValueLook, "Grower", 5);
    PlaceOnDial(MakeCaption(dial, "Odlare Nr"), pnlGrower, { 139, 248, 150, 36 });
    pnlBuyer = MakeDisplay(dial, "pnlBuyer", BuyerLook, "Buyer of the last agreement");
    PlaceOnDial(MakeCaption(dial, "Kund nr"), pnlBuyer, { 112, 300, 96, 30 });
    pnlLastbuyer = MakeDisplay(dial, "pnlLastbuyer", LastBuyerLook, "Last buyer", 7);
    PlaceOnDial(MakeCaption(dial, "Senaste Kund nr"), pnlLastbuyer, { 220, 300, 96, 30 });
    // This is an assignment, not an insertion, so it has to precede CreateLotPanels, which appends
    // to the list.
    m_taggedPanels = { pnlAantal, pnlGrower, pnlLastbuyer };
}

void TfrmKlok::CreateLotPanels(QWidget* Parent)
{
    pnlArtikel = MakeDisplay(Parent, "pnlArtikel", LotLook, "Description", 1);
    pnlVak = MakeDisplay(Parent, "pnlVak", LotRightLook, "Lot quantity", 2);
    pnlVaartuig = MakeDisplay(Parent, "pnlVaartuig", LotLook, "Sorting", 3);
    Panel3 = MakeDisplay(Parent, "Panel3", LotRightLook, "Product balance", 4);
    pnlGewogen = MakeDisplay(Parent, "pnlGewogen", LotRightLook, "Packaging", 6);
    // The lot panels add tags 1, 2, 3, 4 and 6; together with the dial, tag 2 feeds both pnlVak
    // and pnlAantal.
    m_taggedPanels.insert(
        m_taggedPanels.end(), { pnlArtikel, pnlVak, pnlVaartuig, Panel3, pnlGewogen });

    auto* grid = new QGridLayout(Parent);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    // Each caption takes grid row 2*Row and its display row 2*Row+1: Sortering, with Row 1, puts
    // its caption in row 2 and its display in row 3.
    const auto place = [&](const char* Caption, QLabel* Display, int Row, int Column, int Span) {
        grid->addWidget(MakeCaption(Parent, QString::fromUtf8(Caption)), Row * 2, Column, 1, Span);
        grid->addWidget(Display, Row * 2 + 1, Column, 1, Span);
        Display->setMinimumHeight(26);
    };
    place("Beskrivning", pnlArtikel, 0, 0, 2);
    place("Antal", pnlVak, 0, 2, 1);
    place("Sortering", pnlVaartuig, 1, 0, 1);
    place("Produktsaldo", Panel3, 1, 1, 1);
    place("Förpackning", pnlGewogen, 1, 2, 1);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
}

QWidget* TfrmKlok::CreateLeftSide()
{
    tabInformatie = new QTabWidget(this);
    tabInformatie->setObjectName(QStringLiteral("tabInformatie"));
    tabInformatie->setFixedWidth(318);

    ntbLinks = MakeNotebook(tabInformatie, "ntbLinks", "Aanvoer");
    // The layout comes from MakeNotebook; widget(0) is the notebook's only page.
    auto* aanvoer = ntbLinks->widget(0)->layout();
    aanvoer->setSpacing(4);

    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    status->addWidget(MakeCaption(ntbLinks, "MEZO"));
    txtMezo = MakeDisplay(ntbLinks, "txtMezo", MezoLook, "Login status");
    txtMezo->setMinimumWidth(80);
    status->addWidget(txtMezo);
    txtMezoLastTime = new QLabel(ntbLinks);
    txtMezoLastTime->setObjectName(QStringLiteral("txtMezoLastTime"));
    txtMezoLastTime->setAccessibleName(QStringLiteral("Last link check"));
    txtMezoAverageTime = new QLabel(ntbLinks);
    txtMezoAverageTime->setObjectName(QStringLiteral("txtMezoAverageTime"));
    txtMezoAverageTime->setAccessibleName(QStringLiteral("Average link check"));
    for (QLabel* box : { txtMezoLastTime, txtMezoAverageTime }) {
        box->setFixedSize(26, 22);
        box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        status->addWidget(box);
    }
    status->addStretch();
    lblLimiet = MakeCaption(ntbLinks, "Limiet", clBlack, "lblLimiet");
    txtLimiet = MakeDisplay(ntbLinks, "txtLimiet", MezoLook, "Limit");
    lblLimiet->hide();
    txtLimiet->hide();
    status->addWidget(lblLimiet);
    status->addWidget(txtLimiet);
    aanvoer->addItem(status);

    // Builds one navy list, a heading over a one-page notebook holding a new table view, adds it
    // to the first tab's page, and hands the notebook and the view back through the reference
    // parameters.
    const auto list = [&](const char* Shape, const char* Notebook, const char* Heading,
                          QStackedWidget*& NotebookMember, QTableView*& View) {
        TShapeDisplay* shape = MakeShape(ntbLinks, Shape, clNavy);
        auto* layout = new QVBoxLayout(shape);
        layout->setContentsMargins(3, 3, 3, 3);
        layout->setSpacing(2);
        layout->addWidget(MakeHeading(shape, QString::fromUtf8(Heading)));
        NotebookMember = MakeNotebook(shape, Notebook, "Gewoon");
        View = new QTableView(NotebookMember->widget(0));
        NotebookMember->widget(0)->layout()->addWidget(View);
        layout->addWidget(NotebookMember);
        aanvoer->addWidget(shape);
        return shape;
    };
    shpVolgendePartij = list(
        "shpVolgendePartij", "ntbVolgendePartij", " Nästa Post", ntbVolgendePartij, dbgNextlots);
    dbgNextlots->setObjectName(QStringLiteral("dbgNextlots"));
    shpLaatsteTrans = list("shpLaatsteTrans", "ntbLaatsteTrans", " Sista transaktion",
        ntbLaatsteTrans, dbgTransacties);
    dbgTransacties->setObjectName(QStringLiteral("dbgTransacties"));

    dbgActueel = new QTableView(tabInformatie);
    dbgActueel->setObjectName(QStringLiteral("dbgActueel"));
    tabInformatie->addTab(ntbLinks, QStringLiteral("Active &klock"));
    tabInformatie->addTab(dbgActueel, QStringLiteral("Other clocks"));
    return tabInformatie;
}

void TfrmKlok::CreateGrids()
{
    // Columns without an alignment keep the source model's own; widths are in pixels.
    constexpr Qt::Alignment centred = Qt::AlignCenter;
    m_nextlotsGrid = std::make_unique<TGrid>(m_dsNextlots, dbgNextlots,
        std::initializer_list<TGrid::TColumn> { { "Description", "Beskrivning", 161, {} },
            { "Aantal", "Antal", 51, {} }, { "Levnr", "Odlare Nr", 71, centred } });
    m_transactiesGrid = std::make_unique<TGrid>(m_DsTransacties, dbgTransacties,
        std::initializer_list<TGrid::TColumn> { { "Description", "Beskrivning", 129, {} },
            { "Aantal", "Antal", 44, centred }, { "SalesPrice", "Pris", 42, {} },
            { "Sortering", "SorteringNr", 71, centred } });
    m_actueelGrid = std::make_unique<TGrid>(m_dsactueel, dbgActueel,
        std::initializer_list<TGrid::TColumn> { { "ClockID", "Zorur", 44, centred },
            { "Auction", "Auktion", 90, {} }, { "Vessel", "Vessel", 56, {} },
            { "Specie", "Specie", 80, {} }, { "weight", "Weight", 50, {} } });

    QFont body;
    body.setPixelSize(11);
    QFont titles = body;
    titles.setBold(true);
    // All three lists share this look: read-only, single whole-row selection and no keyboard
    // focus, so they never take focus from the rest of the window.
    for (QTableView* view : { dbgNextlots, dbgTransacties, dbgActueel }) {
        view->setFont(body);
        view->horizontalHeader()->setFont(titles);
        view->horizontalHeader()->setHighlightSections(false);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(18);
        view->setShowGrid(true);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setFocusPolicy(Qt::NoFocus);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, ToQColor(clNavy));
        palette.setColor(QPalette::Text, ToQColor(clWhite));
        palette.setColor(QPalette::Window, ToQColor(clNavy));
        view->setPalette(palette);
    }
}

void TfrmKlok::ResetLinkDisplays()
{
    // Grey and empty mean that no link status has arrived yet; m_lastTimeColor follows, so Buy is
    // not refused after a reset.
    for (QLabel* box : { txtMezoLastTime, txtMezoAverageTime }) {
        box->clear();
        SetBackground(box, clGray);
    }
    m_lastTimeColor = clGray;
}

// Clock and buyer displays.

int TfrmKlok::ClockNumber() const
{
    // Anything that is not a number from 0 to 15, including the empty display left by
    // ClearLoginDisplays, counts as clock 0.
    bool ok = false;
    const int number = txtKloknummer->text().toInt(&ok);
    return ok && number >= 0 && number <= 15 ? number : 0;
}

void TfrmKlok::SetClockNumber(int ClockID)
{
    txtKloknummer->setText(QString::number(ClockID));
}

bool TfrmKlok::IsMatching(int ClockID) const
{
    // Clock 0 never matches, so messages are ignored while no clock is chosen.
    return ClockID >= 1 && ClockID <= 15 && ClockID == ClockNumber();
}

std::optional<int> TfrmKlok::BuyerNumber() const
{
    bool ok = false;
    const int number = txtKoperInlog->text().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// For a non-numeric buyer display, the empty one included, it shows an error and returns none, and
// SendBuyRequest then sends nothing.
std::optional<int> TfrmKlok::BuyerNumberForRequest()
{
    const std::optional<int> number = BuyerNumber();
    if (!number)
        m_dialogs.ShowMessage(
            QStringLiteral("'%1' is not a valid integer value").arg(txtKoperInlog->text()));
    return number;
}

void TfrmKlok::ShowAuctionName()
{
    if (ClockNumber() > 0)
        txtVeiling->setText(m_klok.AuctionName(ClockNumber()));
}

void TfrmKlok::ShowBuyerNumber()
{
    const TdmKlok::TBuyerData& buyer = m_klok.BuyerData(ClockNumber());
    txtKoperInlog->setText(QString::number(buyer.BuyerID));
    // A locked buyer is shown on red; Buy refuses while the buyer is locked.
    SetBackground(txtKoperInlog, buyer.Locked ? clRed : clNavy);
}

void TfrmKlok::ShowLimit()
{
    // Shows the clock's buyer limit as a percentage, or dashes while showing the limit is switched
    // off.
    txtLimiet->setText(m_showLimit
            ? QString::number(m_klok.BuyerData(ClockNumber()).Limit) + QStringLiteral(" %")
            : QStringLiteral("-----"));
}

void TfrmKlok::ShowBuyerData()
{
    ShowBuyerNumber();
    ShowLimit();
}

void TfrmKlok::ClockSelected()
{
    ShowBuyerData();
    ShowAuctionName();
    // Transmitting is disallowed on every clock change, even when the audio is not connected.
    m_klok.UDPAudio.SetAllowTransmit(false);
    if (m_klok.UDPAudio.Connected())
        m_klok.UDPAudio.Disconnect();
}

bool TfrmKlok::UpdateTestModeDisplay(bool Toggle)
{
    // Toggle flips the stored setting first; either way, the rounds display and its caption then
    // follow the setting, which is returned.
    if (Toggle)
        m_settings.SetTestMode(!m_settings.TestMode());
    const bool testMode = m_settings.TestMode();
    stxRondes->setVisible(testMode);
    lblRondes->setVisible(testMode);
    return testMode;
}

// The local clock run.

void TfrmKlok::SetClockState(int State)
{
    // Only opening the buying state resets the buyer panel's colour; other states leave whatever
    // colour BuyerAgreement set.
    m_buyingState = State;
    if (State == BuyingOpen)
        SetBackground(pnlBuyer, clNavy);
}

void TfrmKlok::ShowPrice(int Price)
{
    // The letter changes only for codes 1, 10 and 100, and the dial position changes for any
    // nonzero code; otherwise the previous letter and position stay.
    const int currencyCode = m_klok.CurrencyCode();
    m_shownPrice = Price;
    if (const auto letter = CurrencyLetter(currencyCode))
        pnlMunt->setText(*letter);
    // The rounds display shows whole currency units: 1234 shows 12.
    stxRondes->setText(QString::number(Price / 100));
    if (const auto position = DialPositionOf(Price, currencyCode))
        m_dialPosition = *position;
    KlokCirkel->SetactiveDot(-1);
    KlokCirkel->SetactiveDot(m_dialPosition);
    pnlPrice->setText(PriceText(Price));
}

void TfrmKlok::ClockStart(
    int ClockID, int CurrencyCode, int StartingPrice, bool SetBack, bool Start)
{
    if (!IsMatching(ClockID))
        return;
    // The values are stored in the clock module before the run starts, because StartClock and each
    // tick read them back from there.
    m_klok.SetCurrencyCode(CurrencyCode);
    m_klok.SetStartingPrice(StartingPrice);
    m_klok.SetSetBack(SetBack);
    if (Start)
        StartClock();
}

void TfrmKlok::ClockSettings(int ClockID, int ClockUpSpeed, int ClockDownSpeed, int SetBackSteps,
    int CurrencyCode, int Price)
{
    if (!IsMatching(ClockID))
        return;
    m_klok.SetClockUpSpeed(ClockUpSpeed);
    m_klok.SetClockDownSpeed(ClockDownSpeed);
    m_klok.SetSetBackSteps(SetBackSteps);
    m_klok.SetCurrencyCode(CurrencyCode);
    ShowPrice(Price);
}

void TfrmKlok::PriceChange(int ClockID, int Price, int StepValue)
{
    // The step value is stored before the match check, so it is stored even for a clock that is
    // not shown.
    m_klok.SetCurrencyCode(StepValue);
    if (!IsMatching(ClockID))
        return;
    // Only the shown clock's price: Space must never buy at another clock's.
    m_clockPrice = Price;
    ShowPrice(Price);
}

void TfrmKlok::BuyerAgreement(int ClockID, int BuyerID, int BuyingPrice)
{
    if (!IsMatching(ClockID))
        return;
    // A nonzero agreed price makes a later step below it end the run, and turns Buy into a reply.
    m_agreedPrice = BuyingPrice;
    pnlPrice->setText(PriceText(BuyingPrice));
    pnlBuyer->setText(QString::number(BuyerID));
    // The dial dot stays only when the agreement belongs to this buyer; the panel turns green when
    // its text equals the own buyer display.
    const bool own = BuyerID == m_klok.BuyerData(ClockNumber()).BuyerID;
    KlokCirkel->SetactiveDot(own ? m_dialPosition : -1);
    KlokCirkel->update();
    SetBackground(pnlBuyer, pnlBuyer->text() == txtKoperInlog->text() ? clGreen : clNavy);
}

void TfrmKlok::StartClock()
{
    // The starting price is shown at once, and resetting m_lastSteppedPrice to 0 makes the first
    // tick step unless the price is still 0.
    ShowPrice(m_klok.StartingPrice());
    m_lastSteppedPrice = 0;
    m_setBackPhase = m_klok.SetBack();
    if (!StapTimer->Enabled())
        StapTimer->SetEnabled(true);
    // The start tick is taken before m_running is set, and StapTimerTimer does nothing until it
    // is.
    m_stepStartTick = m_now();
    m_running = true;
    SetClockState(BuyingOpen);
}

void TfrmKlok::StapTimerTimer()
{
    if (!m_running)
        return;
    try {
        const std::int64_t now = m_now();
        // The phase is rebuilt from the clock module on every tick, so a speed or step value
        // changed during the run applies at once, counted from the phase start.
        const TClockRunPhase phase { m_setBackPhase, m_klok.StartingPrice(), m_klok.CurrencyCode(),
            m_setBackPhase ? m_klok.ClockUpSpeed() : m_klok.ClockDownSpeed(),
            m_klok.SetBackSteps() };
        const TClockRunPrice step = PriceAfter(phase, now - m_stepStartTick);
        // When the set-back has risen far enough, its price becomes the new start and the falling
        // phase counts from this tick: start 500, code 10, up speed 20 and SetBackSteps 30 give
        // 530 after 60 ms, and the fall starts there.
        if (m_setBackPhase && step.SetBackDone) {
            m_klok.SetStartingPrice(step.Price);
            m_stepStartTick = now;
            m_setBackPhase = false;
        }
        // Ticks that reach no new price do nothing, so the displays change once per step.
        if (step.Price == m_lastSteppedPrice)
            return;
        m_clockPrice = step.Price;
        // Before the step, so that a clock start inside it is not undone.
        m_lastSteppedPrice = step.Price;
        ClockStep();
    } catch (const std::exception& error) {
        // A standard exception stops the run before its text is shown, so the timer does not
        // repeat the failure.
        StopRun();
        m_dialogs.ShowMessage(QString::fromLocal8Bit(error.what()));
    }
}

void TfrmKlok::ClockStep()
{
    KlokCirkel->SetactiveDot(-1);
    // Falling below an agreed price ends the run with a reply carrying price 0 and time 0.
    if (m_agreedPrice != 0 && m_clockPrice < m_agreedPrice) {
        StopRun();
        SendBuyRequest(TBuyRequest::BuyReply, 0, 0);
        return;
    }
    const int currencyCode = m_klok.CurrencyCode();
    // Other codes leave the dial where it was; DialPositionOf always has a value here, since these
    // codes are nonzero.
    if (IsDialCurrencyCode(currencyCode))
        m_dialPosition = *DialPositionOf(m_clockPrice, currencyCode);
    KlokCirkel->SetactiveDot(m_dialPosition);
    m_shownPrice = m_clockPrice;
    pnlPrice->setText(PriceText(m_clockPrice));
}

void TfrmKlok::Buy()
{
    // Buy is refused when no run is going or buying is not open, and further below when the buyer
    // is locked or the last link check shows the lost-link colour.
    if (!m_running || m_buyingState != BuyingOpen)
        return;
    if (m_klok.BuyerData(ClockNumber()).Locked)
        return;
    if (m_lastTimeColor == LinkLostColor)
        return;
    StopRun();
    KlokCirkel->SetactiveDot(-1);
    // A number from 1 to 99, since the upper bound is excluded, sent in the request's time field.
    const int check = QRandomGenerator::global()->bounded(1, 100);
    SetClockState(BuyingDone);
    m_shownPrice = m_clockPrice;
    // An existing agreement turns the buy into a reply; otherwise the internet setting chooses
    // between the two initial intention messages.
    const TBuyRequest request = m_agreedPrice != 0 ? TBuyRequest::BuyReply
        : m_settings.UseInternet()                 ? TBuyRequest::LocalBuyer
                                                   : TBuyRequest::Parlux;
    SendBuyRequest(request, m_shownPrice, check);
}

void TfrmKlok::SendBuyRequest(TBuyRequest Request, int BuyingPrice, int BuyingTime)
{
    // Without a valid buyer number, BuyerNumberForRequest has already shown its message and
    // nothing is sent.
    const std::optional<int> buyer = BuyerNumberForRequest();
    if (!buyer)
        return;
    const int clock = ClockNumber();
    // The receiver is the shown clock's cluster, and the own cluster id is converted to Latin-1
    // for the message.
    const std::string& receiver = m_klok.ClockClusterID(clock);
    const std::string cluster = Latin1(m_settings.TidelID());
    switch (Request) {
    case TBuyRequest::BuyReply:
        m_klok.VOLM3.SendBuyReply(receiver, BuyingPrice, BuyingTime, cluster, *buyer, clock);
        break;
    case TBuyRequest::LocalBuyer:
        m_klok.VOLM3.SendInitialBuyIntentionLocalBuyer(
            receiver, BuyingPrice, BuyingTime, cluster, *buyer, clock);
        break;
    case TBuyRequest::Parlux:
        m_klok.VOLM3.SendInitialBuyIntentionParlux(
            receiver, BuyingPrice, BuyingTime, cluster, *buyer, clock);
        break;
    }
}

void TfrmKlok::StopRun()
{
    m_running = false;
    StapTimer->SetEnabled(false);
}

// Unlike StopRun, it also puts the dot back on the last dial position.
void TfrmKlok::StopClock()
{
    StapTimer->SetEnabled(false);
    KlokCirkel->SetactiveDot(m_dialPosition);
    m_running = false;
}

// Lists, link displays and messages.

void TfrmKlok::ApplyCurrentLotBinding()
{
    // An inactive table leaves all displays as they are; an active but empty one clears every
    // bound display.
    if (!m_dscurrentlot.Active())
        return;
    const int fields = m_dscurrentlot.FieldCount();
    const bool hasRow = m_dscurrentlot.RecordCount() > 0;
    for (QLabel* panel : m_taggedPanels) {
        const int tag = panel->property("Tag").toInt();
        // Tags are 1-based and columns 0-based, and tags beyond the field count are skipped: with
        // five fields, tag 2 reads column 1 of the first row and tag 7 is skipped.
        if (tag >= 1 && tag <= fields)
            panel->setText(hasRow ? m_dscurrentlot.RowDisplayText(0, tag - 1) : QString());
    }
}

void TfrmKlok::SetActualOffer(int ClockID, const QString& Vessel, const QString& Specie, int Weight)
{
    // Clock numbers outside 1 to 15 are not stored, but the table is refreshed anyway.
    if (ClockID >= 1 && ClockID <= 15)
        m_klok.SetActualOffer(ClockID, { ClockID, Vessel, Specie, Weight });
    RefreshActualOffers();
}

void TfrmKlok::RefreshActualOffers()
{
    // Each stored offer with a nonzero ClockID is written into the table, updating the row that
    // holds that ClockID or appending one, and is then stored back with ClockID 0, so the next
    // refresh skips it.
    const int clockField = m_dsactueel.FindField("ClockID");
    for (int clock = 0; clock < TdmKlok::ClockCount; ++clock) {
        TdmKlok::TActualOffer offer = m_klok.ActualOffer(clock);
        if (offer.ClockID == 0)
            continue;
        const std::string key = std::to_string(offer.ClockID);
        int row = 0;
        // A linear search that compares the ClockID as text, such as "7" for clock 7.
        while (row < m_dsactueel.RecordCount()
            && m_dsactueel.RowValue(row, clockField) != TFieldValue(key))
            ++row;
        if (row < m_dsactueel.RecordCount()) {
            m_dsactueel.MoveTo(row);
            m_dsactueel.Edit();
        } else {
            m_dsactueel.Append();
        }
        m_dsactueel.SetValue("ClockID", key);
        m_dsactueel.SetValue("Auction", Latin1(m_klok.AuctionName(offer.ClockID)));
        m_dsactueel.SetValue("Vessel", Latin1(offer.Vessel));
        m_dsactueel.SetValue("Specie", Latin1(offer.Specie));
        m_dsactueel.SetValue("Weight", std::int64_t { offer.Weight });
        m_dsactueel.Post();
        offer.ClockID = 0;
        m_klok.SetActualOffer(clock, offer);
    }
}

void TfrmKlok::AuctionFinished(int ClockID)
{
    ClearLotDisplays();
    // The message is delayed 50 ms through the single-shot timer, so it appears after this call
    // has returned.
    ShowMessageLater(50,
        QStringLiteral("Auction ") + m_klok.AuctionName(ClockID)
            + QStringLiteral(" is finished. "));
}

void TfrmKlok::ShowMessageLater(int Interval, const QString& Text)
{
    m_pendingMessage = Text;
    tmrShowMessage->start(Interval);
}

void TfrmKlok::tmrShowMessageTimer()
{
    tmrShowMessage->stop();
    m_dialogs.ShowMessage(m_pendingMessage);
}

void TfrmKlok::ShowLinkQuality(int LastStatus, int AverageStatus)
{
    // The last status colour is kept, because Buy refuses while it is the lost-link red.
    m_lastTimeColor = QualityColor(LastStatus);
    SetBackground(txtMezoLastTime, m_lastTimeColor);
    SetBackground(txtMezoAverageTime, QualityColor(AverageStatus));
    // A link quality report also sets the MEZO text to OK, which StartLogin takes as a successful
    // login.
    SetMezoText(QStringLiteral("OK"));
    SetMezoColor(clNavy);
}

void TfrmKlok::ShowLinkLost()
{
    // Unlike ShowLinkQuality, this leaves the MEZO text as it is.
    m_lastTimeColor = LinkLostColor;
    SetBackground(txtMezoLastTime, LinkLostColor);
    SetBackground(txtMezoAverageTime, LinkLostColor);
}

QString TfrmKlok::MezoText() const
{
    return txtMezo->text();
}

void TfrmKlok::SetMezoText(const QString& Text)
{
    txtMezo->setText(Text);
}

void TfrmKlok::SetMezoColor(std::uint32_t Color)
{
    SetBackground(txtMezo, Color);
}

void TfrmKlok::ClearLotDisplays()
{
    for (QLabel* display : { pnlMunt, pnlPrice, pnlAantal, pnlBuyer, txtVeiling, pnlArtikel,
             pnlVaartuig, pnlGewogen, pnlVak, pnlGrower })
        display->clear();
    // Only active tables are emptied; ClearLoginDisplays empties the other-clocks table instead.
    for (TMemTable* table : { &m_dscurrentlot, &m_dsNextlots, &m_DsPrijsInfo, &m_DsTransacties })
        if (table->Active())
            table->Empty();
}

void TfrmKlok::ClearLoginDisplays()
{
    m_dsactueel.Empty();
    txtKoperInlog->clear();
    txtKloknummer->clear();
}

void TfrmKlok::ResetScreen()
{
    // Returns the screen to its state at construction, except that the clock number display is
    // left empty, which ClockNumber still reads as 0.
    ClearLotDisplays();
    ClearLoginDisplays();
    SetMezoText(QStringLiteral("Not Ok"));
    SetMezoColor(clNavy);
    ResetLinkDisplays();
}

void TfrmKlok::SelectNextInfoTab()
{
    // Wraps from the last tab back to the first: with two tabs, index 1 goes to 0.
    tabInformatie->setCurrentIndex((tabInformatie->currentIndex() + 1) % tabInformatie->count());
}
