#pragma once

#include "ShapeDisplay.h"

#include <QPainterPath>
#include <QRegion>
#include <QSize>

#include <vector>

// The box a shape fills, in control pixels; right and bottom exclusive.
struct TShapeBox {
    int X;
    int Y;
    int W;
    int H;
};

// The box for a control of Control's size outlined with a pen of PenWidth:
// inset by half the pen, square and centred for the square kinds.
TShapeBox ShapeBox(QSize Control, int PenWidth, TShapeKind Kind);

// The parts a shape is drawn as, in drawing order; each part is filled and
// outlined on its own, holes are odd-even subpaths, and the union of the
// parts is the shape's outline for clipping.
std::vector<QPainterPath> ShapeParts(TShapeKind Kind, const TShapeBox& Box);

// The pixels the parts cover, outlines included, to clip a gradient to.
QRegion ShapeArea(const std::vector<QPainterPath>& Parts, QSize Control);
