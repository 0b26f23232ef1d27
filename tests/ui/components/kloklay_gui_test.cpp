/*
 * Checks DEdoz, a dial of positions 0 to 99 with dots, ticks and numbers, both rendered into
 * images and shown on screen. SetUpClockScreenDial gives most tests one fixed geometry with
 * distinct colours, so expected pixel coordinates can be worked out from dot centres and each
 * pixel's colour tells what drew it. The ShownDial fixture shows the dial and reads back what the
 * window holds without painting again. That lets SetactiveDot tests check the exact regions
 * PaintRecorder sees and compare partial repaints with a full paint. Positions are read through
 * Position only after a render or show has laid the dial out.
 */
#include "kloklay.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Grey(128, 128, 128);
const QColor Background(200, 200, 160);

// The clock screen's dial: 429 x 443, circles of 10, ticks 40 and 20.
void SetUpClockScreenDial(DEdoz& Dial)
{
    Dial.resize(429, 443);
    Dial.SetBlockwidth(10);
    Dial.SetdotShape(dscircle);
    Dial.SetDotcolor(Red);
    Dial.SetLinecolor(Blue);
    Dial.SetTextcolor(Green);
    Dial.SetColor(Background);
}

QImage Rendered(DEdoz& Dial, qreal Ratio = 1)
{
    // QSize times qreal rounds each side. At ratio 1.5 the 429 x 443 dial becomes a 644 x 665
    // image, and the device pixel ratio makes render draw in logical coordinates scaled to fit.
    QImage image(Dial.size() * Ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(Ratio);
    // Magenta is none of the dial's colours, so any pixel the dial leaves unpainted stands out
    // against every expected value.
    image.fill(Qt::magenta);
    Dial.render(&image);
    return image;
}

QColor At(const QImage& Image, int X, int Y)
{
    return Image.pixelColor(X, Y);
}

// Records the region of every paint event the dial receives.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& Widget) { Widget.installEventFilter(this); }
    std::vector<QRegion> Regions;

protected:
    // Storing regions in arrival order lets tests check both how many paints a change caused and
    // what each one covered. Returning false lets the dial still paint.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            Regions.push_back(static_cast<QPaintEvent*>(Event)->region());
        return false;
    }
};

// A dial on screen, read back from what was painted without painting again.
class ShownDial : public ::testing::Test {
protected:
    // Dot 25 is made active before showing, so the first full paint draws it red. Processing
    // events after exposure flushes pending paints, so a recorder installed later sees only the
    // test's own changes.
    void SetUp() override
    {
        SetUpClockScreenDial(Dial);
        Dial.SetactiveDot(25);
        Dial.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dial));
        QCoreApplication::processEvents();
    }

    // grabWindow copies the window's current pixels, so the result shows what earlier partial
    // paints left behind rather than a fresh full paint.
    QImage OnScreen() const { return Dial.screen()->grabWindow(Dial.winId()).toImage(); }

    // The box a circle dot of 10 covers around its centre.
    QRect Box(int Index) const
    {
        // For Blockwidth 10 the box is the 10 x 10 square around the centre; dot 25 at (412, 221)
        // gives QRect(407, 216, 10, 10).
        const QPoint centre = Dial.Position(Index).Centre;
        return { centre.x() - 5, centre.y() - 5, 10, 10 };
    }

    QColor DotColour(int Index) const
    {
        const QPoint centre = Dial.Position(Index).Centre;
        // Each call grabs the screen anew, so it reflects every paint done since the last read.
        return OnScreen().pixelColor(centre);
    }

    DEdoz Dial;
};

} // namespace

TEST(DEdoz, StartsWithTheDocumentedValues)
{
    DEdoz dial;
    dial.resize(300, 200);
    EXPECT_EQ(dial.activeDot(), 0);
    EXPECT_EQ(dial.Horzposition(), KcHorzCentre);
    EXPECT_EQ(dial.Vertposition(), KcVertCentre);
    EXPECT_EQ(dial.numberFaktor(), 5);
    EXPECT_EQ(dial.dotShape(), dsRectangle);
    EXPECT_EQ(dial.LongLinelenght(), 40);
    EXPECT_EQ(dial.ShortLinelenght(), 20);
    EXPECT_EQ(dial.Blockwidth(), 7);
    EXPECT_EQ(dial.LineWidth(), 2);
    EXPECT_TRUE(dial.AutoSetDiameter());
    EXPECT_EQ(dial.Dotcolor(), Black);
    // No render has happened yet, and Position(37) still reports the origin, as do all positions
    // before the dial is laid out.
    EXPECT_EQ(dial.Position(37).Centre, QPoint(0, 0));

    EXPECT_TRUE(dial.Version().startsWith(QStringLiteral("Dedoz V 4.1")));
    dial.SetVersion(QStringLiteral("something else"));
    // SetVersion leaves the reported version unchanged, while LongLinelenght is writable both
    // through its setter and through the meta-object property.
    EXPECT_TRUE(dial.Version().startsWith(QStringLiteral("Dedoz V 4.1")));
    EXPECT_TRUE(dial.setProperty("LongLinelenght", 33));
    EXPECT_EQ(dial.LongLinelenght(), 33);
}

TEST(DEdoz, ClockScreenDialHasTheWorkedExamplePositions)
{
    DEdoz dial;
    SetUpClockScreenDial(dial);
    const QImage image = Rendered(dial);

    // The diameter is the shorter side, 429. The centre is (429 / 2, 443 / 2) = (214, 221), and
    // the dot radius is (95 * 429 / 100 - 10) / 2 = (407 - 10) / 2 = 198. Dot 0 therefore sits at
    // y 221 - 198 = 23, dot 25 at x 214 + 198 = 412, dot 50 at y 419 and dot 75 at x 16.
    EXPECT_EQ(dial.Diameter(), 429);
    const struct {
        int Index;
        QPoint Centre;
    } dots[] = {
        { 0, { 214, 23 } },
        { 1, { 226, 24 } },
        { 25, { 412, 221 } },
        { 50, { 214, 419 } },
        { 75, { 16, 221 } },
        { 99, { 202, 24 } },
    };
    // The expected values match offsets truncated toward zero. Dot 1 at 3.6 degrees is 198 * sin =
    // 12.4 to the right, giving x 226, and 198 * cos = 197.6 up, giving y 221 - 197 = 24; dot 99
    // mirrors it at x 202.
    for (const auto& dot : dots)
        EXPECT_EQ(dial.Position(dot.Index).Centre, dot.Centre) << dot.Index;
    EXPECT_EQ(dial.Position(0).OuterEnd, QPoint(214, 29));
    EXPECT_EQ(dial.Position(0).LongEnd, QPoint(214, 63));
    // Position 5 at 18 degrees: radius 192 outside, 178 inside.
    EXPECT_EQ(dial.Position(5).OuterEnd, QPoint(214 + 59, 221 - 182));
    EXPECT_EQ(dial.Position(5).ShortEnd, QPoint(214 + 55, 221 - 169));

    // The active dot 0 in the dot colour, the others white with a black rim.
    EXPECT_EQ(At(image, 214, 23), Red);
    EXPECT_EQ(At(image, 226, 24), White);
    EXPECT_EQ(At(image, 412, 221), White);
    EXPECT_EQ(At(image, 221, 23), Black); // the left rim of dot 1 (box 221..230)
    EXPECT_EQ(At(image, 231, 23), Background);
    // The long tick at 0 from radius 192 up to 158, the end point left out.
    for (int y = 30; y < 62; ++y)
        EXPECT_EQ(At(image, 214, y), Blue) << y;
    EXPECT_NE(At(image, 214, 64), Blue);
    EXPECT_EQ(At(image, 214, 100), Background);
}

TEST(DEdoz, NumbersSitAtTheirAnchors)
{
    DEdoz dial;
    SetUpClockScreenDial(dial);
    const QImage image = Rendered(dial);
    const QFontMetrics metrics(dial.font());
    const struct {
        const char* Text;
        QPoint TopLeft;
    } numbers[] = {
        { "0", { 209, 63 } },
        { "50", { 209, 364 } },
        { "20", { 339, 168 } },
        { "80", { 74, 168 } },
    };
    for (const auto& number : numbers) {
        // The text's ink lies inside the box its top-left corner starts.
        const QRect box(number.TopLeft,
            QSize(metrics.horizontalAdvance(QString::fromLatin1(number.Text)), metrics.height()));
        QRect ink;
        // The scan reaches 8 pixels beyond the box, so ink spilling outside it is found and fails
        // the containment check.
        for (int y = box.top() - 8; y <= box.bottom() + 8; ++y)
            for (int x = box.left() - 8; x <= box.right() + 8; ++x)
                if (At(image, x, y).green() > 0 && At(image, x, y).red() < 100
                    && At(image, x, y).blue() < 100)
                    ink |= QRect(x, y, 1, 1);
        // An empty result would mean the number was not drawn near its anchor at all.
        ASSERT_FALSE(ink.isEmpty()) << number.Text;
        EXPECT_TRUE(box.contains(ink)) << number.Text;
        EXPECT_LE(ink.left() - box.left(), 3) << number.Text;
    }
}

TEST(DEdoz, DiameterAndSquareFollowSizeMarginsAndPosition)
{
    struct Case {
        const char* Name;
        QSize Size;
        bool Auto;
        int Diameter;
        TkcHorzposition Horz;
        TkcVertposition Vert;
        QMargins Margins; // left, top, right, bottom
        int ExpectedDiameter;
        QPoint ExpectedCentre;
    };
    // The auto diameter is the shorter side after margins: 300 - 10 - 20 = 270 with the centre at
    // 10 + 135; 300 - 5 - 15 = 280 with the centre x at 5 + 140. A fixed diameter of 100 sits
    // against its margins: 7 + 50 = 57 and 3 + 50 = 53 on the left and top, 400 - 7 - 50 = 343 and
    // 400 - 3 - 50 = 347 on the right and bottom. A fixed 500 in a 200 x 150 control shrinks to
    // 150.
    const Case cases[] = {
        { "wide: the height sets it", { 600, 300 }, true, 0, KcHorzCentre, KcVertCentre, {}, 300,
            { 300, 150 } },
        { "wide with vertical margins", { 600, 300 }, true, 0, KcHorzCentre, KcVertCentre,
            { 0, 10, 0, 20 }, 270, { 300, 10 + 135 } },
        { "tall: the width wins", { 300, 600 }, true, 0, KcHorzCentre, KcVertCentre,
            { 5, 0, 15, 0 }, 280, { 145, 300 } },
        { "fixed, left and top", { 400, 400 }, false, 100, KcLeft, KcTop, { 7, 3, 0, 0 }, 100,
            { 57, 53 } },
        { "fixed, right and bottom", { 400, 400 }, false, 100, KcRight, KcBottom, { 0, 0, 7, 3 },
            100, { 343, 347 } },
        { "fixed but too large", { 200, 150 }, false, 500, KcHorzCentre, KcVertCentre, {}, 150,
            { 100, 75 } },
    };
    for (const Case& c : cases) {
        DEdoz dial;
        dial.resize(c.Size);
        dial.SetAutoSetDiameter(c.Auto);
        dial.SetDiameter(c.Diameter);
        dial.SetHorzposition(c.Horz);
        dial.SetVertposition(c.Vert);
        dial.SetLeftmargin(c.Margins.left());
        dial.SetTopmargin(c.Margins.top());
        dial.SetRightmargin(c.Margins.right());
        dial.SetBottommargin(c.Margins.bottom());
        // The image is discarded; the render is needed only because it sets Diameter and the
        // positions read below.
        Rendered(dial);

        EXPECT_EQ(dial.Diameter(), c.ExpectedDiameter) << c.Name;
        // Same radius rule as the clock screen dial; for diameter 300 it gives (285 - 10) / 2 =
        // 137, putting dot 0 at (300, 13).
        const int radius = (95 * c.ExpectedDiameter / 100 - 10) / 2;
        EXPECT_EQ(dial.Position(0).Centre, c.ExpectedCentre - QPoint(0, radius)) << c.Name;
        EXPECT_EQ(dial.Position(25).Centre, c.ExpectedCentre + QPoint(radius, 0)) << c.Name;
        EXPECT_EQ(dial.Position(50).Centre, c.ExpectedCentre + QPoint(0, radius)) << c.Name;
    }
}

TEST(DEdoz, SquareDotsHaveTheOuterFrameFromBlockwidthFour)
{
    // Dot 25 of the clock screen's dial has its centre at (412, 221); both
    // widths give the box (410, 219).
    struct Pixel {
        int X;
        int Y;
        QColor Colour;
    };
    const struct {
        int Blockwidth;
        std::vector<Pixel> Pixels;
    } cases[] = {
        { 3,
            {
                { 411, 220, White },
                { 409, 220, Black },
                { 411, 218, Black },
                { 411, 222, Grey },
                { 413, 220, Grey },
                { 408, 220, Background },
                { 414, 220, Background },
                { 411, 217, Background },
            } },
        { 4,
            {
                { 411, 220, White },
                { 409, 220, Black },
                { 411, 218, Black },
                { 411, 223, Grey },
                { 414, 220, Grey },
                { 408, 220, Grey },
                { 411, 217, Grey },
                { 411, 224, White },
                { 415, 220, White },
                { 407, 220, Background },
            } },
    };
    for (const auto& c : cases) {
        DEdoz dial;
        SetUpClockScreenDial(dial);
        // The shape must be switched from the setup's circles to squares before the width is set,
        // for each case on a fresh dial.
        dial.SetdotShape(dsRectangle);
        dial.SetBlockwidth(c.Blockwidth);
        const QImage image = Rendered(dial);
        for (const Pixel& pixel : c.Pixels)
            EXPECT_EQ(At(image, pixel.X, pixel.Y), pixel.Colour)
                << "Blockwidth " << c.Blockwidth << " at " << pixel.X << "," << pixel.Y;
    }
}

TEST(DEdoz, DotsWhoseBoxStartsAtTheEdgeAreNeverDrawn)
{
    // Left-aligned without margin, dot 75's centre is at x 16; a box of 40
    // would start at x -4.
    DEdoz dial;
    SetUpClockScreenDial(dial);
    dial.SetHorzposition(KcLeft);
    dial.SetdotShape(dsRectangle);
    dial.SetBlockwidth(40);
    dial.SetactiveDot(75);
    EXPECT_EQ(dial.activeDot(), 75);
    const QImage image = Rendered(dial);
    const QPoint centre = dial.Position(75).Centre;
    ASSERT_EQ(centre.x(), 16);
    // Neither the centre nor x 3, inside where the box would lie, is painted: the whole dot is
    // skipped rather than clipped at the edge.
    EXPECT_EQ(At(image, centre.x(), centre.y()), Background);
    EXPECT_EQ(At(image, 3, centre.y()), Background);
    // Dot 25 on the right is drawn (white, as not active).
    EXPECT_EQ(At(image, dial.Position(25).Centre.x(), dial.Position(25).Centre.y()), White);
}

TEST(DEdoz, IsSharpAtFractionalAndDoubleDevicePixelRatios)
{
    for (const qreal ratio : { 1.0, 1.5, 2.0 }) {
        DEdoz dial;
        SetUpClockScreenDial(dial);
        dial.SetactiveDot(25);
        const QImage image = Rendered(dial, ratio);
        // Logical coordinates are scaled and truncated to device pixels; at 1.5, dot 25's centre
        // (412, 221) becomes (618, 331).
        const auto device = [ratio](int Logical) { return int(Logical * ratio); };
        EXPECT_EQ(At(image, device(412), device(221)), Red) << ratio;
        EXPECT_EQ(At(image, device(214), device(23)), White) << ratio;
        EXPECT_EQ(At(image, device(214), device(45)), Blue) << ratio;
        // No blended colours inside the dots: aliased drawing throughout.
        for (const int index : { 1, 25, 60 }) {
            const QPoint c = dial.Position(index).Centre;
            for (int y = device(c.y() - 5); y < device(c.y() + 5); ++y)
                for (int x = device(c.x() - 5); x < device(c.x() + 5); ++x) {
                    const QColor colour = At(image, x, y);
                    EXPECT_TRUE(colour == Red || colour == White || colour == Black
                        || colour == Blue || colour == Background)
                        << ratio << " dot " << index << " at " << x << "," << y << " "
                        << qPrintable(colour.name());
                }
        }
    }
}

TEST_F(ShownDial, MovingRepaintsOnlyTheTwoDotsConcerned)
{
    PaintRecorder paints(Dial);
    // No events are processed before checking, so the single recorded paint happened inside
    // SetactiveDot itself.
    Dial.SetactiveDot(40);

    ASSERT_EQ(paints.Regions.size(), 1u);
    // The repaint covers exactly the old dot's box and the new one's: 25 turns white, 40 turns
    // red, and neighbour 41 is untouched.
    EXPECT_EQ(paints.Regions[0], QRegion(Box(25)) + Box(40));
    EXPECT_EQ(Dial.activeDot(), 40);
    EXPECT_EQ(DotColour(25), White);
    EXPECT_EQ(DotColour(40), Red);
    EXPECT_EQ(DotColour(41), White);
}

TEST_F(ShownDial, MinusOneHidesTheDotAndKeepsThePosition)
{
    PaintRecorder paints(Dial);
    // -1 hides the dot: one paint of the old box turns it white, yet activeDot keeps reporting 25.
    Dial.SetactiveDot(-1);

    ASSERT_EQ(paints.Regions.size(), 1u);
    EXPECT_EQ(paints.Regions[0], QRegion(Box(25)));
    EXPECT_EQ(Dial.activeDot(), 25);
    EXPECT_EQ(DotColour(25), White);

    // The same position again changes nothing: the dot stays hidden...
    Dial.SetactiveDot(25);
    EXPECT_EQ(paints.Regions.size(), 1u);
    EXPECT_EQ(DotColour(25), White);
    // ...until the next full paint,
    Dial.repaint();
    EXPECT_EQ(DotColour(25), Red);
    // or the next different position.
    Dial.SetactiveDot(-1);
    // After -1, moving to a new position repaints both the old and new boxes as usual.
    Dial.SetactiveDot(26);
    EXPECT_EQ(DotColour(25), White);
    EXPECT_EQ(DotColour(26), Red);
}

TEST_F(ShownDial, PositionsOutOfRangeChangeNothing)
{
    PaintRecorder paints(Dial);
    // 100 and above are refused without any paint, leaving the active dot and the screen as they
    // were.
    for (const int position : { 100, 150, 99999 }) {
        Dial.SetactiveDot(position);
        EXPECT_EQ(Dial.activeDot(), 25) << position;
    }
    EXPECT_TRUE(paints.Regions.empty());
    EXPECT_EQ(DotColour(25), Red);

    // 99 is the last position.
    Dial.SetactiveDot(99);
    EXPECT_EQ(Dial.activeDot(), 99);
    EXPECT_EQ(DotColour(99), Red);
}

TEST_F(ShownDial, MovesLeaveTheScreenAsAFullPaintWouldDrawIt)
{
    // Dot 60's box reaches over its long tick, outside the round dot.
    const QImage before = OnScreen();
    bool tickInBox = false;
    for (int y = Box(60).top(); y <= Box(60).bottom(); ++y)
        for (int x = Box(60).left(); x <= Box(60).right(); ++x)
            tickInBox = tickInBox || before.pixelColor(x, y) == Blue;
    ASSERT_TRUE(tickInBox);

    // The sequence passes through moves, a hide and a show, and ends back at 25, so the screen
    // must match the original grab pixel for pixel.
    for (const int position : { 60, 61, -1, 59, 25 })
        Dial.SetactiveDot(position);
    EXPECT_EQ(OnScreen(), before);
}

TEST_F(ShownDial, PartialPaintsDrawWhatTheFullPaintDrew)
{
    // What a child or an uncovered part asks for: over the active dot, a
    // tick and a number, inside the ring, across the bevel.
    const QImage before = OnScreen();
    // The parts cover the active dot, a tick, a number, the face inside the ring and a strip along
    // the top edge. Each repaint, clipped to its part, must reproduce exactly what the full paint
    // left.
    for (const QRect& part : { QRect(405, 215, 12, 12), QRect(200, 40, 30, 40),
             QRect(330, 160, 40, 30), QRect(150, 150, 100, 100), QRect(0, 0, 429, 3) }) {
        Dial.repaint(part);
        EXPECT_EQ(OnScreen(), before) << part.x() << "," << part.y();
    }
}

TEST_F(ShownDial, MovesNeverDrawADotWhoseBoxStartsAtTheEdge)
{
    // Left-aligned squares of 40: dot 75's box would start at x -4.
    Dial.SetHorzposition(KcLeft);
    Dial.SetdotShape(dsRectangle);
    Dial.SetBlockwidth(40);
    const auto box = [&](int Index) {
        // The expected repaint box for a square of 40 is 44 x 44, 22 pixels either side of the
        // centre.
        return QRect(Dial.Position(Index).Centre - QPoint(22, 22), QSize(44, 44));
    };
    PaintRecorder paints(Dial);

    Dial.SetactiveDot(75);
    ASSERT_EQ(paints.Regions.size(), 1u);
    // Moving to 75 repaints only the old dot 25's box, clipped to the widget, since dot 75 is
    // never drawn, and its centre still shows the face.
    EXPECT_EQ(paints.Regions[0], QRegion(box(25) & Dial.rect()));
    EXPECT_EQ(OnScreen().pixelColor(Dial.Position(75).Centre), Background);

    Dial.SetactiveDot(30);
    ASSERT_EQ(paints.Regions.size(), 2u);
    // Leaving 75 repaints only dot 30's box: dot 75 put nothing on screen, so there is nothing to
    // erase.
    EXPECT_EQ(paints.Regions[1], QRegion(box(30)));
    EXPECT_EQ(OnScreen().pixelColor(Dial.Position(30).Centre), Red);
}

TEST(DEdoz, MovesBeforeTheFirstPaintDrawNothing)
{
    DEdoz dial;
    SetUpClockScreenDial(dial);
    PaintRecorder paints(dial);
    // The dial is never shown, so these moves record no paints, but the last valid position, 31,
    // is kept.
    dial.SetactiveDot(30);
    dial.SetactiveDot(-1);
    dial.SetactiveDot(31);
    EXPECT_TRUE(paints.Regions.empty());
    EXPECT_EQ(dial.activeDot(), 31);

    const QImage image = Rendered(dial);
    // The first render uses that stored position: 31 is red, and 30, active only briefly, is
    // white.
    EXPECT_EQ(At(image, dial.Position(31).Centre.x(), dial.Position(31).Centre.y()), Red);
    EXPECT_EQ(At(image, dial.Position(30).Centre.x(), dial.Position(30).Centre.y()), White);
}

TEST(DEdoz, RaisesItsMouseEvents)
{
    DEdoz dial;
    dial.resize(200, 200);
    std::vector<QString> seen;
    // Handlers receive the sender, the button, the modifiers and the widget-local coordinates of
    // the event.
    dial.Onmousedown = [&](DEdoz* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                           int X, int Y) {
        EXPECT_EQ(Sender, &dial);
        seen.push_back(
            QStringLiteral("down %1 %2 %3,%4").arg(int(Button)).arg(int(Shift)).arg(X).arg(Y));
    };
    dial.OnmouseUp = [&](DEdoz*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
        seen.push_back(QStringLiteral("up %1 %2,%3").arg(int(Button)).arg(X).arg(Y));
    };
    // The press carries Shift and the release carries none, so the recorded strings show each
    // event's own modifiers, in press-then-release order.
    QTest::mousePress(&dial, Qt::RightButton, Qt::ShiftModifier, QPoint(30, 40));
    QTest::mouseRelease(&dial, Qt::RightButton, Qt::NoModifier, QPoint(31, 41));
    EXPECT_EQ(seen,
        (std::vector<QString> { QStringLiteral("down %1 %2 30,40")
                                    .arg(int(Qt::RightButton))
                                    .arg(int(Qt::ShiftModifier)),
            QStringLiteral("up %1 31,41").arg(int(Qt::RightButton)) }));
}
