/*
 * Each setter stores a changed value and asks for a paint: update for most properties, repaint for
 * the gradient ones. paintEvent draws the shape through the outline helpers ShapeBox, ShapeParts
 * and ShapeArea, then draws either the caption or hands the control to the onUserDraw handler. The
 * caption is drawn inside a saved painter state, so its translation and rotation do not carry
 * over.
 */
#include "ShapeDisplay.h"

#include <QPaintEvent>
#include <QPainter>

#include "shapegradient.h"
#include "shapeoutline.h"

TShapeDisplay::TShapeDisplay(QWidget* Parent)
    : QWidget(Parent)
{
    resize(65, 65);
}

TShapeDisplay::~TShapeDisplay() = default;

template <typename T> void TShapeDisplay::SetAndInvalidate(T& Field, const T& Value)
{
    if (Field == Value)
        return;
    Field = Value;
    // update only queues a paint event, so several property changes in a row lead to one paint.
    update();
}

template <typename T> void TShapeDisplay::SetAndRepaint(T& Field, const T& Value)
{
    if (Field == Value)
        return;
    Field = Value;
    // repaint paints before returning, so each gradient change costs a full paint at once.
    repaint();
}

void TShapeDisplay::SetShape(TShapeKind Value)
{
    SetAndInvalidate(m_Shape, Value);
}
void TShapeDisplay::SetPen(const QPen& Value)
{
    SetAndInvalidate(m_Pen, Value);
}
void TShapeDisplay::SetBrush(const QBrush& Value)
{
    SetAndInvalidate(m_Brush, Value);
}
void TShapeDisplay::SetGradient(bool Value)
{
    SetAndRepaint(m_Gradient, Value);
}
void TShapeDisplay::SetGradientColor(const QColor& Value)
{
    SetAndRepaint(m_GradientColor, Value);
}
void TShapeDisplay::SetFillDirection(TFillDirection Value)
{
    SetAndRepaint(m_FillDirection, Value);
}
void TShapeDisplay::SetCaption(const QString& Value)
{
    SetAndInvalidate(m_Caption, Value);
}
void TShapeDisplay::SetCaptionX(int Value)
{
    SetAndInvalidate(m_CaptionX, Value);
}
void TShapeDisplay::SetCaptionY(int Value)
{
    SetAndInvalidate(m_CaptionY, Value);
}
void TShapeDisplay::SetCaptionCentered(bool Value)
{
    SetAndInvalidate(m_CaptionCentered, Value);
}
void TShapeDisplay::SetCaptionAngle(int Value)
{
    SetAndInvalidate(m_CaptionAngle, Value);
}
void TShapeDisplay::SetbyUser(bool Value)
{
    SetAndInvalidate(m_byUser, Value);
}

void TShapeDisplay::StyleChanged()
{
    update();
}

void TShapeDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawShape(painter);
    // Without byUser, the caption is drawn with the same painter and the event ends.
    if (!m_byUser) {
        DrawCaption(painter);
        return;
    }
    // The handler paints on the control with a painter of its own.
    painter.end();
    // With no handler set, byUser leaves only the shape on the control.
    if (onUserDraw)
        onUserDraw(this);
}

void TShapeDisplay::DrawShape(QPainter& Painter) const
{
    // ShapeBox takes the size, the pen width and the kind; DrawCaption works out the same box
    // again for centring.
    const TShapeBox box = ShapeBox(size(), m_Pen.width(), m_Shape);
    const std::vector<QPainterPath> parts = ShapeParts(m_Shape, box);
    if (m_Gradient) {
        // For a gradient, the fill is clipped to the area of the shape's parts and painted over
        // the whole control from the brush colour to GradientColor. The clip is then lifted and
        // the brush cleared, so drawing the parts adds only their outlines.
        Painter.setClipRegion(ShapeArea(parts, size()));
        PaintGradient(Painter, size(), m_FillDirection, m_Brush.color(), m_GradientColor);
        Painter.setClipping(false);
        Painter.setBrush(Qt::NoBrush);
    } else {
        Painter.setBrush(m_Brush);
    }
    Painter.setPen(m_Pen);
    for (const QPainterPath& part : parts)
        Painter.drawPath(part);
}

void TShapeDisplay::DrawCaption(QPainter& Painter) const
{
    // An empty caption draws nothing, even when centred.
    if (m_Caption.isEmpty())
        return;
    QFont captionFont = font();
    captionFont.setWeight(captionFont.bold() ? QFont::Bold : QFont::Normal);
    captionFont.setStrikeOut(false);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_Caption);
    const int textHeight = metrics.height();
    QPoint at(m_CaptionX, m_CaptionY);
    // Centring ignores CaptionX and CaptionY: each axis is centred in the control, or set to 5
    // when the text is larger than the far edge of the shape box. Example: with a control width of
    // 65, a text width of 30 and the box's far edge at 64, x = (65 - 30) / 2 = 17.
    if (m_CaptionCentered) {
        const TShapeBox box = ShapeBox(size(), m_Pen.width(), m_Shape);
        const int x2 = box.X + box.W - 1;
        const int y2 = box.Y + box.H - 1;
        at = { textWidth > x2 ? 5 : (width() - textWidth) / 2,
            textHeight > y2 ? 5 : (height() - textHeight) / 2 };
    }
    Painter.save();
    Painter.setFont(captionFont);
    Painter.setPen(palette().color(QPalette::WindowText));
    // Translating first makes the rotation turn around the caption's top-left point; the negative
    // angle turns counter-clockwise on screen, because y grows downward.
    Painter.translate(at);
    Painter.rotate(-m_CaptionAngle);
    // The baseline sits one ascent down, so the point at is the top-left corner of the text.
    Painter.drawText(QPoint(0, QFontMetrics(captionFont).ascent()), m_Caption);
    Painter.restore();
}
