#include "gui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace sonorite {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::Elide(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    // Measured as it is drawn, so that a width made for a start and "…" shows that start. The
    // longest start that fits, found by halving; the empty start is the last resort.
    const QString ellipsis = QStringLiteral("…");
    qsizetype low = 0;
    qsizetype high = text.size() - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (metrics.horizontalAdvance(text.left(middle) + ellipsis) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    if (low > 0 && text.at(low - 1).isHighSurrogate()) {
        --low; // never half a character
    }
    return text.left(low) + ellipsis;
}

int ElidedLabel::WidthShowingStart(int characters) const {
    const QString shown = text();
    qsizetype kept = std::min<qsizetype>(characters, shown.size());
    if (kept > 0 && kept < shown.size() && shown.at(kept - 1).isHighSurrogate()) {
        ++kept; // never half a character
    }
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(shown.left(kept) + QStringLiteral("…")) +
                      margins.left() + margins.right();
    return std::max(width, minimumSizeHint().width());
}

QString ElidedLabel::ShownText() const {
    return Elide(text(), fontMetrics(), contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = Elide(text(), fontMetrics(), area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

} // namespace sonorite
