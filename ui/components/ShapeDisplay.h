/*
 * Declares TShapeDisplay with its shape and fill-direction enums, its twelve properties and the
 * onUserDraw hook. Each property is a plain field, read by an inline getter and written by a
 * setter that then schedules or forces a paint. Q_ENUM registers both enums, so the properties
 * work through the meta-object system by name. The aliases and using-enum declarations after the
 * class let other code write skCircle or fdUp without the class prefix.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QString>
#include <QWidget>

#include <functional>

// A light control (no native window) that draws one shape filling its
// bounds, outlined with Pen and filled with Brush or a gradient, with a
// caption over it (in the control's font and its palette's WindowText
// colour) or whatever onUserDraw paints.
class TShapeDisplay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TShapeKind Shape READ Shape WRITE SetShape)
    Q_PROPERTY(QPen Pen READ Pen WRITE SetPen)
    Q_PROPERTY(QBrush Brush READ Brush WRITE SetBrush)
    Q_PROPERTY(bool Gradient READ Gradient WRITE SetGradient)
    Q_PROPERTY(QColor GradientColor READ GradientColor WRITE SetGradientColor)
    Q_PROPERTY(TFillDirection FillDirection READ FillDirection WRITE SetFillDirection)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int CaptionX READ CaptionX WRITE SetCaptionX)
    Q_PROPERTY(int CaptionY READ CaptionY WRITE SetCaptionY)
    Q_PROPERTY(bool CaptionCentered READ CaptionCentered WRITE SetCaptionCentered)
    Q_PROPERTY(int CaptionAngle READ CaptionAngle WRITE SetCaptionAngle)
    Q_PROPERTY(bool byUser READ byUser WRITE SetbyUser)

public:
    // The enumerators have no explicit values, so they count from 0 in this order: skRectangle is
    // 0 and skflower is 68, and inserting one in the middle renumbers every later value.
    enum TShapeKind {
        skRectangle,
        skSquare,
        skRoundRect,
        skRoundSquare,
        skEllipse,
        skCircle,
        skValve,
        skValveUp,
        skHouse,
        skTriangleRight,
        skTriangleUp,
        skTriangleLeft,
        skTriangleDown,
        skArrowRight,
        skArrowUp,
        skArrowLeft,
        skArrowDown,
        skDiamond,
        skOctagon,
        skHexagon,
        skHexagonFlat,
        skUBarUp,
        skUBarLeft,
        skUBarDown,
        skUBarRight,
        skChairLeft,
        skChairRight,
        skBowlLeft,
        skBowlRight,
        skBowlDown,
        skBowlUp,
        skIBar,
        skHBar,
        sk4Point,
        skWaggle,
        skCloudLeft,
        skCloudRight,
        skDoubleOval,
        skDoubleOvalV,
        skTorus,
        skFrame,
        skFrameNarrow,
        skLBarUpLeft,
        skLBarUpRight,
        skLBarLeft,
        skLBarRight,
        sk2HoleHoriz,
        sk2HoleVert,
        skCubeUpRight,
        skCubeUpLeft,
        skCubeDownRight,
        skCubeDownLeft,
        skCubeHalf,
        skRoofRight,
        skRoofLeft,
        skRoofFront,
        skRoofBack,
        skPyramid,
        skMoret,
        skZ,
        skN,
        skMatta,
        skPistacheTop,
        skPistacheBottom,
        skPistacheLeft,
        skPistacheRight,
        sk1Hole,
        sk1HoleBig,
        skflower
    };
    // Registers the enum with the meta-object system, so the Shape property can be read, written
    // and shown by name.
    Q_ENUM(TShapeKind)

    enum TFillDirection {
        // fdUp is 0 and fdLeftRight is 25; FillDirection defaults to fdUp.
        fdUp,
        fdDown,
        fdLeft,
        fdRight,
        fdRectOut,
        fdRectIn,
        fdHorizCenter,
        fdVertCenter,
        fdCircOut,
        fdCircIn,
        fdNWSE,
        fdNESW,
        fdSENW,
        fdSWNE,
        fdUright,
        fdULeft,
        fdUUp,
        fdUDown,
        fdRCMix,
        fdRCModulo,
        fdQuatro,
        fdDuo,
        fdLNE,
        fdLNW,
        fdUpDown,
        fdLeftRight
    };
    Q_ENUM(TFillDirection)

    static constexpr int ShapeKindCount = skflower + 1;
    // One past the last enumerator: ShapeKindCount is 69 and FillDirectionCount is 26, which holds
    // only while skflower and fdLeftRight stay last.
    static constexpr int FillDirectionCount = fdLeftRight + 1;

    using TonUserDraw = std::function<void(TShapeDisplay* sender)>;

    // Starts at 65 by 65 pixels, with the defaults below.
    explicit TShapeDisplay(QWidget* Parent = nullptr);
    ~TShapeDisplay() override;

    // Writing a value the property already has repaints nothing. Shape and
    // the caption properties repaint later; the gradient ones at once; a pen
    // or brush change repaints later.
    TShapeKind Shape() const { return m_Shape; }
    void SetShape(TShapeKind Value);
    const QPen& Pen() const { return m_Pen; }
    // The pen width is also passed to ShapeBox, which gives the box the shape is drawn in.
    void SetPen(const QPen& Value);
    const QBrush& Brush() const { return m_Brush; }
    void SetBrush(const QBrush& Value);
    bool Gradient() const { return m_Gradient; }
    // A gradient fill takes the brush's colour as its first colour and GradientColor as its
    // second; the brush's pattern is then not used.
    void SetGradient(bool Value);
    QColor GradientColor() const { return m_GradientColor; }
    void SetGradientColor(const QColor& Value);
    TFillDirection FillDirection() const { return m_FillDirection; }
    // Read only while Gradient is true.
    void SetFillDirection(TFillDirection Value);
    QString Caption() const { return m_Caption; }
    void SetCaption(const QString& Value);
    int CaptionX() const { return m_CaptionX; }
    // The caption's top-left corner in control pixels, also the point the caption turns around.
    void SetCaptionX(int Value);
    int CaptionY() const { return m_CaptionY; }
    void SetCaptionY(int Value);
    bool CaptionCentered() const { return m_CaptionCentered; }
    void SetCaptionCentered(bool Value);
    // Counter-clockwise degrees.
    int CaptionAngle() const { return m_CaptionAngle; }
    void SetCaptionAngle(int Value);
    bool byUser() const { return m_byUser; }
    // With byUser set, the caption is never drawn, whatever its text.
    void SetbyUser(bool Value);

    // Raised after the shape is drawn, instead of the caption, when byUser;
    // the handler may open a QPainter on the control.
    TonUserDraw onUserDraw;

    // The pen or the brush changed: repaint later.
    void StyleChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // Both need T to support operator== and assignment; SetAndInvalidate queues a paint, while
    // SetAndRepaint paints at once.
    template <typename T> void SetAndInvalidate(T& Field, const T& Value);
    template <typename T> void SetAndRepaint(T& Field, const T& Value);
    void DrawShape(QPainter& Painter) const;
    void DrawCaption(QPainter& Painter) const;

    // Defaults: a rectangle outlined by a one-pixel black solid pen and filled solid white, no
    // gradient, and an empty caption, centred and unrotated.
    TShapeKind m_Shape = skRectangle;
    QPen m_Pen { Qt::black, 1, Qt::SolidLine };
    QBrush m_Brush { Qt::white, Qt::SolidPattern };
    bool m_Gradient = false;
    QColor m_GradientColor = Qt::black;
    TFillDirection m_FillDirection = fdUp;
    QString m_Caption;
    int m_CaptionX = 0;
    int m_CaptionY = 0;
    // True by default, so CaptionX and CaptionY have no effect until it is cleared.
    bool m_CaptionCentered = true;
    int m_CaptionAngle = 0;
    bool m_byUser = false;
};

using TShapeKind = TShapeDisplay::TShapeKind;
using TFillDirection = TShapeDisplay::TFillDirection;
using enum TShapeDisplay::TShapeKind;
using enum TShapeDisplay::TFillDirection;
