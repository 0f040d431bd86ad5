#pragma once

#include <QString>

namespace sonorite {

// A tool tip that shows `text` as it stands: Qt takes a tool tip that looks like markup for
// markup, so names and reports from the network ("<b>" in a peer's name) are escaped and
// wrapped in a paragraph, which also lets a long one wrap. Empty for an empty text (no tip).
QString PlainToolTip(const QString& text);

} // namespace sonorite
