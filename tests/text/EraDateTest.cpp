#include "text/EraDate.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::time_t LocalNoon(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(EraDate, ReadsInTheJapaneseImperialEra) {
    EXPECT_EQ(sonorite::FormatEraDate(LocalNoon(2026, 12, 15)), u"令和8年12月15日");
    EXPECT_EQ(sonorite::FormatEraDate(LocalNoon(2002, 5, 3)), u"平成14年5月3日");
}

TEST(EraDate, FirstYearOfAnEraIsTheDigitOne) {
    EXPECT_EQ(sonorite::FormatEraDate(LocalNoon(2019, 5, 1)), u"令和1年5月1日");
    EXPECT_EQ(sonorite::FormatEraDate(LocalNoon(2019, 4, 30)), u"平成31年4月30日");
}

} // namespace
