// The journal's bytes: what a reader keeps of a file that a crash cut or damaged.

#include "journal/JournalFormat.h"

#include "util/Crc32.h"

#include <gtest/gtest.h>

namespace sonorite {
namespace {

std::string Journal(const std::vector<JournalRecord>& records) {
    std::string bytes = JournalHeader();
    for (const JournalRecord& record : records) {
        EXPECT_TRUE(AppendJournalRecord(bytes, record.shownAt, record.sender, record.text));
    }
    return bytes;
}

const std::vector<JournalRecord> kThree = {
    {1704208050, "\x91\xBE\x98\x59", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD"},
    {1704208051, "1", "6"},
    {1704208110, "2", "the third"},
};

TEST(JournalFormat, RecordsReadBackByteForByte) {
    const std::vector<JournalRecord> records = {
        {0, "", ""},
        {-1, std::string("\0\xFF\r\n", 4), std::string("a\0b", 3)},
        {INT64_MAX, std::string(9999, '\x81'), std::string(9999, 'x')},
        {INT64_MIN, "name", ""},
    };
    const std::string bytes = Journal(records);
    const ParsedJournal parsed = ParseJournal(bytes);
    EXPECT_TRUE(parsed.isJournal);
    EXPECT_EQ(parsed.records, records);
    EXPECT_EQ(parsed.intactBytes, bytes.size());
    EXPECT_FALSE(parsed.tailDropped);
}

TEST(JournalFormat, HeaderAloneHasNoRecords) {
    const ParsedJournal parsed = ParseJournal(JournalHeader());
    EXPECT_TRUE(parsed.isJournal);
    EXPECT_TRUE(parsed.records.empty());
    EXPECT_FALSE(parsed.tailDropped);
}

TEST(JournalFormat, TornLastRecordIsDroppedAtEveryCut) {
    const std::string whole = Journal(kThree);
    const size_t lastStart = Journal({kThree[0], kThree[1]}).size();
    const std::vector<JournalRecord> firstTwo = {kThree[0], kThree[1]};
    for (size_t cut = lastStart; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const ParsedJournal parsed = ParseJournal(std::string_view(whole).substr(0, cut));
        EXPECT_TRUE(parsed.isJournal);
        EXPECT_EQ(parsed.records, firstTwo);
        EXPECT_EQ(parsed.intactBytes, lastStart);
        EXPECT_EQ(parsed.tailDropped, cut > lastStart);
    }
}

TEST(JournalFormat, DamageInTheMiddleKeepsWhatCameBefore) {
    const std::string whole = Journal(kThree);
    const size_t secondStart = Journal({kThree[0]}).size();
    const size_t thirdStart = Journal({kThree[0], kThree[1]}).size();
    for (size_t at = secondStart; at < thirdStart; ++at) {
        for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " xor " + std::to_string(flip));
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            const ParsedJournal parsed = ParseJournal(damaged);
            EXPECT_EQ(parsed.records, std::vector<JournalRecord>{kThree[0]});
            EXPECT_TRUE(parsed.tailDropped);
        }
    }
}

struct ForeignCase {
    const char* name;
    std::string bytes;
};

class ForeignFileTable : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFileTable, IsNoJournal) {
    const ParsedJournal parsed = ParseJournal(GetParam().bytes);
    EXPECT_FALSE(parsed.isJournal);
    EXPECT_TRUE(parsed.records.empty());
}

std::string WithByteChanged(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFileTable,
    ::testing::Values(ForeignCase{"Empty", ""},
                      ForeignCase{"SettingsFile", "[Color]\r\nBack=0\r\n"},
                      ForeignCase{"HeaderCut", JournalHeader().substr(0, 15)},
                      ForeignCase{"OtherVersion", WithByteChanged(Journal(kThree), 8)},
                      ForeignCase{"HeaderChecksumWrong", WithByteChanged(Journal(kThree), 12)},
                      ForeignCase{"MagicWrong", WithByteChanged(Journal(kThree), 0)}),
    [](const auto& info) { return std::string(info.param.name); });

struct GarbageLengthCase {
    const char* name;
    std::string frame; // after the header
};

class GarbageLengthTable : public ::testing::TestWithParam<GarbageLengthCase> {};

TEST_P(GarbageLengthTable, EndsTheRecordsWithoutReadingOn) {
    std::string bytes = Journal({kThree[0]}) + GetParam().frame;
    const ParsedJournal parsed = ParseJournal(bytes);
    EXPECT_EQ(parsed.records, std::vector<JournalRecord>{kThree[0]});
    EXPECT_TRUE(parsed.tailDropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GarbageLengthTable,
    ::testing::Values(
        GarbageLengthCase{"Huge", std::string("\xFF\xFF\xFF\xFF\0\0\0\0abcdefghijklmnop", 24)},
        GarbageLengthCase{"AboveLimit",
                          std::string("\x01\x00\x10\x00\0\0\0\0", 8) + std::string(64, 'x')},
        GarbageLengthCase{"BelowFixedPart",
                          std::string("\x0B\0\0\0\0\0\0\0", 8) + std::string(32, 'x')},
        GarbageLengthCase{"Zeros", std::string(64, '\0')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalFormat, SenderLengthBeyondPayloadIsDamage) {
    // A record whose checksum is right but whose sender length points past its payload.
    std::string bytes = Journal({kThree[0]});
    std::string record;
    ASSERT_TRUE(AppendJournalRecord(record, 5, "ab", "cd"));
    record[16] = '\x09'; // sender length 9 of a 4-byte rest
    uint32_t crc = Crc32(std::string_view(record).substr(0, 4));
    crc = Crc32(std::string_view(record).substr(8), crc);
    for (int i = 0; i < 4; ++i) {
        record[4 + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    const ParsedJournal parsed = ParseJournal(bytes + record);
    EXPECT_EQ(parsed.records, std::vector<JournalRecord>{kThree[0]});
    EXPECT_TRUE(parsed.tailDropped);
}

TEST(JournalFormat, OversizedRecordIsRefusedWhole) {
    std::string bytes = JournalHeader();
    EXPECT_FALSE(AppendJournalRecord(bytes, 0, "", std::string(kJournalPayloadLimit, 'x')));
    EXPECT_EQ(bytes, JournalHeader());
}

} // namespace
} // namespace sonorite
