/*
 * Shows one state as a coloured mark and short text in a label, with the full report as its tool
 * tip. The label starts hidden; Show fills and reveals it, while Clear, also reached through Show
 * with Off, empties and hides it.
 */
#include "gui/ReachIndicator.h"

#include "gui/PlainToolTip.h"

namespace sonorite {

ReachIndicator::ReachIndicator(QWidget* parent) : ElidedLabel(parent) {
    setObjectName(QStringLiteral("ReachIndicator"));
    setContentsMargins(4, 0, 4, 0);
    hide();
}

void ReachIndicator::Show(const QString& method, const QString& state, Look look,
                          const QString& report) {
    look_ = look;
    report_ = report;
    // Clear resets both fields just set, so a report passed with Off is dropped.
    if (look == Look::Off) {
        Clear();
        return;
    }
    const char* mark = "●";
    QString color;
    switch (look) {
    case Look::Good:
        color = QStringLiteral("#1a7f37");
        break;
    case Look::Trouble:
        color = QStringLiteral("#b35900");
        break;
    case Look::Failed:
        color = QStringLiteral("#c62828");
        break;
    // Off has returned above, so only Working gets the hollow mark.
    case Look::Working:
    case Look::Off:
        color = QStringLiteral("#666666");
        mark = "○";
        break;
    }
    setText(QString::fromUtf8(mark) + method + QStringLiteral("：") + state);
    setStyleSheet(QStringLiteral("color: ") + color + QLatin1Char(';'));
    // The report may hold whatever a router answered.
    setToolTip(PlainToolTip(report));
    show();
}

void ReachIndicator::Clear() {
    look_ = Look::Off;
    report_.clear();
    setText(QString());
    setToolTip(QString());
    hide();
}

} // namespace sonorite
