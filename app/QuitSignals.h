#pragma once

// SIGTERM (a system shutdown), SIGINT and SIGHUP turned into a Qt signal on the GUI thread, so
// the program closes in order (settings written, threads joined) instead of dying mid-way. The
// handler only writes one byte to a socket pair; a notifier reads it on the GUI thread.

#include <QObject>

class QSocketNotifier;

namespace sonorite {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // One instance per process, made after the application object.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void ReadPending();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace sonorite
