// The checksum of the journal's records: the standard CRC-32, continued across pieces.

#include "util/Crc32.h"

#include <gtest/gtest.h>

namespace sonorite {
namespace {

TEST(Crc32, StandardCheckValue) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
}

} // namespace
} // namespace sonorite
