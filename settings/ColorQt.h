#pragma once

// Colours at the widget boundary. System colours follow the application palette.

#include "settings/Color.h"

#include <QColor>

namespace sonorite {

// RGB values as they are; system colours as the palette role closest to their meaning; clNone
// as an invalid colour (nothing painted). Values outside these ranges use their low 24 bits as
// RGB, and unknown system colour numbers give black.
QColor ToQColor(TColor color);

// An RGB value (alpha ignored); clNone for an invalid colour.
TColor FromQColor(const QColor& color);

} // namespace sonorite
