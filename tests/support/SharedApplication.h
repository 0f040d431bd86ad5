#pragma once

#include <QApplication>

namespace support {

// The one QApplication of a test or benchmark program, made at the first call.
QApplication& SharedApplication();

} // namespace support
