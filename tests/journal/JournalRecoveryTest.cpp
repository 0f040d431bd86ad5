// After an unclean end: what is found at the journal's place, and the text log made of it.

#include "journal/JournalRecovery.h"

#include "tests/support/PrivateMount.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace sonorite {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// 2024-01-02 15:07:30 UTC.
constexpr int64_t kJanuarySecondAt1507 = 1704208050;

class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        if (zone) {
            saved_ = zone;
        }
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    TempDir dir;

private:
    std::optional<std::string> saved_;
};

struct ReadCase {
    const char* name;
    std::optional<std::string> content; // nullopt: no file; "<dir>": a directory
    JournalReadStatus status;
    size_t records;
    bool tailDropped;
};

class ReadJournalTable : public ::testing::TestWithParam<ReadCase> {};

std::string JournalOf(int records, std::string tail = "") {
    std::string bytes = JournalHeader();
    for (int i = 0; i < records; ++i) {
        AppendJournalRecord(bytes, i, "1", "text");
    }
    return bytes + tail;
}

TEST_P(ReadJournalTable, SaysWhatIsThere) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::filesystem::path file = dir / "sonorite.journal";
    if (c.content == "<dir>") {
        std::filesystem::create_directory(file);
    } else if (c.content) {
        WriteBytes(file, *c.content);
    }
    const LeftoverJournal read = ReadJournal(file);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.records.size(), c.records);
    EXPECT_EQ(read.tailDropped, c.tailDropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadJournalTable,
    ::testing::Values(ReadCase{"Absent", std::nullopt, JournalReadStatus::Absent, 0, false},
                      ReadCase{"Whole", JournalOf(3), JournalReadStatus::Journal, 3, false},
                      ReadCase{"Torn", JournalOf(3, "\x20\0\0"), JournalReadStatus::Journal, 3,
                               true},
                      ReadCase{"HeaderOnly", JournalOf(0), JournalReadStatus::Journal, 0, false},
                      ReadCase{"Empty", "", JournalReadStatus::NotAJournal, 0, false},
                      ReadCase{"Foreign", "[Color]\r\n", JournalReadStatus::NotAJournal, 0, false},
                      ReadCase{"Directory", "<dir>", JournalReadStatus::Unreadable, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

using RecoveredTextLogTest = UtcZone;

TEST_F(RecoveredTextLogTest, NamedByTheLastMessageAndWrittenAsTheTextSaveDoes) {
    // 名前 is 96 BC 91 4F; a wave dash typed on Linux is 81 60 as Windows has it.
    const std::vector<std::u16string> lines = {u"[名前] a〜", u"", u"<サイコロ>", u"b\nc"};
    const RecoveredTextLog written = WriteRecoveredTextLog(dir.path(), lines, kJanuarySecondAt1507);
    ASSERT_EQ(written.result, FileWriteResult::Written);
    EXPECT_EQ(written.path, dir / "01021507.TXT");
    EXPECT_EQ(ReadBytes(written.path), "[\x96\xBC\x91\x4F] a\x81\x60\r\n"
                                       "\r\n"
                                       "<\x83\x54\x83\x43\x83\x52\x83\x8D>\r\n"
                                       "b\r\nc");
}

TEST_F(RecoveredTextLogTest, AnEarlierLogOfThatNameIsKept) {
    WriteBytes(dir / "01021507.TXT", "saved by hand");
    const RecoveredTextLog second = WriteRecoveredTextLog(dir.path(), {u"x"}, kJanuarySecondAt1507);
    const RecoveredTextLog third = WriteRecoveredTextLog(dir.path(), {u"y"}, kJanuarySecondAt1507);
    EXPECT_EQ(second.path, dir / "01021507-2.TXT");
    EXPECT_EQ(third.path, dir / "01021507-3.TXT");
    EXPECT_EQ(ReadBytes(dir / "01021507.TXT"), "saved by hand");
    EXPECT_EQ(ReadBytes(second.path), "x");
    EXPECT_EQ(ReadBytes(third.path), "y");
}

TEST_F(RecoveredTextLogTest, NoFolderCannotCreate) {
    WriteBytes(dir / "file", "");
    const RecoveredTextLog written = WriteRecoveredTextLog(dir / "file", {u"x"}, 0);
    EXPECT_EQ(written.result, FileWriteResult::CannotCreate);
}

TEST_F(RecoveredTextLogTest, FullDiskLeavesNoPartialLog) {
    const test::ChildOutcome outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.tmpfsOptions = "size=64k"}, [](const std::filesystem::path&) {},
        [](const std::filesystem::path& mount) -> std::string {
            const std::vector<std::u16string> lines(100, std::u16string(2000, u'x'));
            const RecoveredTextLog written =
                WriteRecoveredTextLog(mount, lines, kJanuarySecondAt1507);
            if (written.result != FileWriteResult::WriteFailed) {
                return "a full disk was not reported as a failed write";
            }
            return std::filesystem::exists(written.path) ? "a partial log was left" : "";
        });
    if (!outcome.available) {
        GTEST_SKIP() << "no private tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

} // namespace
} // namespace sonorite
