#pragma once

#include <QLabel>

namespace sonorite {

// A one-line plain-text label for the status bar that may be narrower than its text: what does
// not fit ends in "…" instead of widening the window, and the whole text is its tool tip's job.
// Its preferred width is the whole text, at most its maximum width.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // What it shows at its width: the whole text, or the longest start that fits with "…"
    // (never half a character).
    QString ShownText() const;
    // The width at which it shows its first `characters` characters and "…".
    int WidthShowingStart(int characters) const;
    // The same for `text` in `width` pixels of `metrics`.
    static QString Elide(const QString& text, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sonorite
