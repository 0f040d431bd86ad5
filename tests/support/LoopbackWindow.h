#pragma once

#include "app/MainFormOptions.h"

#include <QString>

class TMainForm;

namespace support {

// A window for tests and benchmarks: its server and client on 127.0.0.1 and `port`, its files in
// `appDir`, no remote-access layer, and 127.0.0.1 as the own address found by host name.
sonorite::MainFormOptions LoopbackWindowOptions(int port, const QString& appDir);

// Runs `form`'s start-up and waits (at most 3 s) until its own address has been looked up, so
// the first send already has it.
void CreateAndSettle(TMainForm& form);

} // namespace support
