#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace sonorite {

// Gives a widget a font (or field text) colour of the appearance settings. The colour shows
// while the widget is enabled; a disabled widget keeps the greyed look of the style, so a
// coloured command that cannot be used does not look as if it could.
void SetFontColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);

} // namespace sonorite
