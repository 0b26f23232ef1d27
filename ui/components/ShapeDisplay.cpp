#include "ShapeDisplay.h"

#include <QPaintEvent>
#include <QPainter>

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
    update();
}

template <typename T> void TShapeDisplay::SetAndRepaint(T& Field, const T& Value)
{
    if (Field == Value)
        return;
    Field = Value;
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
    painter.setPen(m_Pen);
    painter.setBrush(m_Brush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_byUser) {
        if (onUserDraw)
            onUserDraw(this);
        return;
    }
    DrawCaption(painter);
}

void TShapeDisplay::DrawCaption(QPainter& Painter) const
{
    Painter.setFont(font());
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawText(rect(), Qt::AlignCenter, m_Caption);
}
