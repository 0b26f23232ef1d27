/*
 * Draws a framed panel with a clock dial of 100 dots and moves its one highlighted dot with a
 * small repaint. A full paint recomputes the position table from the size, margins and diameter,
 * lays out the ten numbers, then paints the panel, dots, ticks, numbers and the active dot.
 * SetactiveDot goes through ShowDot, which records the boxes of the old and new dot in m_DotRegion
 * and m_MovedDots and repaints only those. paintEvent sees a region inside that record and redraws
 * only there, from the stored table. A setter that changes a value drops any pending record and
 * forces a full repaint.
 */
#include "kloklay.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Distance in pixels from a dot's centre in to the outer end of its tick; ComputePositions places
// OuterEnd at the radius minus this.
constexpr int OuterTickInset = 6;
// Grey for the inner frame's bottom and right edges and the outer frame's top and left edges of
// square dots.
const QColor DotFrameGrey(128, 128, 128);

// Where each number's top-left corner lies from its long tick's inner end,
// in units of numberFaktor.
struct TNumberOffset {
    int Dx;
    int Dy;
};
// Indexed by k for the number 10 * k. LayoutNumbers multiplies each entry by numberFaktor, so with
// the default 5 the number 20 starts at (-25, -5) from the LongEnd of dot 20.
constexpr std::array<TNumberOffset, 10> NumberOffsets { {
    { -1, 0 },
    { -3, 0 },
    { -5, -1 },
    { -4, -2 },
    { -4, -3 },
    { -1, -3 },
    { -1, -3 },
    { 1, -2 },
    { 2, -1 },
    { 1, 0 },
} };

// Angles run clockwise from straight up, and y subtracts Radius * Cos because screen y grows
// downward, so Sin 0 and Cos 1 land directly above Centre. Both offsets truncate toward zero.
QPoint PointAt(QPoint Centre, int Radius, double Sin, double Cos)
{
    return { Centre.x() + int(Radius * Sin), Centre.y() - int(Radius * Cos) };
}

// A line from From up to, but not including, To.
void DrawLineExclusive(QPainter& Painter, QPoint From, QPoint To)
{
    const QPoint d = To - From;
    // The length in pixel steps along the longer axis; the end is pulled back by one of those
    // steps. Example: from (100, 16) to (100, 30) gives 14 steps and an offset of lround(14 * 13 /
    // 14) = 13, so the line stops at y 29.
    const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
    if (steps == 0)
        return;
    const auto step
        = [steps](int Delta) { return int(std::lround(double(Delta) * (steps - 1) / steps)); };
    Painter.drawLine(From, From + QPoint(step(d.x()), step(d.y())));
}

// One-pixel rows and columns of the dot's frame, end points exclusive.
void FrameRow(QPainter& Painter, int X1, int X2, int Y, const QColor& Color)
{
    // The end coordinate is excluded, since the width is X2 - X1 (or the height Y2 - Y1).
    Painter.fillRect(QRect(X1, Y, X2 - X1, 1), Color);
}

void FrameColumn(QPainter& Painter, int X, int Y1, int Y2, const QColor& Color)
{
    Painter.fillRect(QRect(X, Y1, 1, Y2 - Y1), Color);
}

} // namespace

DEdoz::DEdoz(QWidget* Parent)
    : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    // PaintPanel fills every rectangle of each paint region itself, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Until the first full paint, the diameter is the height at construction; ComputePositions
    // overwrites it.
    m_Diameter = height();
}

DEdoz::~DEdoz() = default;

// A fixed text; SetVersion ignores its argument, so reading the property gives this string
// whatever is written.
QString DEdoz::Version() const
{
    return QStringLiteral("Dedoz V 4.1 - clock dial of 100 dots");
}

// An unchanged value costs nothing. A changed one is stored before FullRepaint, so that repaint
// already uses it.
template <typename T> void DEdoz::SetAndRepaint(T& Field, const T& Value)
{
    if (Field == Value)
        return;
    Field = Value;
    FullRepaint();
}

void DEdoz::SetHorzposition(TkcHorzposition Value)
{
    SetAndRepaint(m_Horzposition, Value);
}
void DEdoz::SetVertposition(TkcVertposition Value)
{
    SetAndRepaint(m_Vertposition, Value);
}
void DEdoz::SetTopmargin(int Value)
{
    SetAndRepaint(m_Topmargin, Value);
}
void DEdoz::SetBottommargin(int Value)
{
    SetAndRepaint(m_Bottommargin, Value);
}
void DEdoz::SetLeftmargin(int Value)
{
    SetAndRepaint(m_Leftmargin, Value);
}
void DEdoz::SetRightmargin(int Value)
{
    SetAndRepaint(m_Rightmargin, Value);
}
void DEdoz::SetDiameter(int Value)
{
    SetAndRepaint(m_Diameter, Value);
}
void DEdoz::SetnumberFaktor(int Value)
{
    SetAndRepaint(m_numberFaktor, Value);
}
void DEdoz::SetdotShape(Tdotshape Value)
{
    SetAndRepaint(m_dotShape, Value);
}
void DEdoz::SetLongLinelenght(int Value)
{
    SetAndRepaint(m_LongLinelenght, Value);
}
void DEdoz::SetShortLinelenght(int Value)
{
    SetAndRepaint(m_ShortLinelenght, Value);
}
void DEdoz::SetBlockwidth(int Value)
{
    SetAndRepaint(m_Blockwidth, Value);
}
void DEdoz::SetDotcolor(const QColor& Value)
{
    SetAndRepaint(m_Dotcolor, Value);
}
void DEdoz::SetTextcolor(const QColor& Value)
{
    SetAndRepaint(m_Textcolor, Value);
}
void DEdoz::SetLinecolor(const QColor& Value)
{
    SetAndRepaint(m_Linecolor, Value);
}
void DEdoz::SetLineWidth(int Value)
{
    SetAndRepaint(m_LineWidth, Value);
}
void DEdoz::SetCaption(const QString& Value)
{
    SetAndRepaint(m_Caption, Value);
}

QColor DEdoz::Color() const
{
    // The background is the palette's Window role; PaintPanel fills with it.
    return palette().color(QPalette::Window);
}

void DEdoz::SetColor(const QColor& Value)
{
    if (Value == Color())
        return;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Value);
    setPalette(colours);
    FullRepaint();
}

void DEdoz::FullRepaint()
{
    // With m_DotRegion empty, paintEvent takes its full path; repaint() paints before returning.
    m_DotRegion = QRegion();
    m_MovedDots.reset();
    repaint();
}

void DEdoz::SetactiveDot(int V)
{
    if (V == m_activeDot)
        return;
    // ShowDot runs before m_activeDot changes, because it reads the old value as the dot to erase.
    // Example: active 10, V 35 repaints dot 10 white and dot 35 in Dotcolor, then stores 35.
    if (V < 0)
        ShowDot(m_activeDot, false);
    else
        ShowDot(V, true);
    if (V >= 0 && V < DotCount)
        m_activeDot = V;
}

void DEdoz::ShowDot(int Index, bool Active)
{
    if (Index < 0 || Index >= DotCount)
        return;
    // The stored active dot is the one repainted white, whether it is shown or not.
    const int erased = m_activeDot;
    m_ShownDot = Active ? Index : -1;
    QRegion boxes;
    // Both boxes go into one region, so a single synchronous repaint covers the move. A dot whose
    // box is empty draws nothing and is left out.
    for (const int dot : { erased, m_ShownDot }) {
        if (dot < 0)
            continue;
        const QRect box = DotBox(m_Positions[dot].Centre);
        if (box.isEmpty())
            continue;
        boxes += box;
        // Marks the dot so that PaintDial skips it and PaintMovedDots draws it.
        m_MovedDots.set(dot);
    }
    if (boxes.isEmpty())
        return;
    // paintEvent takes its small path only when its region lies inside this record.
    m_DotRegion += boxes;
    repaint(boxes);
}

QPoint DEdoz::DotCorner(QPoint Centre) const
{
    // Half the width, rounded up: Blockwidth 7 gives 4, so a centre at (100, 10) gives the corner
    // (96, 6).
    const int half = m_Blockwidth / 2 + (m_Blockwidth % 2 != 0 ? 1 : 0);
    return Centre - QPoint(half, half);
}

QRect DEdoz::DotBox(QPoint Centre) const
{
    const int b = m_Blockwidth;
    const auto [x, y] = DotCorner(Centre);
    // A corner on or beyond the top or left edge gives an empty box, and DrawDot then skips the
    // dot.
    if (x <= 0 || y <= 0)
        return {};
    if (m_dotShape == dscircle)
        return { x, y, b, b };
    // A square dot adds a one-pixel frame, and a second one from width 4, matching DrawDot.
    // Example: Blockwidth 7 at corner (96, 6) gives (94, 4), 11 by 11.
    if (b >= 4)
        return { x - 2, y - 2, b + 4, b + 4 };
    return { x - 1, y - 1, b + 2, b + 2 };
}

void DEdoz::ComputePositions()
{
    // The space inside the margins. The diameter is clamped to both, and the result is stored as
    // Diameter.
    const int h = height() - m_Topmargin - m_Bottommargin;
    const int w = width() - m_Leftmargin - m_Rightmargin;
    int d = m_AutoSetDiameter ? h : m_Diameter;
    d = std::min({ d, h, w });
    m_Diameter = d;
    // Radius of the dot centres: d 200 gives int(190) - 10 = 180, halved to 90.
    const int radius = (int(0.95 * d) - 10) / 2;

    int x0 = 0;
    switch (m_Horzposition) {
    case KcLeft:
        x0 = m_Leftmargin;
        break;
    case KcRight:
        x0 = width() - (m_Rightmargin + d);
        break;
    case KcHorzCentre:
        // The space left beside the square is split evenly: width 300, no margins and d 200 give
        // x0 50, so the square spans 50 to 250.
        x0 = m_Leftmargin + (width() - (d + m_Rightmargin + m_Leftmargin)) / 2;
        break;
    }
    int y0 = 0;
    switch (m_Vertposition) {
    case KcTop:
        y0 = m_Topmargin;
        break;
    case KcBottom:
        y0 = height() - (m_Bottommargin + d);
        break;
    case KcVertCentre:
        y0 = m_Topmargin + (height() - (d + m_Bottommargin + m_Topmargin)) / 2;
        break;
    }
    const QPoint centre(x0 + d / 2, y0 + d / 2);

    // Each dot lies 3.6 degrees clockwise from the last, starting at the top; dot 25 sits at three
    // o'clock. With centre (100, 100), radius 90 and the default tick lengths, dot 0 has Centre
    // (100, 10), OuterEnd (100, 16), ShortEnd (100, 30) and LongEnd (100, 50).
    for (int i = 0; i < DotCount; ++i) {
        const double angle = i * 3.6 * M_PI / 180;
        const double s = std::sin(angle);
        const double c = std::cos(angle);
        m_Positions[i] = { PointAt(centre, radius - OuterTickInset, s, c),
            PointAt(centre, radius - m_ShortLinelenght, s, c),
            PointAt(centre, radius - m_LongLinelenght, s, c), PointAt(centre, radius, s, c) };
    }
}

void DEdoz::paintEvent(QPaintEvent* Event)
{
    QPainter painter(this);
    const QRegion& region = Event->region();
    // The small path needs a pending dot move and a paint region that lies wholly inside its
    // boxes. An expose, a resize or a setter's repaint takes the full path.
    if (!m_DotRegion.isEmpty() && (region - m_DotRegion).isEmpty()) {
        PaintPanel(painter, region);
        PaintDial(painter, region, m_MovedDots);
        // Moved dots go last, over the background, ticks and numbers just repainted beneath them.
        PaintMovedDots(painter);
    } else {
        // Every other paint is a full one, limited to what the region meets.
        ComputePositions();
        // LayoutNumbers reads the LongEnd points just computed, so it must follow
        // ComputePositions.
        LayoutNumbers();
        PaintPanel(painter, region);
        PaintDial(painter, region, {});
        if (m_activeDot >= 0)
            DrawDot(painter, m_Positions[m_activeDot].Centre, true);
        // A full paint shows the stored active dot again, even one hidden by a negative
        // SetactiveDot.
        m_ShownDot = m_activeDot;
    }
    // Each paint consumes the pending record, whichever path it took.
    m_DotRegion = QRegion();
    m_MovedDots.reset();
}

void DEdoz::PaintPanel(QPainter& Painter, const QRegion& Region)
{
    for (const QRect& part : Region)
        Painter.fillRect(part, Color());
    // Only a region that reaches outside the contents rectangle touches the frame, so the frame is
    // redrawn only then.
    if (!contentsRect().contains(Region.boundingRect()))
        drawFrame(&Painter);
    if (!m_Caption.isEmpty()) {
        Painter.setPen(palette().color(QPalette::WindowText));
        Painter.setFont(font());
        // The caption is painted before the dial, so dots, ticks and numbers are drawn over it.
        Painter.drawText(rect(), Qt::AlignCenter, m_Caption);
    }
}

// Steps 6 to 8 of the dial, limited to what meets Region.
void DEdoz::PaintDial(QPainter& Painter, const QRegion& Region, const TDotSet& Skip) const
{
    const QRect bounds = Region.boundingRect();
    const auto meets
        = [&](const QRect& Area) { return bounds.intersects(Area) && Region.intersects(Area); };
    for (int dot = 0; dot < DotCount; ++dot) {
        const QRect box = DotBox(m_Positions[dot].Centre);
        // Moved dots are left to PaintMovedDots; every other dot is drawn white.
        if (!Skip.test(dot) && !box.isEmpty() && meets(box))
            DrawDot(Painter, m_Positions[dot].Centre, false);
    }

    Painter.setPen(QPen(m_Linecolor, m_LineWidth));
    // A tick's area is widened by the pen width plus one on each side, because a wide pen paints
    // beyond the line's end points.
    const int reach = m_LineWidth + 1;
    for (int i = 0; i < DotCount; i += 5) {
        const TDotPosition& position = m_Positions[i];
        // Positions 0, 10, …, 90 get the long tick, and 5, 15, …, 95 the short one.
        const QPoint inner = i % 10 == 0 ? position.LongEnd : position.ShortEnd;
        if (meets(QRect(position.OuterEnd, inner)
                      .normalized()
                      .adjusted(-reach, -reach, reach, reach)))
            DrawLineExclusive(Painter, position.OuterEnd, inner);
    }

    bool fontSet = false;
    for (int k = 0; k < 10; ++k) {
        if (!meets(m_NumberBoxes[k]))
            continue;
        // The font and pen are set once, and only if some number needs painting.
        if (!fontSet) {
            Painter.setFont(font());
            Painter.setPen(m_Textcolor);
            fontSet = true;
        }
        Painter.drawText(
            m_NumberBoxes[k].topLeft() + QPoint(0, m_NumberAscent), QString::number(10 * k));
    }
}

// The dots that moves asked to repaint, over what lies beneath them; the
// shown one last, as drawing it directly would leave it.
void DEdoz::PaintMovedDots(QPainter& Painter) const
{
    for (int dot = 0; dot < DotCount; ++dot)
        if (m_MovedDots.test(dot) && dot != m_ShownDot)
            DrawDot(Painter, m_Positions[dot].Centre, false);
    if (m_ShownDot >= 0 && m_MovedDots.test(m_ShownDot))
        DrawDot(Painter, m_Positions[m_ShownDot].Centre, true);
}

// Where each number's text lies, in the control's font, for painting and for
// telling which numbers a dot's box reaches.
void DEdoz::LayoutNumbers()
{
    const QFontMetrics metrics(font());
    m_NumberAscent = metrics.ascent();
    for (int k = 0; k < 10; ++k) {
        // Example: k 2 with numberFaktor 5 places the number 20's top-left corner at LongEnd +
        // (-25, -5).
        const QPoint corner = m_Positions[10 * k].LongEnd
            + QPoint(NumberOffsets[k].Dx, NumberOffsets[k].Dy) * m_numberFaktor;
        const QRect ink = metrics.boundingRect(QString::number(10 * k));
        // The box is the union of the advance-by-height cell and the glyphs' ink at the baseline,
        // since ink can reach outside the cell.
        m_NumberBoxes[k] = QRect(
            corner, QSize(metrics.horizontalAdvance(QString::number(10 * k)), metrics.height()))
                               .united(ink.translated(corner + QPoint(0, m_NumberAscent)));
    }
}

void DEdoz::DrawDot(QPainter& Painter, QPoint Centre, bool Active) const
{
    const QRect box = DotBox(Centre);
    if (box.isEmpty())
        return;
    const int b = m_Blockwidth;
    const auto [x, y] = DotCorner(Centre);
    // Inactive dots are filled white; only the active one uses Dotcolor.
    const QColor fill = Active ? m_Dotcolor : QColor(Qt::white);

    if (m_dotShape == dscircle) {
        Painter.setPen(QPen(Qt::black, 1));
        Painter.setBrush(fill);
        Painter.drawEllipse(QRect(x, y, b - 1, b - 1));
        Painter.setBrush(Qt::NoBrush);
        return;
    }
    Painter.fillRect(QRect(x, y, b, b), fill);
    // The inner frame is black on the left and top and grey on the right and bottom. Dots of width
    // 4 or more get a second ring outside it, grey on the top and left, white on the bottom and
    // right.
    FrameColumn(Painter, x - 1, y - 1, y + b, Qt::black);
    FrameRow(Painter, x - 1, x + b, y - 1, Qt::black);
    FrameRow(Painter, x - 1, x + b, y + b, DotFrameGrey);
    FrameColumn(Painter, x + b, y - 1, y + b, DotFrameGrey);
    if (b < 4)
        return;
    FrameColumn(Painter, x - 2, y - 2, y + b + 1, DotFrameGrey);
    FrameRow(Painter, x - 2, x + b + 1, y - 2, DotFrameGrey);
    FrameRow(Painter, x - 2, x + b + 1, y + b + 1, Qt::white);
    FrameColumn(Painter, x + b + 1, y - 2, y + b + 1, Qt::white);
}

void DEdoz::mousePressEvent(QMouseEvent* Event)
{
    if (Onmousedown) {
        // The event position is fractional; it is rounded to whole pixels for the callback.
        const QPoint at = Event->position().toPoint();
        Onmousedown(this, Event->button(), Event->modifiers(), at.x(), at.y());
    }
    // The base class still receives the event after the callback.
    QFrame::mousePressEvent(Event);
}

void DEdoz::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnmouseMove) {
        const QPoint at = Event->position().toPoint();
        OnmouseMove(this, Event->modifiers(), at.x(), at.y());
    }
    QFrame::mouseMoveEvent(Event);
}

void DEdoz::mouseReleaseEvent(QMouseEvent* Event)
{
    if (OnmouseUp) {
        const QPoint at = Event->position().toPoint();
        OnmouseUp(this, Event->button(), Event->modifiers(), at.x(), at.y());
    }
    QFrame::mouseReleaseEvent(Event);
}
