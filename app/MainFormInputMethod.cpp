// Japanese input: when the session runs an input method Qt cannot reach, the player would type
// only Latin letters without knowing why; the status bar says so at start-up, with the way out.

#include "app/InputMethodCheck.h"
#include "app/MainForm.h"

void TMainForm::ReportInputMethod(const sonorite::InputMethodSession& session) {
    const QString advice = sonorite::InputMethodAdvice(session);
    if (!advice.isEmpty()) {
        SetStatusText(advice);
    }
}
