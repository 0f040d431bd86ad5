#pragma once

#include <QList>
#include <QObject>

class QLabel;
class QStatusBar;

namespace sonorite {

class ElidedLabel;

// Shares a status bar's width between the report on its left and the permanent pieces on its
// right, so that neither crowds the other out. The report always keeps a third of the bar; the
// pieces share the rest in the order given, each up to its whole text, and one that does not fit
// whole ends in "…" (its tool tip holds the whole). Every shown piece keeps at least its first two
// characters. Nothing here widens the window: the widths are only maxima.
//
// The sharing is done again whenever the bar is resized or a piece's text, or whether it shows,
// changes.
class StatusBarRoom : public QObject {
    Q_OBJECT
public:
    // `report` and `pieces` are widgets of `bar`; `pieces` in the order they are served.
    StatusBarRoom(QStatusBar* bar, QLabel* report, QList<ElidedLabel*> pieces);

    // Shares the width as it stands now.
    void Share();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStatusBar* bar_;
    QLabel* report_;
    QList<ElidedLabel*> pieces_;
    bool sharing_ = false;
};

} // namespace sonorite
