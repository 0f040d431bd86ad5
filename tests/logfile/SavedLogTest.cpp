/*
 * Checks how saved logs are named and written, on a real file system. Names are built from month,
 * day, hour and minute, so two saves in one minute can collide, and the two writers settle that
 * differently: WriteSavedLog replaces the earlier file, while WriteNewSavedLog picks a numbered
 * name. The failure tests provoke errors with a regular file used as a folder, a directory in the
 * way, /dev/full, missing permissions and a small or read-only tmpfs. They check that no partial
 * or temporary file stays and that an earlier log keeps its bytes.
 */
#include "logfile/SavedLog.h"

#include "tests/support/PrivateMount.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonorite {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Names = std::vector<std::string>;

std::tm LocalTime(int month, int day, int hour, int minute) {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so January 2024 is stored as 124 and 0.
    local.tm_year = 2024 - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // With 59 seconds, a name that rounded would show: 15:07:59 must give 1507 and not 1508.
    local.tm_sec = 59;
    return local;
}

struct NameCase {
    std::tm local;
    bool rtf;
    const char* name;
};

class SavedLogNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(SavedLogNameTable, MonthDayHourMinute) {
    EXPECT_EQ(SavedLogName(GetParam().local, GetParam().rtf), GetParam().name);
}

// Each field is padded to two digits, so 2 January 15:07 gives "01021507". The last minute of the
// year and midnight on its first day cover both ends of the range.
INSTANTIATE_TEST_SUITE_P(Cases, SavedLogNameTable,
                         ::testing::Values(NameCase{LocalTime(1, 2, 15, 7), false, "01021507.TXT"},
                                           NameCase{LocalTime(1, 2, 15, 7), true, "01021507.RTF"},
                                           NameCase{LocalTime(12, 31, 23, 59), false,
                                                    "12312359.TXT"},
                                           NameCase{LocalTime(1, 1, 0, 0), true, "01010000.RTF"}));

TEST(SavedHtmlLogName, MonthDayHourMinuteDotHtml) {
    EXPECT_EQ(SavedHtmlLogName(LocalTime(1, 2, 15, 7)), "01021507.html");
    EXPECT_EQ(SavedHtmlLogName(LocalTime(12, 31, 23, 59)), "12312359.html");
}

TEST(WriteNewSavedLog, NeverReplacesAFileButNumbersTheNewOne) {
    TempDir dir;
    WriteBytes(dir / "01021507.html", "earlier");
    WriteBytes(dir / "01021507-2.html", "earlier too");
    // The plain name and "-2" are both taken, so the new file gets "-3". The number goes before
    // the extension.
    const NewSavedLog first = WriteNewSavedLog(dir.path(), "01021507.html", "<!DOCTYPE html>");
    EXPECT_EQ(first.result, FileWriteResult::Written);
    EXPECT_EQ(first.path, dir / "01021507-3.html");
    EXPECT_EQ(ReadBytes(first.path), "<!DOCTYPE html>");
    EXPECT_EQ(ReadBytes(dir / "01021507.html"), "earlier");
    EXPECT_EQ(ReadBytes(dir / "01021507-2.html"), "earlier too");
    const NewSavedLog other = WriteNewSavedLog(dir.path(), "01021508.html", "x");
    EXPECT_EQ(other.path, dir / "01021508.html");
}

TEST(WriteNewSavedLog, AFolderThatIsNoneCannotCreate) {
    TempDir dir;
    WriteBytes(dir / "plain", "x");
    const NewSavedLog saved = WriteNewSavedLog(dir / "plain", "01021507.html", "log");
    EXPECT_EQ(saved.result, FileWriteResult::CannotCreate);
    // The path of the failed attempt is still reported, with no number added.
    EXPECT_EQ(saved.path, dir / "plain" / "01021507.html");
}

TEST(WriteNewSavedLog, AFullDiskLeavesNoFile) {
    TempDir dir;
    // The first callback prepares the mount and has nothing to do here; the second makes the
    // checks and returns a message, with an empty one for success.
    const auto outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.tmpfsOptions = "size=16k"}, [](const std::filesystem::path&) {},
        [](const std::filesystem::path& mount) -> std::string {
            // 256 KiB cannot fit into a tmpfs of 16 KiB, so the write itself fails, and the part
            // already written must be removed again.
            const NewSavedLog saved =
                WriteNewSavedLog(mount, "01021507.html", std::string(256 * 1024, 'x'));
            if (saved.result != FileWriteResult::WriteFailed) {
                return "not WriteFailed";
            }
            return std::filesystem::exists(saved.path) ? "the broken file was left" : "";
        });
    // Where a private mount cannot be had, the test is skipped and does not count as failed.
    if (!outcome.available) {
        GTEST_SKIP() << "no private tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

class SavedLogFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir / "01021507.TXT";
};

TEST_F(SavedLogFileTest, SecondSaveInTheSameMinuteReplacesTheFirst) {
    // The first text is the longer one: if the file were overwritten in place without truncation,
    // its tail would remain behind the second.
    ASSERT_EQ(WriteSavedLog(path, "first log, much longer than the second\r\n"),
              FileWriteResult::Written);
    ASSERT_EQ(WriteSavedLog(path, "second\r\n"), FileWriteResult::Written);
    EXPECT_EQ(ReadBytes(path), "second\r\n");
    EXPECT_EQ(dir.Names(), Names{"01021507.TXT"});
}

TEST_F(SavedLogFileTest, BothFormatsInOneMinuteAreTwoFiles) {
    ASSERT_EQ(WriteSavedLog(path, "text"), FileWriteResult::Written);
    ASSERT_EQ(WriteSavedLog(dir / "01021507.RTF", "{\\rtf1}"), FileWriteResult::Written);
    EXPECT_EQ(dir.Names(), (Names{"01021507.RTF", "01021507.TXT"}));
}

TEST_F(SavedLogFileTest, BytesAreWrittenAsGiven) {
    // The length of 6 is given because the literal holds a NUL that would end it early. The "\r\n"
    // must come back untranslated.
    const std::string bytes("\x83\x5c\r\n\0\xff", 6);
    ASSERT_EQ(WriteSavedLog(path, bytes), FileWriteResult::Written);
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(SavedLogFileTest, CannotCreateUnderARegularFile) {
    WriteBytes(dir / "plain", "x");
    EXPECT_EQ(WriteSavedLog(dir / "plain" / "01021507.TXT", "log"), FileWriteResult::CannotCreate);
    EXPECT_EQ(dir.Names(), Names{"plain"});
}

TEST_F(SavedLogFileTest, CannotCreateOverADirectory) {
    // A directory already has the log's name, so no file can take its place. It must stay a
    // directory, with no temporary file next to it.
    std::filesystem::create_directory(path);
    EXPECT_EQ(WriteSavedLog(path, "log"), FileWriteResult::CannotCreate);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(dir.Names(), Names{"01021507.TXT"});
}

TEST_F(SavedLogFileTest, WriteFailureKeepsTheEarlierLogAndLeavesNoTemporary) {
    ASSERT_EQ(WriteSavedLog(path, "good log\r\n"), FileWriteResult::Written);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // The temporary file's descriptor is pointed at /dev/full, so the real write reports ENOSPC.
    const auto writeToFullDevice = [full](int fd, std::string_view bytes) {
        ::dup2(full, fd);
        return WriteAllToDescriptor(fd, bytes);
    };
    // The writer is passed in as an argument, so the failure can be produced without filling a
    // disk.
    EXPECT_EQ(WriteFileReplacing(path, "new log\r\n", writeToFullDevice),
              FileWriteResult::WriteFailed);
    ::close(full);
    EXPECT_EQ(ReadBytes(path), "good log\r\n");
    EXPECT_EQ(dir.Names(), Names{"01021507.TXT"});
}

TEST_F(SavedLogFileTest, ReadOnlyDirectoryCannotCreate) {
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        // The result is kept so that the permissions can be put back before the checks. Without
        // write permission on a folder, its entries cannot be created or removed.
        const FileWriteResult result = WriteSavedLog(path, "log");
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(result, FileWriteResult::CannotCreate);
        EXPECT_TRUE(dir.Names().empty());
        return;
    }
    // Root writes through permission bits; a read-only file system stops it.
    const auto outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.tmpfsOptions = "size=64k", .readOnly = true},
        [](const std::filesystem::path& mount) { WriteBytes(mount / "01021507.TXT", "good"); },
        [](const std::filesystem::path& mount) -> std::string {
            // The prepare step wrote "01021507.TXT" while the mount could still be written to. A
            // new name and an existing one are tried in turn, since creating and replacing must
            // both be refused.
            if (WriteSavedLog(mount / "01021507.RTF", "log") != FileWriteResult::CannotCreate) {
                return "a new file: not CannotCreate";
            }
            if (WriteSavedLog(mount / "01021507.TXT", "log") != FileWriteResult::CannotCreate) {
                return "an existing file: not CannotCreate";
            }
            if (ReadBytes(mount / "01021507.TXT") != "good") {
                return "the existing file changed";
            }
            return {};
        });
    if (!outcome.available) {
        GTEST_SKIP() << "no private read-only tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

TEST_F(SavedLogFileTest, FullDiskKeepsTheEarlierLogAndLeavesNoTemporary) {
    const auto outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.tmpfsOptions = "size=16k"},
        [](const std::filesystem::path& mount) {
            // This callback returns nothing, so a failed setup is thrown and not returned as a
            // message.
            if (WriteSavedLog(mount / "01021507.TXT", "good log") != FileWriteResult::Written) {
                throw std::runtime_error("could not write the first log");
            }
        },
        [](const std::filesystem::path& mount) -> std::string {
            const std::string big(256 * 1024, 'x');
            // The small first log leaves room to create another file, so the failure has to come
            // from writing the 256 KiB and is WriteFailed, not CannotCreate.
            if (WriteSavedLog(mount / "01021507.TXT", big) != FileWriteResult::WriteFailed) {
                return "not WriteFailed";
            }
            if (ReadBytes(mount / "01021507.TXT") != "good log") {
                return "the earlier log changed";
            }
            size_t entries = 0;
            // Counts whatever is in the mount, so a temporary file is noticed under any name.
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mount)) {
                ++entries;
            }
            return entries == 1 ? "" : "a temporary file was left behind";
        });
    if (!outcome.available) {
        GTEST_SKIP() << "no private tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

} // namespace
} // namespace sonorite
