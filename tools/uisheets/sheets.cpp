/*
 * Renders user-interface components into images: a dial set up as on the clock screen, and grids
 * that hold one TShapeDisplay per enumeration value, each labelled with that value's name.
 * RenderGrid lays the cells out in rows of eight, and Render sizes the sheet to its layout and
 * paints it over white.
 */
#include "sheets.h"

#include "ShapeDisplay.h"
#include "kloklay.h"

#include <QGridLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace {

constexpr int SheetColumns = 8;
const QSize ShapeSize(96, 72);

// adjustSize runs before the image is made, so the image matches the laid-out size; the white fill
// shows wherever the widget paints nothing.
QImage Render(QWidget& Widget)
{
    Widget.ensurePolished();
    Widget.adjustSize();
    QImage image(Widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    Widget.render(&image);
    return image;
}

// A grid of labelled shape displays, one per value of the enumeration E.
template <typename E>
QImage RenderGrid(int Count, const std::function<void(TShapeDisplay&, E)>& Setup)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.setPalette(QPalette(Qt::white));
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(12);
    // The label names come from QMetaEnum, so E must be known to Qt's meta-object system; a value
    // with no key gets an empty label.
    const QMetaEnum names = QMetaEnum::fromType<E>();
    for (int value = 0; value < Count; ++value) {
        auto* cell = new QVBoxLayout;
        auto* shape = new TShapeDisplay(&sheet);
        shape->setFixedSize(ShapeSize);
        Setup(*shape, E(value));
        auto* label = new QLabel(QString::fromLatin1(names.valueToKey(value)), &sheet);
        label->setAlignment(Qt::AlignHCenter);
        cell->addWidget(shape, 0, Qt::AlignHCenter);
        cell->addWidget(label);
        // Cells fill rows of eight: value 9 goes to row 1, column 1.
        grid->addLayout(cell, value / SheetColumns, value % SheetColumns);
    }
    return Render(sheet);
}

} // namespace

QImage RenderDialSheet()
{
    DEdoz dial;
    dial.resize(429, 443);
    dial.SetBlockwidth(10);
    dial.SetdotShape(dscircle);
    dial.SetDotcolor(Qt::red);
    dial.SetLinecolor(Qt::black);
    dial.SetTextcolor(Qt::black);
    dial.SetColor(QColor(192, 192, 192));
    QFont font = dial.font();
    font.setPixelSize(13);
    font.setBold(true);
    dial.setFont(font);
    dial.SetactiveDot(25);
    // The image takes the dial's fixed 429 x 443 size, which the GUI test checks pixel by pixel.
    QImage image(dial.size(), QImage::Format_ARGB32);
    dial.render(&image);
    return image;
}

QImage RenderShapeSheet()
{
    return RenderGrid<TShapeKind>(
        TShapeDisplay::ShapeKindCount, [](TShapeDisplay& Shape, TShapeKind Kind) {
            Shape.SetShape(Kind);
            // This fill colour, and the navy used for the gradients, is what the GUI test looks
            // for on each sheet.
            Shape.SetBrush(QColor(176, 196, 222));
            Shape.SetPen(QPen(Qt::black, 1));
        });
}

QImage RenderGradientSheet()
{
    return RenderGrid<TFillDirection>(
        TShapeDisplay::FillDirectionCount, [](TShapeDisplay& Shape, TFillDirection Direction) {
            Shape.SetBrush(QColor(0, 0, 128));
            Shape.SetGradientColor(Qt::white);
            Shape.SetFillDirection(Direction);
            Shape.SetGradient(true);
        });
}
