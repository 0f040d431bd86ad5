#include "bench/BenchWindow.h"

#include "tests/support/Loopback.h"
#include "tests/support/LoopbackWindow.h"
#include "tests/support/SharedApplication.h"
#include "text/Cp932Codec.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

namespace bench {

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says this for every message box; it tells nothing about the figures.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support propagateSizeHints"))) {
        return;
    }
    standardHandler(type, context, message);
}

} // namespace

QApplication& App() {
    if (standardHandler == nullptr) {
        standardHandler = qInstallMessageHandler(QuietMessages);
    }
    return support::SharedApplication();
}

bool RunEventsUntil(const std::function<bool()>& condition, int timeoutMs) {
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&expired] { expired = true; });
    deadline.start(timeoutMs);
    while (!condition()) {
        if (expired) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Settle() {
    QCoreApplication::sendPostedEvents();
    // Bounded: a timer that always re-arms would otherwise keep this going.
    for (int round = 0; round < 50; ++round) {
        if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents)) {
            break;
        }
    }
}

BenchWindow::BenchWindow(bool journal) : port_(support::FreeLoopbackPort()) {
    App();
    sonorite::MainFormOptions options = support::LoopbackWindowOptions(port_, dir_.path());
    options.Journal = journal;
    form_ = std::make_unique<TMainForm>(options);
    QObject::connect(form_.get(), &TMainForm::messageShown, [this] { ++shown; });
    support::CreateAndSettle(*form_);
    form_->show();
    Settle();
}

BenchWindow::~BenchWindow() = default;

QTextEdit* BenchWindow::Log() const {
    return form_->findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
}

const std::string& ChatText() {
    static const std::string text = [] {
        const std::u16string sample =
            u"今日のセッションは二十時から始めます。皆さんよろしくお願いします！ダイスの準備も";
        const size_t prefix = 3 + std::char_traits<char>::length(kChatSender); // "[", "] "
        return sonorite::EncodeCp932(sample.substr(0, kChatLineCharacters - prefix));
    }();
    return text;
}

void FillLog(TMainForm& form, long count) {
    for (long i = 0; i < count; ++i) {
        form.ShowIncoming(kChatSender, ChatText());
        if (i % 64 == 63) {
            Settle();
        }
    }
    Settle();
}

} // namespace bench
