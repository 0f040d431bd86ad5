#pragma once

#include <QFont>

namespace sonorite {

// The window font: ＭＳ Ｐゴシック where it exists, otherwise the Japanese Gothic fonts Debian
// has. Without the fallbacks fontconfig would render Latin text in DejaVu Sans.
QFont DesignFont(int pixelHeight, bool bold);

} // namespace sonorite
