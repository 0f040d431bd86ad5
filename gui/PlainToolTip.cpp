/*
 * Turns plain text into rich text that Qt displays literally, markup characters included.
 */
#include "gui/PlainToolTip.h"

namespace sonorite {

QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return QString();
    }
    return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace sonorite
