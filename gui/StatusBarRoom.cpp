#include "gui/StatusBarRoom.h"

#include "gui/ElidedLabel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QSizeGrip>
#include <QStatusBar>

#include <algorithm>

namespace sonorite {

namespace {

// The box that lays `widget` out, searched from `layout` down; null when none does.
QLayout* LayoutHolding(QLayout* layout, QWidget* widget) {
    if (layout == nullptr) {
        return nullptr;
    }
    if (layout->indexOf(widget) >= 0) {
        return layout;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* found = LayoutHolding(layout->itemAt(i)->layout(), widget)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

StatusBarRoom::StatusBarRoom(QStatusBar* bar, QLabel* report, QList<ElidedLabel*> pieces)
    : QObject(bar), bar_(bar), report_(report), pieces_(std::move(pieces)) {
    bar_->installEventFilter(this);
    Share();
}

bool StatusBarRoom::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest: // a piece's text changed, or a piece was shown or hidden
            Share();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusBarRoom::Share() {
    if (sharing_) {
        return;
    }
    sharing_ = true;
    const int total = bar_->contentsRect().width();
    const QLayout* layout = LayoutHolding(bar_->layout(), report_);
    const int gap = layout != nullptr ? std::max(0, layout->spacing()) : 0;

    QList<ElidedLabel*> shown;
    for (ElidedLabel* piece : pieces_) {
        if (piece->isVisibleTo(bar_)) {
            shown.append(piece);
        }
    }
    // What the bar spends besides the report and the pieces: the space before the first
    // widget, the gaps between them and the size grip.
    int spent = gap + gap * static_cast<int>(shown.size());
    for (const QSizeGrip* grip : bar_->findChildren<QSizeGrip*>(Qt::FindDirectChildrenOnly)) {
        if (grip->isVisibleTo(bar_)) {
            spent += grip->sizeHint().width() + gap;
        }
    }
    const int room = std::max(0, total - (total + 2) / 3 - spent);

    // Every shown piece keeps its least; what is left goes to the pieces in their order.
    QList<int> whole;
    QList<int> least;
    int left = room;
    for (const ElidedLabel* piece : shown) {
        whole.append(piece->sizeHint().width());
        least.append(std::min(whole.last(), piece->WidthShowingStart(2)));
        left -= least.last();
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int more = std::clamp(whole[i] - least[i], 0, std::max(0, left));
        left -= more;
        const int width = least[i] + more;
        if (shown[i]->maximumWidth() != width) {
            shown[i]->setMaximumWidth(width);
        }
    }
    sharing_ = false;
}

} // namespace sonorite
