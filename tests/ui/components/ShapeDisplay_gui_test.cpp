/*
 * Checks TShapeDisplay by painting it off screen and reading back pixels. Each test sets up a
 * widget and renders it through Rendered into an RGB32 image that was first filled with
 * Background. It then probes the result with At, with Near, or with Ink, the bounding box of
 * matching pixels. Geometry cases call ShapeBox directly, and gradient cases compare bands against
 * GradientStep. The repaint test counts paint events with PaintCounter, which separates setters
 * that repaint during the call from those that only schedule an update and those that skip an
 * unchanged value.
 */
#include "ShapeDisplay.h"
#include "shapegradient.h"
#include "shapeoutline.h"

#include <QEvent>
#include <QImage>
#include <QMetaEnum>
#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QColor Navy(0, 0, 128);
const QColor Teal(0, 128, 128);
const QColor Yellow(255, 255, 0);
const QColor Black(0, 0, 0);
const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);
// No test gives the widget this colour, so any pixel still equal to it after Rendered was left
// unpainted, for example outside a square's box or inside a hole.
const QColor Background(250, 240, 230);

QImage Rendered(TShapeDisplay& Shape)
{
    // The image matches the widget's own size, so image coordinates equal widget coordinates and
    // probes such as (9, 5) on a 20 x 10 control address the widget directly.
    QImage image(Shape.size(), QImage::Format_RGB32);
    image.fill(Background);
    // The empty QRegion makes render paint the whole widget. The flags leave out
    // DrawWindowBackground, so only the widget's own painting lands on the Background fill.
    Shape.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor At(const QImage& Image, int X, int Y)
{
    return Image.pixelColor(X, Y);
}

// Compares red, green and blue separately, each within Tolerance, and ignores alpha. With the
// default of 3, (0, 0, 128) is near (2, 1, 130) but not near (0, 0, 124).
bool Near(const QColor& A, const QColor& B, int Tolerance = 3)
{
    return std::abs(A.red() - B.red()) <= Tolerance && std::abs(A.green() - B.green()) <= Tolerance
        && std::abs(A.blue() - B.blue()) <= Tolerance;
}

// QMetaEnum::valueToKey only finds a name when TShapeKind is registered with Qt's meta-object
// system. It is used only to label failure messages.
const char* Name(TShapeKind Kind)
{
    return QMetaEnum::fromType<TShapeKind>().valueToKey(Kind);
}

const char* Name(TFillDirection Direction)
{
    return QMetaEnum::fromType<TFillDirection>().valueToKey(Direction);
}

// The smallest rectangle holding every pixel of the given colour.
QRect Ink(const QImage& Image, const std::function<bool(const QColor&)>& IsInk)
{
    // A default QRect is null, and uniting it with a 1 x 1 rect yields that rect, so the result
    // stays empty when nothing matches. For example, matches only at (30, 0) and (69, 39) grow it
    // to QRect(30, 0, 40, 40).
    QRect ink;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (IsInk(Image.pixelColor(x, y)))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// Loose on purpose, so red pen or caption pixels blended at anti-aliased edges still count. Navy
// (0, 0, 128) fails on red, white fails on green and blue, and Background fails on green.
bool Reddish(const QColor& Colour)
{
    return Colour.red() > 128 && Colour.green() < 100 && Colour.blue() < 100;
}

// Counts the paint events delivered to one widget without stopping them. The counter must stay
// alive while the widget paints, and each test resets Paints before its next change.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& Widget) { Widget.installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        // Returning false passes the event on, so the widget still paints and the count reflects
        // real paints.
        return false;
    }
};

} // namespace

TEST(TShapeDisplay, StartsAsALightRectangleOf65)
{
    // The shape is a child of a shown parent, so the test can check that showing it keeps it an
    // alien widget without its own native window.
    QWidget parent;
    auto* shape = new TShapeDisplay(&parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(shape->size(), QSize(65, 65));
    EXPECT_FALSE(shape->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(shape->Shape(), skRectangle);
    EXPECT_EQ(shape->Pen(), QPen(Qt::black, 1, Qt::SolidLine));
    EXPECT_EQ(shape->Brush(), QBrush(Qt::white, Qt::SolidPattern));
    EXPECT_FALSE(shape->Gradient());
    EXPECT_EQ(shape->GradientColor(), Black);
    EXPECT_EQ(shape->FillDirection(), fdUp);
    EXPECT_TRUE(shape->CaptionCentered());
    EXPECT_FALSE(shape->byUser());
    // Pinning the enum sizes keeps the loops and tables that cover every kind and every direction
    // complete when a value is added.
    EXPECT_EQ(TShapeDisplay::ShapeKindCount, 69);
    EXPECT_EQ(TShapeDisplay::FillDirectionCount, 26);
}

// Worked cases: pen 0 and pen 1 keep the full 100 x 40. Pen 2 starts at 1,1 with 99 x 39, and pen
// 3 starts at 1,1 with 98 x 38. Square kinds take the shorter side and centre it: (100 - 40) / 2 =
// 30 gives X 30 with side 40, and pen 2 moves that to 31,1 with side 39.
TEST(TShapeDisplay, ShapeBoxInsetsByHalfThePenAndCentresSquares)
{
    const struct {
        QSize Control;
        int Pen;
        TShapeKind Kind;
        int X, Y, W, H;
    } cases[] = {
        { { 100, 40 }, 0, skRectangle, 0, 0, 100, 40 },
        { { 100, 40 }, 1, skRectangle, 0, 0, 100, 40 },
        { { 100, 40 }, 2, skRectangle, 1, 1, 99, 39 },
        { { 100, 40 }, 3, skEllipse, 1, 1, 98, 38 },
        { { 100, 40 }, 1, skRoundSquare, 30, 0, 40, 40 },
        { { 100, 40 }, 2, skSquare, 31, 1, 39, 39 },
        { { 40, 100 }, 1, skCircle, 0, 30, 40, 40 },
    };
    for (const auto& c : cases) {
        const TShapeBox box = ShapeBox(c.Control, c.Pen, c.Kind);
        EXPECT_EQ(QRect(box.X, box.Y, box.W, box.H), QRect(c.X, c.Y, c.W, c.H))
            << Name(c.Kind) << " pen " << c.Pen;
    }
}

TEST(TShapeDisplay, RectangleOutlineFollowsThePenWidth)
{
    // Which columns of the middle row carry the pen, on a 20 x 10 control.
    const struct {
        int Pen;
        std::vector<int> PenColumns;
        std::vector<int> EmptyColumns;
    } cases[] = {
        { 0, { 0, 19 }, {} },
        { 1, { 0, 19 }, {} },
        { 2, { 0, 1, 18, 19 }, {} },
    };
    // A fresh widget per case keeps an earlier pen from carrying over. Row 5 is the middle of the
    // 10-pixel height, and column 9 lies inside the outline for every pen, so it must show the
    // brush.
    for (const auto& c : cases) {
        TShapeDisplay shape;
        shape.resize(20, 10);
        shape.SetPen(QPen(Red, c.Pen));
        shape.SetBrush(Navy);
        const QImage image = Rendered(shape);
        for (const int x : c.PenColumns)
            EXPECT_EQ(At(image, x, 5), Red) << "pen " << c.Pen << " x " << x;
        for (const int x : c.EmptyColumns)
            EXPECT_EQ(At(image, x, 5), Background) << "pen " << c.Pen << " x " << x;
        EXPECT_EQ(At(image, 9, 5), Navy) << "pen " << c.Pen;
    }
}

// On a 100 x 40 control the round square is the centred 40 x 40 box at x 30 to 69. Pixels just
// outside it keep Background, and its centre shows the brush.
TEST(TShapeDisplay, RoundSquareInAWideControlIsCentredWithCornerTen)
{
    TShapeDisplay shape;
    shape.resize(100, 40);
    shape.SetShape(skRoundSquare);
    shape.SetPen(QPen(Red, 1));
    shape.SetBrush(Navy);
    const QImage image = Rendered(shape);

    EXPECT_EQ(Ink(image, Reddish), QRect(30, 0, 40, 40));
    EXPECT_EQ(At(image, 30, 20), Red);
    EXPECT_EQ(At(image, 69, 20), Red);
    EXPECT_EQ(At(image, 29, 20), Background);
    EXPECT_EQ(At(image, 50, 20), Navy);
    // A corner ellipse of 10: the straight edges start 5 pixels in.
    EXPECT_NE(At(image, 30, 0), Red);
    EXPECT_NE(At(image, 30, 1), Red);
    EXPECT_EQ(At(image, 36, 0), Red);
    EXPECT_EQ(At(image, 30, 36), Red);
}

TEST(TShapeDisplay, UpAndDownGradientsRunBetweenBrushAndGradientColour)
{
    // 512 rows: every band is two rows high, row 2k + 1 is inside band k.
    for (const TFillDirection direction : { fdUp, fdDown }) {
        TShapeDisplay shape;
        shape.resize(100, 512);
        shape.SetBrush(Navy);
        shape.SetGradientColor(Black);
        shape.SetFillDirection(direction);
        // Gradient is switched on last, after its colours and direction are set, so the render
        // shows the full configuration.
        shape.SetGradient(true);
        const QImage image = Rendered(shape);
        const QColor top = direction == fdUp ? Navy : Black;
        const QColor bottom = direction == fdUp ? Black : Navy;
        EXPECT_EQ(At(image, 50, 1), top) << Name(direction);
        EXPECT_EQ(At(image, 50, 2), GradientStep(top, bottom, 1)) << Name(direction);
        EXPECT_EQ(At(image, 50, 2 * 128 + 1), GradientStep(top, bottom, 128)) << Name(direction);
        EXPECT_EQ(At(image, 50, 510), bottom) << Name(direction);
        // The outline over the gradient in the pen's colour.
        EXPECT_EQ(At(image, 0, 200), Black) << Name(direction);
    }
    // Pins GradientStep independently of painting: step 128 between blue 128 and blue 0 lands on
    // 64, and a single step from black toward navy already gives blue 1.
    EXPECT_EQ(GradientStep(Navy, Black, 128), QColor(0, 0, 64));
    EXPECT_EQ(GradientStep(Black, Navy, 1), QColor(0, 0, 1));
}

// Each probe names a pixel that must be near the brush colour (true) or near the gradient colour
// (false). The results are compared with Near because the outermost bands need not hit either end
// colour exactly.
TEST(TShapeDisplay, EveryDirectionRunsFromItsStartToItsEnd)
{
    // A 256 x 256 rectangle without outline; B is the brush colour (navy),
    // G the gradient colour (yellow).
    struct Probe {
        QPoint At;
        bool Brush;
    };
    const struct {
        TFillDirection Direction;
        std::vector<Probe> Probes;
    } cases[] = {
        { fdUp, { { { 128, 0 }, true }, { { 128, 255 }, false } } },
        { fdDown, { { { 128, 0 }, false }, { { 128, 255 }, true } } },
        { fdLeft, { { { 0, 128 }, true }, { { 255, 128 }, false } } },
        { fdRight, { { { 0, 128 }, false }, { { 255, 128 }, true } } },
        { fdRectOut, { { { 0, 128 }, false }, { { 128, 128 }, true } } },
        { fdRectIn, { { { 0, 128 }, true }, { { 128, 128 }, false } } },
        { fdHorizCenter, { { { 0, 128 }, true }, { { 255, 10 }, true }, { { 128, 128 }, false } } },
        { fdVertCenter, { { { 128, 0 }, true }, { { 10, 255 }, true }, { { 128, 128 }, false } } },
        { fdCircOut, { { { 128, 1 }, false }, { { 128, 128 }, true } } },
        { fdCircIn, { { { 128, 1 }, true }, { { 128, 128 }, false } } },
        { fdNWSE, { { { 0, 0 }, true }, { { 255, 255 }, false } } },
        { fdNESW, { { { 255, 0 }, true }, { { 0, 255 }, false } } },
        { fdSENW, { { { 255, 255 }, true }, { { 0, 0 }, false } } },
        { fdSWNE, { { { 0, 255 }, true }, { { 255, 0 }, false } } },
        { fdUright, { { { 0, 128 }, true }, { { 255, 128 }, false }, { { 255, 0 }, true } } },
        { fdULeft, { { { 255, 128 }, true }, { { 0, 128 }, false }, { { 0, 0 }, true } } },
        { fdUUp, { { { 128, 255 }, true }, { { 128, 0 }, false }, { { 0, 0 }, true } } },
        { fdUDown, { { { 128, 0 }, true }, { { 128, 255 }, false }, { { 0, 255 }, true } } },
        { fdRCMix, { { { 0, 0 }, true }, { { 128, 128 }, false } } },
        { fdRCModulo, { { { 0, 0 }, true }, { { 128, 128 }, false } } },
        { fdQuatro, { { { 0, 0 }, true }, { { 64, 64 }, false }, { { 192, 192 }, false } } },
        { fdDuo, { { { 0, 128 }, true }, { { 64, 128 }, false }, { { 192, 128 }, false } } },
        { fdLNE, { { { 0, 255 }, true }, { { 255, 0 }, false } } },
        { fdLNW, { { { 255, 255 }, true }, { { 0, 0 }, false } } },
        { fdUpDown,
            { { { 64, 0 }, true }, { { 64, 255 }, false }, { { 192, 255 }, true },
                { { 192, 0 }, false } } },
        { fdLeftRight,
            { { { 0, 64 }, true }, { { 255, 64 }, false }, { { 255, 192 }, true },
                { { 0, 192 }, false } } },
    };
    // Tying the table length to FillDirectionCount makes adding a direction without a case fail
    // here instead of going untested.
    ASSERT_EQ(std::size(cases), size_t(TShapeDisplay::FillDirectionCount));
    for (const auto& c : cases) {
        TShapeDisplay shape;
        shape.resize(256, 256);
        // Without an outline, edge and corner probes such as (0, 0) read the gradient itself
        // rather than the pen.
        shape.SetPen(QPen(Qt::NoPen));
        shape.SetBrush(Navy);
        shape.SetGradientColor(Yellow);
        shape.SetFillDirection(c.Direction);
        shape.SetGradient(true);
        const QImage image = Rendered(shape);
        for (const Probe& probe : c.Probes) {
            const QColor seen = At(image, probe.At.x(), probe.At.y());
            EXPECT_TRUE(Near(seen, probe.Brush ? Navy : Yellow))
                << Name(c.Direction) << " at " << probe.At.x() << "," << probe.At.y() << " "
                << qPrintable(seen.name());
        }
    }
}

// With only one pixel across one axis, both centre directions must still paint that pixel in the
// start colour, navy, at (0, 0).
TEST(TShapeDisplay, CentreGradientsOnAOnePixelControlPaintTheStartColour)
{
    for (const QSize size : { QSize(1, 20), QSize(20, 1) }) {
        for (const TFillDirection direction : { fdHorizCenter, fdVertCenter }) {
            TShapeDisplay shape;
            shape.resize(size);
            shape.SetPen(QPen(Qt::NoPen));
            shape.SetBrush(Navy);
            shape.SetGradientColor(Yellow);
            shape.SetFillDirection(direction);
            shape.SetGradient(true);
            const QImage image = Rendered(shape);
            EXPECT_EQ(At(image, 0, 0), Navy) << Name(direction) << " " << size.width();
        }
    }
}

TEST(TShapeDisplay, EveryShapeClipsItsGradientToItsOutline)
{
    // Brush, gradient and pen all navy: the gradient's clip must cover
    // exactly what the brush fills inside the outline.
    for (int kind = 0; kind < TShapeDisplay::ShapeKindCount; ++kind) {
        TShapeDisplay shape;
        shape.resize(65, 49);
        shape.SetShape(TShapeKind(kind));
        shape.SetPen(QPen(Navy, 1));
        shape.SetBrush(Navy);
        const QImage plain = Rendered(shape);
        shape.SetGradientColor(Navy);
        shape.SetGradient(true);
        const QImage gradient = Rendered(shape);

        int filled = 0;
        int different = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                filled += plain.pixelColor(x, y) == Navy;
                different += gradient.pixelColor(x, y) != plain.pixelColor(x, y);
            }
        // 65 * 49 / 8 = 398 pixels, so each shape must fill at least an eighth of the control; a
        // kind that painted nothing could not pass the comparison trivially.
        EXPECT_GT(filled, 65 * 49 / 8) << Name(TShapeKind(kind));
        // Up to four differing pixels are tolerated along anti-aliased clip edges.
        EXPECT_LE(different, 4) << Name(TShapeKind(kind));
    }
}

TEST(TShapeDisplay, HolesStayOpen)
{
    // The same widget is rendered with the gradient off and then on. In each case the centre pixel
    // (32, 32) of the 65 x 65 control must stay Background, so the hole is neither filled nor
    // covered by the gradient.
    for (const TShapeKind kind : { skTorus, skFrame, skFrameNarrow, sk1Hole, sk1HoleBig }) {
        TShapeDisplay shape;
        shape.resize(65, 65);
        shape.SetShape(kind);
        shape.SetBrush(Navy);
        for (const bool gradient : { false, true }) {
            shape.SetGradient(gradient);
            const QImage image = Rendered(shape);
            EXPECT_EQ(At(image, 32, 32), Background) << Name(kind) << " " << gradient;
        }
    }
}

TEST(TShapeDisplay, CaptionIsCentredPlacedOrTurned)
{
    struct Case {
        const char* Name;
        QSize Control;
        QString Text;
        bool Centred;
        QPoint Position;
        int Angle;
        std::function<void(const QRect& Ink, const QFontMetrics&)> Check;
    };
    // Each Check gets the bounding box of the red caption ink and the widget font's metrics. For
    // "centred" on a 200-wide control, the ink must start within 2 pixels of (200 - advance) / 2.
    // Text wider than the 40-pixel control must still start its ink between x 5 and 7. A placed
    // caption starts at its CaptionX, CaptionY corner. At 90 degrees the text rises from y 80,
    // spans at most one line height right of x 20, and is taller than wide.
    const Case cases[] = {
        { "centred", { 200, 60 }, QStringLiteral("Pris"), true, {}, 0,
            [](const QRect& Ink, const QFontMetrics& M) {
                const int left = (200 - M.horizontalAdvance(QStringLiteral("Pris"))) / 2;
                EXPECT_NEAR(Ink.left(), left, 2);
                EXPECT_GE(Ink.top(), (60 - M.height()) / 2);
                EXPECT_LE(Ink.bottom(), (60 - M.height()) / 2 + M.height());
            } },
        { "wider than X2", { 40, 60 }, QStringLiteral("MMMMMMMMMMMM"), true, {}, 0,
            [](const QRect& Ink, const QFontMetrics&) {
                EXPECT_GE(Ink.left(), 5);
                EXPECT_LE(Ink.left(), 7);
            } },
        { "placed", { 200, 60 }, QStringLiteral("Pris"), false, { 12, 7 }, 0,
            [](const QRect& Ink, const QFontMetrics& M) {
                EXPECT_GE(Ink.left(), 12);
                EXPECT_LE(Ink.left(), 14);
                EXPECT_GE(Ink.top(), 7);
                EXPECT_LE(Ink.bottom(), 7 + M.height());
            } },
        { "turned a quarter counter-clockwise", { 100, 100 }, QStringLiteral("Pris"), false,
            { 20, 80 }, 90,
            [](const QRect& Ink, const QFontMetrics& M) {
                EXPECT_GE(Ink.left(), 20);
                EXPECT_LE(Ink.right(), 20 + M.height());
                EXPECT_LE(Ink.bottom(), 80);
                EXPECT_GE(Ink.top(), 80 - M.horizontalAdvance(QStringLiteral("Pris")) - 1);
                EXPECT_GT(Ink.height(), Ink.width());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TShapeDisplay shape;
        shape.resize(c.Control);
        // Red window text with no outline and a white default brush makes Reddish pick out only
        // the caption's ink.
        shape.SetPen(QPen(Qt::NoPen));
        QPalette palette = shape.palette();
        palette.setColor(QPalette::WindowText, Red);
        shape.setPalette(palette);
        shape.SetCaption(c.Text);
        // Position and angle are set in every case, including the centred ones, where they are
        // zero.
        shape.SetCaptionCentered(c.Centred);
        shape.SetCaptionX(c.Position.x());
        shape.SetCaptionY(c.Position.y());
        shape.SetCaptionAngle(c.Angle);
        const QRect ink = Ink(Rendered(shape), Reddish);
        ASSERT_FALSE(ink.isEmpty());
        c.Check(ink, QFontMetrics(shape.font()));
    }
}

TEST(TShapeDisplay, ByUserRaisesTheHandlerInsteadOfTheCaption)
{
    TShapeDisplay shape;
    shape.resize(60, 40);
    shape.SetBrush(Navy);
    QPalette palette = shape.palette();
    palette.setColor(QPalette::WindowText, Red);
    shape.setPalette(palette);
    shape.SetCaption(QStringLiteral("Pris"));
    int calls = 0;
    // The handler is called during the widget's paint, so a QPainter opened on Sender draws into
    // the image that render is filling.
    shape.onUserDraw = [&](TShapeDisplay* Sender) {
        EXPECT_EQ(Sender, &shape);
        ++calls;
        QPainter painter(Sender);
        painter.fillRect(QRect(10, 10, 5, 5), Green);
    };

    // Not by user: the caption, no handler.
    QImage image = Rendered(shape);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Ink(image, Reddish).isEmpty());

    // By user: the handler paints over the shape, and no caption.
    shape.SetbyUser(true);
    image = Rendered(shape);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(At(image, 12, 12), Green);
    EXPECT_EQ(At(image, 20, 20), Navy);
    EXPECT_TRUE(Ink(image, Reddish).isEmpty());

    // By user without a handler: the bare shape.
    shape.onUserDraw = nullptr;
    image = Rendered(shape);
    TShapeDisplay bare;
    bare.resize(60, 40);
    bare.SetBrush(Navy);
    // A fresh widget with only the brush set has no caption, so equality shows that byUser without
    // a handler draws neither a caption nor anything else beyond the shape.
    EXPECT_EQ(image, Rendered(bare));
}

TEST(TShapeDisplay, RepaintsLaterAtOnceOrNotAtAll)
{
    QWidget parent;
    parent.resize(100, 100);
    auto* shape = new TShapeDisplay(&parent);
    parent.show();
    // The parent must be exposed and its pending events processed before counting starts, or the
    // first show's paints would be counted against the first case.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QCoreApplication::processEvents();
    PaintCounter counter(*shape);

    const struct {
        const char* Name;
        std::function<void()> Change;
        bool AtOnce;
    } cases[] = {
        { "Shape", [&] { shape->SetShape(skEllipse); }, false },
        { "Caption", [&] { shape->SetCaption(QStringLiteral("Antal")); }, false },
        { "CaptionX", [&] { shape->SetCaptionX(3); }, false },
        { "CaptionY", [&] { shape->SetCaptionY(4); }, false },
        { "CaptionCentered", [&] { shape->SetCaptionCentered(false); }, false },
        { "CaptionAngle", [&] { shape->SetCaptionAngle(45); }, false },
        { "byUser", [&] { shape->SetbyUser(true); }, false },
        { "Pen", [&] { shape->SetPen(QPen(Teal, 2)); }, false },
        { "Brush", [&] { shape->SetBrush(Navy); }, false },
        { "Gradient", [&] { shape->SetGradient(true); }, true },
        { "GradientColor", [&] { shape->SetGradientColor(Yellow); }, true },
        { "FillDirection", [&] { shape->SetFillDirection(fdCircIn); }, true },
    };
    for (const auto& c : cases) {
        counter.Paints = 0;
        c.Change();
        // AtOnce setters paint inside the call; the others only schedule an update and paint
        // nothing until events are processed.
        EXPECT_EQ(counter.Paints, c.AtOnce ? 1 : 0) << c.Name;
        QCoreApplication::processEvents();
        // Either way exactly one paint results, so the immediate repaint leaves no extra update
        // pending.
        EXPECT_EQ(counter.Paints, 1) << c.Name;

        // The same value again paints nothing.
        counter.Paints = 0;
        c.Change();
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.Paints, 0) << c.Name;
    }
}
