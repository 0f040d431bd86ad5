/*
 * Checks how a list of names is split into lines and how it is read from disk. ParseNameList is
 * run on byte strings with each kind of line break, and ReadNameListFile on real files, where the
 * status must tell a loaded list from a missing file and from one that cannot be opened.
 */
#include "settings/NameList.h"

#include "tests/support/PrivateMount.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sonorite {
namespace {

using Names = std::vector<std::string>;

struct ParseCase {
    const char* name;
    // A std::string with its own length, so that a case can hold NUL bytes.
    std::string bytes;
    Names names;
};

class ParseNameListTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNameListTable, OneItemPerLine) {
    EXPECT_EQ(ParseNameList(GetParam().bytes), GetParam().names);
}

// CR, LF and CRLF each end one line, so "A\r\r\nB" has an empty line between CR and CRLF. A break
// at the end adds no further item: "\r\n" is one empty name, while an empty text has none. Reading
// stops at a NUL; the item before it is kept if it has text, so "A\r\nB\0C" gives A and B. Blanks
// and duplicates stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNameListTable,
    ::testing::Values(ParseCase{"CrLfWithEmptyLine", "A\r\n\r\nB\r\n", {"A", "", "B"}},
                      ParseCase{"NoFinalBreak", "A\r\n\r\nB", {"A", "", "B"}},
                      ParseCase{"LfOnly", "A\n\nB\n", {"A", "", "B"}},
                      ParseCase{"CrOnly", "A\r\rB\r", {"A", "", "B"}},
                      ParseCase{"Mixed", "A\rB\nC\r\nD", {"A", "B", "C", "D"}},
                      ParseCase{"CrBeforeCrLf", "A\r\r\nB", {"A", "", "B"}},
                      ParseCase{"LfCrIsTwoBreaks", "A\n\rB", {"A", "", "B"}},
                      ParseCase{"Empty", "", {}}, ParseCase{"OnlyABreak", "\r\n", {""}},
                      ParseCase{"TwoBreaks", "\n\n", {"", ""}},
                      ParseCase{"NulEndsTheList", std::string("A\r\nB\0C\r\nD", 10), {"A", "B"}},
                      ParseCase{"NulFirst", std::string("\0A\r\n", 4), {}},
                      ParseCase{"NulAfterBreak", std::string("A\r\n\0B", 5), {"A"}},
                      ParseCase{"KeptAsTheyAre", " A \r\nA\r\n\t\r\n", {" A ", "A", "\t"}},
                      ParseCase{"DoubleByteNames",
                                "\x83\x5c\x83\x6d\r\n\x95\x5c\r\n",
                                {"\x83\x5c\x83\x6d", "\x95\x5c"}}),
    [](const auto& info) { return std::string(info.param.name); });

class NameListFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path path = dir / "name.txt";
};

TEST_F(NameListFileTest, ReadsTheWholeFile) {
    std::string many;
    Names expected;
    // The lines add up to 208,890 bytes, enough to show up a reader that stops after one small
    // buffer.
    for (int i = 0; i < 20000; ++i) {
        expected.push_back("name" + std::to_string(i));
        many += expected.back() + "\r\n";
    }
    test::WriteBytes(path, many);
    const NameListFile file = ReadNameListFile(path);
    EXPECT_EQ(file.status, NameListStatus::Loaded);
    EXPECT_EQ(file.names, expected);
}

// Empty and missing both give no names, so only the status tells them apart.
TEST_F(NameListFileTest, EmptyFileIsLoadedWithNoNames) {
    test::WriteBytes(path, "");
    const NameListFile file = ReadNameListFile(path);
    EXPECT_EQ(file.status, NameListStatus::Loaded);
    EXPECT_TRUE(file.names.empty());
}

TEST_F(NameListFileTest, AbsentFileIsMissing) {
    EXPECT_EQ(ReadNameListFile(path).status, NameListStatus::Missing);
}

// Something is there, so the status must not be Missing.
TEST_F(NameListFileTest, DirectoryOfThatNameCannotBeOpened) {
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadNameListFile(path).status, NameListStatus::CannotOpen);
}

TEST_F(NameListFileTest, FifoOfThatNameCannotBeOpenedAndDoesNotBlock) {
    // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadNameListFile(path).status, NameListStatus::CannotOpen);
}

TEST_F(NameListFileTest, UnreadableFileCannotBeOpened) {
    // In a child that keeps to permission bits even as root.
    const auto outcome = test::RunWithPrivateTmpfs(
        path.parent_path(), {.tmpfsOptions = "size=64k", .keepPermissionBits = true},
        [](const std::filesystem::path& mount) {
            test::WriteBytes(mount / "name.txt", "A\r\n");
            // Write permission alone: the file exists, but opening it for reading is refused.
            std::filesystem::permissions(mount / "name.txt", std::filesystem::perms::owner_write);
        },
        [](const std::filesystem::path& mount) -> std::string {
            const auto status = ReadNameListFile(mount / "name.txt").status;
            // The returned text is the verdict, compared with an empty string below.
            return status == NameListStatus::CannotOpen ? "" : "an unreadable file was opened";
        });
    // Not every system allows such a mount; the test is then skipped, not failed.
    if (!outcome.available) {
        GTEST_SKIP() << "no private tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

} // namespace
} // namespace sonorite
