/*
 * Fills a control's area with a two-colour gradient in one of many patterns: bands, nested
 * rectangles or ellipses, diagonal strips, U and L shapes, and mirrored halves. PaintGradient
 * chooses which colour starts from the direction, then passes a colour-per-step function to a
 * helper that paints the steps in order. Where steps overlap, later ones are painted over earlier
 * ones. GradientStep gives each step's colour by linear interpolation. The pen is off for the
 * whole call, and the painter's state is restored afterwards.
 */
#include "shapegradient.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <functional>

namespace {

// Steps per pattern. With GradientStep's default of 255 steps, step 0 is the start colour and step
// 255 the end colour.
constexpr int Bands = 256;

int Nearest(double Value)
{
    return int(std::lround(Value));
}

// Band K of Count, cutting Length into nearly equal parts: [from, to).
std::pair<int, int> Band(int K, int Count, int Length)
{
    // Both ends come from the same rounded formula, so each band starts where the last one ended
    // and the bands tile [0, Length) without gaps. When Length is below Count, some bands are
    // empty. Example: Length 100, K 1 gives 0.39 and 0.78, which round to 0 and 1.
    return { Nearest(double(K) * Length / Count), Nearest(double(K + 1) * Length / Count) };
}

// A filled rectangle between two corners, right and bottom exclusive.
void FillBox(
    QPainter& Painter, double Left, double Top, double Right, double Bottom, const QColor& Colour)
{
    const int left = Nearest(Left);
    const int top = Nearest(Top);
    // Corners are rounded before the width is taken, so boxes sharing an edge meet exactly.
    Painter.fillRect(QRect(left, top, Nearest(Right) - left, Nearest(Bottom) - top), Colour);
}

void FillEllipse(QPainter& Painter, const QRectF& Box, const QColor& Colour)
{
    Painter.setBrush(Colour);
    // A QRect built from two points includes both corners, hence the minus one that makes right
    // and bottom exclusive.
    Painter.drawEllipse(QRect(QPoint(Nearest(Box.left()), Nearest(Box.top())),
        QPoint(Nearest(Box.right()) - 1, Nearest(Box.bottom()) - 1)));
}

void FillPolygon(QPainter& Painter, const QPolygonF& Points, const QColor& Colour)
{
    Painter.setBrush(Colour);
    Painter.drawPolygon(Points);
}

using TStepColour = std::function<QColor(int)>;

// Shrinking boxes, one per step, each inside the last: step K's box lies
// K + FirstStep steps in from every side of Outer.
void Nested(QPainter& Painter, const QRectF& Outer, const QPointF& Step, int FirstStep,
    const TStepColour& Colour, bool Ellipses)
{
    for (int k = 0; k < Bands; ++k) {
        // Each box lies inside the previous one and is painted over it, so step K shows as the
        // ring between boxes K and K + 1.
        const QPointF inset = Step * (k + FirstStep);
        const QRectF box(Outer.topLeft() + inset, Outer.bottomRight() - inset);
        if (Ellipses)
            FillEllipse(Painter, box, Colour(k));
        else
            FillBox(Painter, box.left(), box.top(), box.right(), box.bottom(), Colour(k));
    }
}

// Which sides of the control the shrinking rectangles move in from; the
// others stay, so that each step shows as a U or an L.
struct TMovingSides {
    bool Left;
    bool Top;
    bool Right;
    bool Bottom;
};

void Anchored(QPainter& Painter, double W, double H, QPointF Step, TMovingSides Moving,
    const TStepColour& Colour)
{
    for (int k = 0; k < Bands; ++k) {
        const double dx = k * Step.x();
        // Moving sides come in by K steps; fixed sides stay at 0, W or H.
        const double dy = k * Step.y();
        FillBox(Painter, Moving.Left ? dx : 0, Moving.Top ? dy : 0, Moving.Right ? W - dx : W,
            Moving.Bottom ? H - dy : H, Colour(k));
    }
}

// 255 bands across from the named corner, each between the lines at
// K x L and (K + 1) x L from it along both edges meeting there.
void Diagonal(QPainter& Painter, double W, double H, bool FromRight, bool FromBottom,
    const TStepColour& Colour)
{
    // l is the step along both edges; each band lies between two lines on which across plus down
    // is constant. The last line, at 255 x l = W + H, runs through the opposite corner. Example: W
    // 200 and H 55 give l 1, and band K lies between x + y = K and x + y = K + 1.
    const double l = (W + H) / 255;
    const auto at = [&](double Across, double Down) {
        return QPointF(FromRight ? W - Across : Across, FromBottom ? H - Down : Down);
    };
    for (int k = 0; k < 255; ++k) {
        const double near = k * l;
        const double far = (k + 1) * l;
        FillPolygon(
            Painter, QPolygonF({ at(near, 0), at(far, 0), at(0, far), at(0, near) }), Colour(k));
    }
}

// A rounded rectangle or an ellipse per step in shrinking boxes.
void RoundAndOval(QPainter& Painter, double W, double H, const std::function<bool(int)>& Round,
    const TStepColour& Colour)
{
    for (int k = 0; k < Bands; ++k) {
        // Box K shrinks toward the centre by K / 255 of half the size, and its bottom edge starts
        // one pixel up.
        const double dx = k * W / 2 / 255;
        const double dy = k * H / 2 / 255;
        const QRectF box(QPointF(dx, dy), QPointF(W - dx, H - 1 - dy));
        if (!Round(k)) {
            FillEllipse(Painter, box, Colour(k));
            continue;
        }
        Painter.setBrush(Colour(k));
        // Step 0 has square corners, so it covers the control's corners. Each later rounded box
        // uses corner radii of an eighth of its own width and height.
        const double corner = k == 0 ? 0 : 1.0 / 8;
        Painter.drawRoundedRect(
            box.adjusted(0, 0, -1, -1), box.width() * corner, box.height() * corner);
    }
}

// Column (or row) K from both edges toward the centre, stepping the colour
// over half the length; one pixel across paints the start colour.
void FromBothEdges(
    QPainter& Painter, int Length, int Across, bool Columns, const QColor& Start, const QColor& End)
{
    // Example: Length 9 gives half 4, and k 4 paints column 4 in the end colour. With Length 8, k
    // 4 paints columns 4 and 3 over what k 3 left there.
    const int half = Length / 2;
    for (int k = 0; k <= half; ++k) {
        // half is 0 when Length is under 2, which would make GradientStep divide by zero, so the
        // start colour is used instead.
        const QColor colour = half == 0 ? Start : GradientStep(Start, End, k, half);
        for (const int at : { k, Length - 1 - k }) {
            if (Columns)
                Painter.fillRect(QRect(at, 0, 1, Across), colour);
            else
                Painter.fillRect(QRect(0, at, Across, 1), colour);
        }
    }
}

bool StartsAtGradientColor(TFillDirection Direction)
{
    return Direction == fdDown || Direction == fdRight || Direction == fdRectOut
        || Direction == fdCircOut;
}

} // namespace

QColor GradientStep(const QColor& Start, const QColor& End, int K, int Steps)
{
    // Example: Start 10, End 200, K 100 of 255 gives 10 + 190 x 100 / 255 = 84.5, which rounds to
    // 85.
    const auto step
        = [&](int From, int To) { return Nearest(From + double(To - From) * K / Steps) & 0xFF; };
    return QColor(step(Start.red(), End.red()), step(Start.green(), End.green()),
        step(Start.blue(), End.blue()));
}

void PaintGradient(QPainter& Painter, QSize Size, TFillDirection Direction,
    const QColor& BrushColor, const QColor& GradientColor)
{
    const bool reversed = StartsAtGradientColor(Direction);
    const QColor start = reversed ? GradientColor : BrushColor;
    const QColor end = reversed ? BrushColor : GradientColor;
    const TStepColour colour = [&](int K) { return GradientStep(start, end, K); };
    const int w = Size.width();
    const int h = Size.height();
    const double fw = w;
    const double fh = h;

    Painter.save();
    // With no pen, ellipses, polygons and rounded rectangles are filled by the brush only. save
    // and restore give the caller back its pen and brush.
    Painter.setPen(Qt::NoPen);
    switch (Direction) {
    case fdUp:
    case fdDown:
        // fdUp and fdDown share this loop; only the colour order chosen above tells them apart.
        for (int k = 0; k < Bands; ++k) {
            const auto [top, bottom] = Band(k, Bands, h);
            Painter.fillRect(QRect(0, top, w, bottom - top), colour(k));
        }
        break;
    case fdLeft:
    case fdRight:
        for (int k = 0; k < Bands; ++k) {
            const auto [left, right] = Band(k, Bands, w);
            Painter.fillRect(QRect(left, 0, right - left, h), colour(k));
        }
        break;
    case fdRectOut:
    case fdRectIn:
    case fdCircOut:
    case fdCircIn:
        // Outer is the control grown by one pixel on each side, and FirstStep 1 insets box K by K
        // + 1 steps. For width 510, step 0 spans 0 to 510, exactly the control, and step 255 spans
        // 255 to 255, which is empty.
        Nested(Painter, QRectF(-1, -1, fw + 2, fh + 2), QPointF(fw / 2 / 255, fh / 2 / 255), 1,
            colour, Direction == fdCircOut || Direction == fdCircIn);
        break;
    case fdHorizCenter:
        // Columns for a horizontal ramp to the centre, rows for a vertical one.
        FromBothEdges(Painter, w, h, true, start, end);
        break;
    case fdVertCenter:
        FromBothEdges(Painter, h, w, false, start, end);
        break;
    case fdNWSE:
        Diagonal(Painter, fw, fh, false, false, colour);
        break;
    case fdNESW:
        Diagonal(Painter, fw, fh, true, false, colour);
        break;
    case fdSENW:
        Diagonal(Painter, fw, fh, true, true, colour);
        break;
    case fdSWNE:
        Diagonal(Painter, fw, fh, false, true, colour);
        break;
    case fdUright:
        // The left, top and bottom sides move in while the right stays. Box 255 has its left side
        // at W and its top and bottom at H / 2, so the steps close toward the middle of the right
        // edge.
        Anchored(
            Painter, fw, fh, QPointF(fw / 255, fh / 2 / 255), { true, true, false, true }, colour);
        break;
    case fdULeft:
        Anchored(
            Painter, fw, fh, QPointF(fw / 255, fh / 2 / 255), { false, true, true, true }, colour);
        break;
    case fdUUp:
        Anchored(
            Painter, fw, fh, QPointF(fw / 2 / 255, fh / 255), { true, false, true, true }, colour);
        break;
    case fdUDown:
        Anchored(
            Painter, fw, fh, QPointF(fw / 2 / 255, fh / 255), { true, true, true, false }, colour);
        break;
    case fdLNE:
        // The left and bottom sides move, so the steps close toward the top-right corner; fdLNW
        // below closes toward the top-left.
        Anchored(
            Painter, fw, fh, QPointF(fw / 255, fh / 255), { true, false, false, true }, colour);
        break;
    case fdLNW:
        Anchored(
            Painter, fw, fh, QPointF(fw / 255, fh / 255), { false, false, true, true }, colour);
        break;
    case fdRCMix:
        // Steps 0 to 62 are rounded rectangles and the rest are ellipses.
        RoundAndOval(
            Painter, fw, fh, [](int K) { return K <= 62; }, colour);
        break;
    case fdRCModulo:
        // Shapes alternate every ten steps: 0 to 9 rounded, 10 to 19 ellipses, and so on.
        RoundAndOval(
            Painter, fw, fh, [](int K) { return K / 10 % 2 == 0; }, colour);
        break;
    case fdQuatro:
        // Each quarter gets its own full ramp. Step 0 is the whole quarter, and step 255 is inset
        // by a quarter of the control's size, which leaves it empty at the quarter's centre.
        for (const QPointF corner :
            { QPointF(0, 0), QPointF(fw / 2, 0), QPointF(0, fh / 2), QPointF(fw / 2, fh / 2) })
            Nested(Painter, QRectF(corner, QSizeF(fw / 2, fh / 2)),
                QPointF(fw / 4 / 255, fh / 4 / 255), 0, colour, false);
        break;
    case fdDuo:
        // Each half gets its own ramp, stepping in by a quarter of the width and half the height
        // over 255 steps.
        for (const QPointF corner : { QPointF(0, 0), QPointF(fw / 2, 0) })
            Nested(Painter, QRectF(corner, QSizeF(fw / 2, fh)), QPointF(fw / 4 / 255, fh / 2 / 255),
                0, colour, false);
        break;
    case fdUpDown:
        for (int k = 0; k < Bands; ++k) {
            const auto [top, bottom] = Band(k, Bands, h);
            Painter.fillRect(QRect(0, top, w / 2, bottom - top), colour(k));
            // The right half mirrors the bands bottom up: for height 256, band 0 is row 0 on the
            // left and row 255 on the right. w - w / 2 takes the extra column of an odd width.
            Painter.fillRect(QRect(w / 2, h - bottom, w - w / 2, bottom - top), colour(k));
        }
        break;
    case fdLeftRight:
        for (int k = 0; k < Bands; ++k) {
            const auto [left, right] = Band(k, Bands, w);
            Painter.fillRect(QRect(left, 0, right - left, h / 2), colour(k));
            // The bottom half mirrors the bands right to left, and h - h / 2 takes the extra row
            // of an odd height.
            Painter.fillRect(QRect(w - right, h / 2, right - left, h - h / 2), colour(k));
        }
        break;
    }
    Painter.restore();
}
