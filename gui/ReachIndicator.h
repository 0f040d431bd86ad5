#pragma once

// The part of the status bar that always shows how the outside reaches this copy: the method
// that opens the router and the state of what it opened (active, renewing, failed), with the
// whole report as tool tip. Sends and other reports never touch it; a change shows at once. In a
// bar too narrow for it, it ends in "…".

#include "gui/ElidedLabel.h"

namespace sonorite {

class ReachIndicator : public ElidedLabel {
    Q_OBJECT
public:
    enum class Look {
        Off,     // no router method chosen: hidden
        Working, // searching, asking, removing
        Good,    // open: the outside reaches this copy
        Trouble, // a renewal failed; retrying
        Failed,  // the method cannot open anything here
    };

    explicit ReachIndicator(QWidget* parent = nullptr);

    // `method`: a short name ("ルーター", "ＩＰｖ６"); `state`: a word or two; `report`: the
    // full text, shown as tool tip.
    void Show(const QString& method, const QString& state, Look look, const QString& report);
    void Clear();

    Look CurrentLook() const { return look_; }
    QString Report() const { return report_; }

private:
    Look look_ = Look::Off;
    QString report_;
};

} // namespace sonorite
