#pragma once

#include <QLabel>

namespace sonorite {

// A label that acts as a command: it reports a left click while it is enabled.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace sonorite
