#pragma once

#include "ShapeDisplay.h"

#include <QColor>

class QPainter;
class QSize;

// Colour step K of 255 from Start to End, each component rounded to nearest.
QColor GradientStep(const QColor& Start, const QColor& End, int K, int Steps = 255);

// Paints Direction's pattern over the whole control of Size, from the brush
// colour to GradientColor (the other way round for the directions that run
// outward or downward); the caller clips it to the shape.
void PaintGradient(QPainter& Painter, QSize Size, TFillDirection Direction,
    const QColor& BrushColor, const QColor& GradientColor);
