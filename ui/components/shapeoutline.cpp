/*
 * Builds the vector outlines of a control's shapes from an integer box and turns them into a clip
 * region. ShapeBox insets the control's size by half the pen and squares the box for the square
 * kinds. ShapeParts wraps that box in a TGrid of whole-pixel fractions and either builds the kind
 * in Basic or, for kinds listed in Mirrors, builds the listed base kind and reflects it about the
 * box's centre. ShapeArea paints the parts into a one-bit bitmap and returns the covered pixels,
 * so it takes the parts ShapeParts returned for the same control size.
 */
#include "shapeoutline.h"

#include <QBitmap>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

// The box and the values the shapes are built from, as integers.
struct TGrid {
    // Every fraction is truncated by integer division; for W = 100 this gives W2 = 50, W3 = 33, W4
    // = 25, W8 = 12 and W16 = 6, with X2 = X + 99 as the last pixel column. S, the shorter side,
    // sizes the round corners.
    explicit TGrid(const TShapeBox& Box)
        : X(Box.X)
        , Y(Box.Y)
        , W(Box.W)
        , H(Box.H)
        , X2(Box.X + Box.W - 1)
        , Y2(Box.Y + Box.H - 1)
        , W2(Box.W / 2)
        , W3(Box.W / 3)
        , W4(Box.W / 4)
        , W8(Box.W / 8)
        , W16(Box.W / 16)
        , H2(Box.H / 2)
        , H3(Box.H / 3)
        , H4(Box.H / 4)
        , H8(Box.H / 8)
        , H16(Box.H / 16)
        , S(std::min(Box.W, Box.H))
    {
    }
    // X2 and Y2 are inclusive last pixels and are what polygon vertices use, while X + W and Y + H
    // are exclusive edges for Rectangle, Ellipse and RoundRectangle, which subtract one again in
    // Outline.
    int X, Y, W, H, X2, Y2, W2, W3, W4, W8, W16, H2, H3, H4, H8, H16, S;
};

using TParts = std::vector<QPainterPath>;

// Callers list each vertex once; closeSubpath adds the edge from the last point back to the first.
QPainterPath Polygon(std::initializer_list<QPoint> Points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QPolygon(Points)));
    path.closeSubpath();
    return path;
}

// The drawing calls' boxes exclude their right and bottom edge; Qt's
// outlines include them.
QRectF Outline(int Left, int Top, int Right, int Bottom)
{
    // For Left = 0 and Right = 10 the width is 9, so the outline runs from 0 to 9, the same last
    // pixel as X2 in the polygon shapes.
    return QRectF(Left, Top, Right - Left - 1, Bottom - Top - 1);
}

QPainterPath Rectangle(int Left, int Top, int Right, int Bottom)
{
    QPainterPath path;
    path.addRect(Outline(Left, Top, Right, Bottom));
    return path;
}

QPainterPath Ellipse(int Left, int Top, int Right, int Bottom)
{
    QPainterPath path;
    path.addEllipse(Outline(Left, Top, Right, Bottom));
    return path;
}

// A corner ellipse of Corner x Corner is a corner radius of Corner / 2.
QPainterPath RoundRectangle(int Left, int Top, int Right, int Bottom, int Corner)
{
    QPainterPath path;
    // Basic passes S / 4 as Corner, so a box whose shorter side is 80 gets a corner of 20 and a
    // radius of 10.
    path.addRoundedRect(Outline(Left, Top, Right, Bottom), Corner / 2.0, Corner / 2.0);
    return path;
}

// Outer with each hole cut out.
QPainterPath WithHoles(QPainterPath Outer, std::initializer_list<QPainterPath> Holes)
{
    // Under odd-even filling a point covered twice counts as outside, so each hole must lie inside
    // Outer; where two holes overlap, the overlap is covered three times and is filled again.
    Outer.setFillRule(Qt::OddEvenFill);
    for (const QPainterPath& hole : Holes)
        Outer.addPath(hole);
    return Outer;
}

QPainterPath United(std::initializer_list<QPainterPath> Parts)
{
    QPainterPath all;
    // Starting from an empty path, each union merges overlapping parts into one outline, so the
    // pen does not draw seams where the parts meet.
    for (const QPainterPath& part : Parts)
        all = all.united(part);
    return all;
}

// A shape given for one orientation, turned into the others about the
// box's centre (the box's width and height swap for quarter turns).
QTransform Mirror(const TGrid& G, bool Horizontal, bool Vertical)
{
    QTransform t;
    // Qt applies the later scale first, so x maps to X + X2 - x and swaps X with X2; with X = 0
    // and X2 = 99, x = 10 becomes 89. An axis that is not flipped is neither moved nor scaled.
    t.translate(Horizontal ? G.X + G.X2 : 0, Vertical ? G.Y + G.Y2 : 0);
    t.scale(Horizontal ? -1 : 1, Vertical ? -1 : 1);
    return t;
}

// Each part is mapped on its own and kept in its place, so the drawing order of the base shape
// carries over to the reflected kind.
TParts Mirrored(const TParts& Parts, const QTransform& T)
{
    TParts turned;
    for (const QPainterPath& part : Parts)
        turned.push_back(T.map(part));
    return turned;
}

TParts Arrow(const TGrid& G)
{
    // The shaft is two H16 steps thick and centred on the middle row; for H = 64 it spans rows 28
    // to 36, and the head takes the last quarter of the width.
    const int shaftTop = G.Y + G.H2 - G.H16;
    const int shaftBottom = G.Y + G.H2 + G.H16;
    const int head = G.X2 - G.W4;
    return { Polygon({ { G.X, shaftTop }, { head, shaftTop }, { head, G.Y }, { G.X2, G.Y + G.H2 },
        { head, G.Y2 }, { head, shaftBottom }, { G.X, shaftBottom } }) };
}

TParts ArrowUp(const TGrid& G)
{
    // The same arrow turned upward: a shaft two W16 steps wide on the centre column and a head in
    // the top quarter of the height.
    const int shaftLeft = G.X + G.W2 - G.W16;
    const int shaftRight = G.X + G.W2 + G.W16;
    const int head = G.Y + G.H4;
    return { Polygon({ { shaftLeft, G.Y2 }, { shaftLeft, head }, { G.X, head }, { G.X + G.W2, G.Y },
        { G.X2, head }, { shaftRight, head }, { shaftRight, G.Y2 } }) };
}

// A U opening upward.
TParts UBarUp(const TGrid& G)
{
    // Each arm is a third of the width, and the base is a third of the height, measured up from
    // the bottom.
    return { Polygon({ { G.X, G.Y }, { G.X + G.W3, G.Y }, { G.X + G.W3, G.Y2 - G.H3 },
        { G.X2 - G.W3, G.Y2 - G.H3 }, { G.X2 - G.W3, G.Y }, { G.X2, G.Y }, { G.X2, G.Y2 },
        { G.X, G.Y2 } }) };
}

// A U opening to the left.
TParts UBarLeft(const TGrid& G)
{
    // The opening runs from a third of the height down to a third above the bottom, and the closed
    // side at the right is a third of the width thick.
    return { Polygon(
        { { G.X, G.Y }, { G.X2, G.Y }, { G.X2, G.Y2 }, { G.X, G.Y2 }, { G.X, G.Y2 - G.H3 },
            { G.X2 - G.W3, G.Y2 - G.H3 }, { G.X2 - G.W3, G.Y + G.H3 }, { G.X, G.Y + G.H3 } }) };
}

// A chair seen from the side, its back on the left.
TParts ChairLeft(const TGrid& G)
{
    // The seat is at half height and the gap between the legs starts at three quarters, with the
    // back and the front leg each a quarter of the width.
    const int seat = G.Y + G.H2;
    const int legs = G.Y + G.H2 + G.H4;
    return { Polygon({ { G.X, G.Y }, { G.X + G.W4, G.Y }, { G.X + G.W4, seat }, { G.X2, seat },
        { G.X2, G.Y2 }, { G.X2 - G.W4, G.Y2 }, { G.X2 - G.W4, legs }, { G.X + G.W4, legs },
        { G.X + G.W4, G.Y2 }, { G.X, G.Y2 } }) };
}

// A bowl whose round side points down: a rectangle over a half ellipse.
TParts BowlDown(const TGrid& G)
{
    const int middle = G.Y + G.H2;
    // The arc's box is centred on the middle row and ends at Y2; for Y = 0 and H = 40, middle = 20
    // and depth = 19, so the box spans rows 1 to 39.
    const int depth = G.Y2 - middle;
    QPainterPath bowl;
    bowl.moveTo(G.X, G.Y);
    bowl.lineTo(G.X2, G.Y);
    // arcTo first draws a straight line from (X2, Y) to the arc's start at (X2, middle), which
    // forms the right wall; the sweep of -180 from 0 degrees runs clockwise on screen through the
    // bottom to the left end, and the close draws the left wall.
    bowl.arcTo(QRectF(G.X, middle - depth, G.X2 - G.X, 2 * depth), 0, -180);
    bowl.closeSubpath();
    return { bowl };
}

// A bowl whose round side points left: a rectangle beside a half ellipse.
TParts BowlLeft(const TGrid& G)
{
    const int middle = G.X + G.W2;
    const int depth = middle - G.X;
    QPainterPath bowl;
    bowl.moveTo(G.X2, G.Y2);
    bowl.lineTo(G.X2, G.Y);
    // The arc starts at the top of its box, at (middle, Y), where the line from (X2, Y) ends, then
    // sweeps counter-clockwise through the leftmost point to (middle, Y2); the close then runs
    // back to (X2, Y2).
    bowl.arcTo(QRectF(G.X, G.Y, 2 * depth, G.Y2 - G.Y), 90, 180);
    bowl.closeSubpath();
    return { bowl };
}

TParts LBarUpLeft(const TGrid& G)
{
    // Both arms are a third thick: the top arm spans the full width and the left arm the full
    // height.
    return { Polygon({ { G.X, G.Y }, { G.X2, G.Y }, { G.X2, G.Y + G.H3 },
        { G.X + G.W3, G.Y + G.H3 }, { G.X + G.W3, G.Y2 }, { G.X, G.Y2 } }) };
}

// A cube seen from above and to the right: its silhouette and its three
// visible edges, traced in one polygon.
TParts CubeUpRight(const TGrid& G)
{
    const int dx = G.W3;
    const int dy = G.H3;
    const QPoint frontTopLeft(G.X, G.Y + dy);
    const QPoint backTopLeft(G.X + dx, G.Y);
    const QPoint backTopRight(G.X2, G.Y);
    const QPoint backBottomRight(G.X2, G.Y2 - dy);
    const QPoint frontBottomRight(G.X2 - dx, G.Y2);
    const QPoint frontBottomLeft(G.X, G.Y2);
    const QPoint frontTopRight(G.X2 - dx, G.Y + dy);
    // After the silhouette returns to frontTopLeft, each inner edge is walked out and back, the
    // last one by the closing edge; these retraced lines enclose no area, so the fill stays the
    // silhouette while the pen draws all three edges.
    return { Polygon({ frontTopLeft, backTopLeft, backTopRight, backBottomRight, frontBottomRight,
        frontBottomLeft, frontTopLeft, frontTopRight, frontBottomRight, frontTopRight, backTopRight,
        frontTopRight }) };
}

// A box seen from the front with the top receding to the back.
TParts CubeHalf(const TGrid& G)
{
    const QPoint frontTopLeft(G.X, G.Y + G.H2);
    const QPoint frontTopRight(G.X2, G.Y + G.H2);
    // The front face fills the lower half and the top face narrows by a quarter at each side; the
    // final edge to frontTopRight and the closing edge back retrace the front's top edge, so it is
    // drawn without adding area.
    return { Polygon({ frontTopLeft, { G.X + G.W4, G.Y }, { G.X2 - G.W4, G.Y }, frontTopRight,
        { G.X2, G.Y2 }, { G.X, G.Y2 }, frontTopLeft, frontTopRight }) };
}

// A gable roof seen from the front right: the gable at the right, the roof
// face running back to the left.
TParts RoofRight(const TGrid& G)
{
    // The offset of minus a third in x and y pushes the eave and the apex up and left to the back
    // of the roof. With X = 0 and W = 90, the apex x is 30 + (89 - 30) / 2 = 59. The roof face
    // comes first, so the gable triangle is drawn over it.
    const QPoint depth(-G.W3, -G.H3);
    const QPoint eave(G.X + G.W3, G.Y2);
    const QPoint apex(G.X + G.W3 + (G.X2 - G.X - G.W3) / 2, G.Y + G.H3);
    return {
        Polygon({ eave, apex, apex + depth, eave + depth }),
        Polygon({ eave, apex, { G.X2, G.Y2 } }),
    };
}

// A gable roof seen from the front: the gable below, both roof faces
// rising to the ridge behind it.
TParts RoofFront(const TGrid& G)
{
    // The two roof faces run from the sides up to the ridge at the top centre; the gable triangle
    // is the last part, so it is drawn over their lower edges.
    const QPoint apex(G.X + G.W2, G.Y + G.H2);
    const QPoint ridgeEnd(G.X + G.W2, G.Y);
    return {
        Polygon({ { G.X, G.Y2 }, { G.X, G.Y + G.H2 }, ridgeEnd, apex }),
        Polygon({ { G.X2, G.Y2 }, { G.X2, G.Y + G.H2 }, ridgeEnd, apex }),
        Polygon({ { G.X, G.Y2 }, apex, { G.X2, G.Y2 } }),
    };
}

// A pistachio with its round end at the top.
TParts PistacheTop(const TGrid& G)
{
    // The ellipse fills the top half and its centre row is Y + H4, where the rectangle starts, so
    // only its rounded top shows above the rectangle.
    return { United({ Rectangle(G.X, G.Y + G.H4, G.X + G.W, G.Y + G.H),
        Ellipse(G.X, G.Y, G.X + G.W, G.Y + G.H2) }) };
}

// A pistachio with its round end at the left.
TParts PistacheLeft(const TGrid& G)
{
    // Only the left half of the ellipse lies outside the rectangle, which starts at its centre
    // column, X + W4.
    return { United({ Rectangle(G.X + G.W4, G.Y, G.X + G.W, G.Y + G.H),
        Ellipse(G.X, G.Y, G.X + G.W2, G.Y + G.H) }) };
}

// A cloud: puffs on a flat ellipse, the biggest on the left.
TParts CloudLeft(const TGrid& G)
{
    // All three ellipses form one united part, so the puffs share a single outline.
    return { United({ Ellipse(G.X, G.Y + G.H3, G.X + G.W, G.Y + G.H),
        Ellipse(G.X + G.W8, G.Y, G.X + G.W2 + G.W8, G.Y + G.H2 + G.H4),
        Ellipse(G.X + G.W2, G.Y + G.H4, G.X2 - G.W16, G.Y + G.H2 + G.H4) }) };
}

// N points on a star, alternating between the outer and the inner radius.
QPainterPath Star(const TGrid& G, int Tips, double Inner)
{
    // There are 2 * Tips vertices a half-turn / Tips apart, starting straight up, since i = 0
    // gives sin 0 = 0 and cos 0 = 1. Even vertices lie on the box's half-width and half-height and
    // odd ones are scaled by Inner. Each vertex is rounded to a whole pixel. With Tips = 4 the
    // eight vertices are 45 degrees apart, with tips at top, right, bottom and left.
    QPolygonF points;
    const QPointF centre(G.X + G.W2, G.Y + G.H2);
    for (int i = 0; i < 2 * Tips; ++i) {
        const double angle = M_PI * i / Tips;
        const double reach = i % 2 == 0 ? 1.0 : Inner;
        points << QPointF(std::round(centre.x() + reach * G.W2 * std::sin(angle)),
            std::round(centre.y() - reach * G.H2 * std::cos(angle)));
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

TParts Flower(const TGrid& G)
{
    // Four petals, each half the width and half the height, touch the middle of each edge; the
    // centre disc reaches W4 / 2 + W8 / 2 each way, 15 for W = 80, and it is the last part, so it
    // is drawn over the petals.
    const int petalW = G.W2;
    const int petalH = G.H2;
    const int cx = G.X + G.W2;
    const int cy = G.Y + G.H2;
    return {
        Ellipse(cx - petalW / 2, G.Y, cx + petalW / 2, G.Y + petalH),
        Ellipse(G.X + G.W - petalW, cy - petalH / 2, G.X + G.W, cy + petalH / 2),
        Ellipse(cx - petalW / 2, G.Y + G.H - petalH, cx + petalW / 2, G.Y + G.H),
        Ellipse(G.X, cy - petalH / 2, G.X + petalW, cy + petalH / 2),
        Ellipse(cx - G.W4 / 2 - G.W8 / 2, cy - G.H4 / 2 - G.H8 / 2, cx + G.W4 / 2 + G.W8 / 2,
            cy + G.H4 / 2 + G.H8 / 2),
    };
}

// The kinds that are one of the others turned over.
struct TMirrorOf {
    // Kind is built by running Basic on Of and then reflecting: Horizontal swaps left and right,
    // Vertical swaps top and bottom, and both together turn the shape half round.
    TShapeKind Kind;
    TShapeKind Of;
    bool Horizontal;
    bool Vertical;
};
// ShapeParts checks this table before Basic, so a Kind listed here never reaches a case of its own
// in Basic, and each Of must be a kind that Basic builds.
constexpr TMirrorOf Mirrors[] = {
    { skArrowLeft, skArrowRight, true, false },
    { skArrowDown, skArrowUp, false, true },
    { skUBarDown, skUBarUp, false, true },
    { skUBarRight, skUBarLeft, true, false },
    { skChairRight, skChairLeft, true, false },
    { skBowlRight, skBowlLeft, true, false },
    { skBowlUp, skBowlDown, false, true },
    { skCloudRight, skCloudLeft, true, false },
    { skLBarUpRight, skLBarUpLeft, true, false },
    { skLBarLeft, skLBarUpLeft, false, true },
    { skLBarRight, skLBarUpLeft, true, true },
    { skCubeUpLeft, skCubeUpRight, true, false },
    { skCubeDownRight, skCubeUpRight, false, true },
    { skCubeDownLeft, skCubeUpRight, true, true },
    { skRoofLeft, skRoofRight, true, false },
    { skRoofBack, skRoofFront, false, true },
    { skPistacheBottom, skPistacheTop, false, true },
    { skPistacheRight, skPistacheLeft, true, false },
};

TParts Basic(TShapeKind Kind, const TGrid& G)
{
    // These exclusive edges go to Rectangle, Ellipse and RoundRectangle; the polygon cases use the
    // inclusive X2 and Y2.
    const int right = G.X + G.W;
    const int bottom = G.Y + G.H;
    switch (Kind) {
    case skRectangle:
    // The square kinds share the rectangle case because ShapeBox has already made their box
    // square.
    case skSquare:
        return { Rectangle(G.X, G.Y, right, bottom) };
    case skRoundRect:
    case skRoundSquare:
        return { RoundRectangle(G.X, G.Y, right, bottom, G.S / 4) };
    case skEllipse:
    case skCircle:
        return { Ellipse(G.X, G.Y, right, bottom) };
    case skValve:
        // The vertex order crosses itself, making two triangles that meet at the centre and rest
        // on the left and right sides; skValveUp swaps this to the top and bottom sides.
        return { Polygon({ { G.X, G.Y }, { G.X2, G.Y2 }, { G.X2, G.Y }, { G.X, G.Y2 } }) };
    case skValveUp:
        return { Polygon({ { G.X, G.Y }, { G.X2, G.Y }, { G.X, G.Y2 }, { G.X2, G.Y2 } }) };
    case skHouse:
        // The roof's peak is at the top centre and the walls rise from the bottom to half height.
        return { Polygon({ { G.X + G.W2, G.Y }, { G.X2, G.Y + G.H2 }, { G.X2, G.Y2 }, { G.X, G.Y2 },
            { G.X, G.Y + G.H2 } }) };
    case skTriangleRight:
        return { Polygon({ { G.X, G.Y }, { G.X2, G.Y + G.H2 }, { G.X, G.Y2 } }) };
    case skTriangleUp:
        return { Polygon({ { G.X + G.W2, G.Y }, { G.X2, G.Y2 }, { G.X, G.Y2 } }) };
    case skTriangleLeft:
        return { Polygon({ { G.X2, G.Y }, { G.X2, G.Y2 }, { G.X, G.Y + G.H2 } }) };
    case skTriangleDown:
        return { Polygon({ { G.X, G.Y }, { G.X2, G.Y }, { G.X + G.W2, G.Y2 } }) };
    case skArrowRight:
        return Arrow(G);
    case skArrowUp:
        return ArrowUp(G);
    case skDiamond:
        return { Polygon({ { G.X + G.W2, G.Y }, { G.X2, G.Y + G.H2 }, { G.X + G.W2, G.Y2 },
            { G.X, G.Y + G.H2 } }) };
    case skOctagon:
        // Each corner is cut back a quarter of the width and a quarter of the height.
        return { Polygon({ { G.X + G.W4, G.Y }, { G.X2 - G.W4, G.Y }, { G.X2, G.Y + G.H4 },
            { G.X2, G.Y2 - G.H4 }, { G.X2 - G.W4, G.Y2 }, { G.X + G.W4, G.Y2 },
            { G.X, G.Y2 - G.H4 }, { G.X, G.Y + G.H4 } }) };
    case skHexagon:
        return { Polygon({ { G.X + G.W2, G.Y }, { G.X2, G.Y + G.H4 }, { G.X2, G.Y2 - G.H4 },
            { G.X + G.W2, G.Y2 }, { G.X, G.Y2 - G.H4 }, { G.X, G.Y + G.H4 } }) };
    case skHexagonFlat:
        return { Polygon({ { G.X + G.W4, G.Y }, { G.X2 - G.W4, G.Y }, { G.X2, G.Y + G.H2 },
            { G.X2 - G.W4, G.Y2 }, { G.X + G.W4, G.Y2 }, { G.X, G.Y + G.H2 } }) };
    case skUBarUp:
        return UBarUp(G);
    case skUBarLeft:
        return UBarLeft(G);
    case skChairLeft:
        return ChairLeft(G);
    case skBowlLeft:
        return BowlLeft(G);
    case skBowlDown:
        return BowlDown(G);
    case skIBar:
        // The top and bottom flanges are each a quarter of the height, and the stem runs between X
        // + W3 and X2 - W3.
        return { Polygon({ { G.X, G.Y }, { G.X2, G.Y }, { G.X2, G.Y + G.H4 },
            { G.X2 - G.W3, G.Y + G.H4 }, { G.X2 - G.W3, G.Y2 - G.H4 }, { G.X2, G.Y2 - G.H4 },
            { G.X2, G.Y2 }, { G.X, G.Y2 }, { G.X, G.Y2 - G.H4 }, { G.X + G.W3, G.Y2 - G.H4 },
            { G.X + G.W3, G.Y + G.H4 }, { G.X, G.Y + G.H4 } }) };
    case skHBar:
        // The uprights are each a quarter of the width, and the crossbar fills the middle third of
        // the height.
        return { Polygon({ { G.X, G.Y }, { G.X + G.W4, G.Y }, { G.X + G.W4, G.Y + G.H3 },
            { G.X2 - G.W4, G.Y + G.H3 }, { G.X2 - G.W4, G.Y }, { G.X2, G.Y }, { G.X2, G.Y2 },
            { G.X2 - G.W4, G.Y2 }, { G.X2 - G.W4, G.Y2 - G.H3 }, { G.X + G.W4, G.Y2 - G.H3 },
            { G.X + G.W4, G.Y2 }, { G.X, G.Y2 } }) };
    case sk4Point:
        // An inner radius of a quarter gives four narrow points.
        return { Star(G, 4, 0.25) };
    case skWaggle: {
        QPolygon points;
        // The top edge zigzags across eight points at sevenths of W - 1 and the bottom edge is
        // walked back with the same phase, so the band keeps one thickness. The multiply comes
        // before the divide so that i = 7 lands exactly on X2; for W = 71 the step is 10.
        for (int i = 0; i <= 7; ++i)
            points << QPoint(G.X + i * (G.W - 1) / 7, i % 2 == 0 ? G.Y + G.H4 : G.Y);
        for (int i = 7; i >= 0; --i)
            points << QPoint(G.X + i * (G.W - 1) / 7, i % 2 == 0 ? G.Y2 : G.Y2 - G.H4);
        QPainterPath path;
        path.addPolygon(QPolygonF(points));
        path.closeSubpath();
        return { path };
    }
    case skCloudLeft:
        return CloudLeft(G);
    case skDoubleOval:
        // Each oval is two thirds of the width, so they overlap in the middle third; the second is
        // drawn over the first.
        return { Ellipse(G.X, G.Y, G.X + G.W3 * 2, bottom),
            Ellipse(right - G.W3 * 2, G.Y, right, bottom) };
    case skDoubleOvalV:
        return { Ellipse(G.X, G.Y, right, G.Y + G.H3 * 2),
            Ellipse(G.X, bottom - G.H3 * 2, right, bottom) };
    case skTorus:
        // The hole is inset a quarter on each side, so it is half the size of the ring.
        return { WithHoles(Ellipse(G.X, G.Y, right, bottom),
            { Ellipse(G.X + G.W4, G.Y + G.H4, right - G.W4, bottom - G.H4) }) };
    case skFrame:
        return { WithHoles(Rectangle(G.X, G.Y, right, bottom),
            { Rectangle(G.X + G.W4, G.Y + G.H4, right - G.W4, bottom - G.H4) }) };
    case skFrameNarrow:
        return { WithHoles(Rectangle(G.X, G.Y, right, bottom),
            { Rectangle(G.X + G.W8, G.Y + G.H8, right - G.W8, bottom - G.H8) }) };
    case skLBarUpLeft:
        return LBarUpLeft(G);
    case sk2HoleHoriz:
        // Both holes sit in the middle third of the height, mirror each other about the centre
        // column and are 2 * W16 apart.
        return { WithHoles(Ellipse(G.X, G.Y, right, bottom),
            { Ellipse(G.X + G.W8 + G.W16, G.Y + G.H3, G.X + G.W2 - G.W16, bottom - G.H3),
                Ellipse(G.X + G.W2 + G.W16, G.Y + G.H3, right - G.W8 - G.W16, bottom - G.H3) }) };
    case sk2HoleVert:
        // The holes sit in the middle third of the width, one above and one below the middle row,
        // 2 * H16 apart.
        return { WithHoles(Ellipse(G.X, G.Y, right, bottom),
            { Ellipse(G.X + G.W3, G.Y + G.H8 + G.H16, right - G.W3, G.Y + G.H2 - G.H16),
                Ellipse(G.X + G.W3, G.Y + G.H2 + G.H16, right - G.W3, bottom - G.H8 - G.H16) }) };
    case skCubeUpRight:
        return CubeUpRight(G);
    case skCubeHalf:
        return CubeHalf(G);
    case skRoofRight:
        return RoofRight(G);
    case skRoofFront:
        return RoofFront(G);
    case skPyramid: {
        // The outline returns to the apex and then goes to the front corner, and the close
        // retraces that edge, so the front edge is drawn without adding area.
        const QPoint apex(G.X + G.W2, G.Y);
        const QPoint front(G.X + G.W3, G.Y2);
        return { Polygon(
            { apex, { G.X, G.Y2 - G.H4 }, front, { G.X2, G.Y2 - G.H4 }, apex, front }) };
    }
    case skMoret:
        // Ten points with the inner radius at 0.6 give a disc with a shallow serrated edge.
        return { Star(G, 10, 0.6) };
    case skZ:
        // The top and bottom bars are each a quarter of the height, joined by a diagonal from the
        // top right to the bottom left.
        return { Polygon({ { G.X, G.Y }, { G.X2, G.Y }, { G.X2, G.Y + G.H4 },
            { G.X + G.W3, G.Y2 - G.H4 }, { G.X2, G.Y2 - G.H4 }, { G.X2, G.Y2 }, { G.X, G.Y2 },
            { G.X, G.Y2 - G.H4 }, { G.X2 - G.W3, G.Y + G.H4 }, { G.X, G.Y + G.H4 } }) };
    case skN:
        // The uprights are a quarter of the width, and the diagonal falls from the top left to a
        // third above the bottom at the right.
        return { Polygon({ { G.X, G.Y2 }, { G.X, G.Y }, { G.X + G.W4, G.Y },
            { G.X2 - G.W4, G.Y2 - G.H3 }, { G.X2 - G.W4, G.Y }, { G.X2, G.Y }, { G.X2, G.Y2 },
            { G.X2 - G.W4, G.Y2 }, { G.X + G.W4, G.Y + G.H3 }, { G.X + G.W4, G.Y2 } }) };
    case skMatta:
        // A mat with a notch in the middle of every side.
        return { Polygon({ { G.X, G.Y }, { G.X + G.W2 - G.W8, G.Y }, { G.X + G.W2, G.Y + G.H8 },
            { G.X + G.W2 + G.W8, G.Y }, { G.X2, G.Y }, { G.X2, G.Y + G.H2 - G.H8 },
            { G.X2 - G.W8, G.Y + G.H2 }, { G.X2, G.Y + G.H2 + G.H8 }, { G.X2, G.Y2 },
            { G.X + G.W2 + G.W8, G.Y2 }, { G.X + G.W2, G.Y2 - G.H8 }, { G.X + G.W2 - G.W8, G.Y2 },
            { G.X, G.Y2 }, { G.X, G.Y + G.H2 + G.H8 }, { G.X + G.W8, G.Y + G.H2 },
            { G.X, G.Y + G.H2 - G.H8 } }) };
    case skPistacheTop:
        return PistacheTop(G);
    case skPistacheLeft:
        return PistacheLeft(G);
    case sk1Hole:
        // The hole covers the middle third in both directions.
        return { WithHoles(Rectangle(G.X, G.Y, right, bottom),
            { Ellipse(G.X + G.W3, G.Y + G.H3, right - G.W3, bottom - G.H3) }) };
    case sk1HoleBig:
        return { WithHoles(Rectangle(G.X, G.Y, right, bottom),
            { Ellipse(G.X + G.W8, G.Y + G.H8, right - G.W8, bottom - G.H8) }) };
    case skflower:
        return Flower(G);
    default:
        // A kind with no case gets no parts, and ShapeArea then returns an empty region.
        return {};
    }
}

} // namespace

TShapeBox ShapeBox(QSize Control, int PenWidth, TShapeKind Kind)
{
    // The box is inset by half the pen; for a 100 x 60 control and a pen of 4, X = Y = 2, W = 97
    // and H = 57.
    TShapeBox box { PenWidth / 2, PenWidth / 2, Control.width() - PenWidth + 1,
        Control.height() - PenWidth + 1 };
    // With no pen the width first comes out one too large, for example 100 + 1, and is cut back to
    // 100, so the last pixel X + W - 1 is column 99.
    if (PenWidth == 0) {
        --box.W;
        --box.H;
    }
    // For W = 97 and H = 57 the side is 57 and X moves right by 20, centring the square across the
    // wider side.
    if (Kind == skSquare || Kind == skRoundSquare || Kind == skCircle) {
        const int side = std::min(box.W, box.H);
        box.X += (box.W - side) / 2;
        box.Y += (box.H - side) / 2;
        box.W = side;
        box.H = side;
    }
    return box;
}

std::vector<QPainterPath> ShapeParts(TShapeKind Kind, const TShapeBox& Box)
{
    // One grid serves both the base shape and the reflection, so the mirror's centre matches the
    // box the shape was built in.
    const TGrid grid(Box);
    for (const TMirrorOf& mirror : Mirrors)
        if (mirror.Kind == Kind)
            return Mirrored(
                Basic(mirror.Of, grid), Mirror(grid, mirror.Horizontal, mirror.Vertical));
    return Basic(Kind, grid);
}

QRegion ShapeArea(const std::vector<QPainterPath>& Parts, QSize Control)
{
    // The bitmap starts all color0 and each part is painted color1, so only the pixels the parts
    // touch end up set.
    QBitmap mask(Control);
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    // A one-pixel pen adds the outline pixels to the filled interior, matching the outline that is
    // drawn over the gradient.
    painter.setPen(QPen(Qt::color1, 1));
    painter.setBrush(Qt::color1);
    for (const QPainterPath& part : Parts)
        painter.drawPath(part);
    // The painter must finish before the bitmap is read; otherwise it is still active on the mask.
    painter.end();
    return QRegion(mask);
}
