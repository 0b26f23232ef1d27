#pragma once

#include <QImage>

// Contact sheets of the user-interface components, at device pixel ratio 1.

// The 429 x 443 clock dial at the clock screen's settings, red dot at 25.
QImage RenderDialSheet();
// Every shape kind, labelled with its name.
QImage RenderShapeSheet();
// Every gradient direction on a rectangle, labelled with its name.
QImage RenderGradientSheet();
