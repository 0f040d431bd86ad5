/*
 * Checks reading and writing of settings kept as sections with key=value lines. FindProfileValue,
 * SetProfileValue and ProfileTextToInt are tested on plain text first, in tables. ProfileFile is
 * then tested on real files: each read and write goes to the disk again, while a ProfileSnapshot
 * keeps the content of one moment. The last tests make the file unreadable, read-only or
 * impossible to create, and demand that a failed write is reported and leaves the old bytes alone.
 */
#include "settings/ProfileFile.h"

#include "tests/support/PrivateMount.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sonorite {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct FindCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    // nullopt means that the key was not found, an empty string that it was found with nothing
    // after the equals sign. Callers need the difference to decide on the default.
    std::optional<std::string> value;
};

class FindProfileValueTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindProfileValueTable, FindsTheKeyOfItsSection) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindProfileValue(c.content, c.section, c.key), c.value);
}

// Section and key are matched without case and without the blanks around them, and the value
// begins after the first equals sign, so later ones belong to it. Only the first section of a name
// is searched: a key that stands in a second [Font] is not found. One matching pair of quotes is
// removed, so ""x"" becomes "x", while a lone or mixed quote stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindProfileValueTable,
    ::testing::Values(
        FindCase{"Plain", "[Color]\r\nBack=clRed\r\n", "Color", "Back", "clRed"},
        FindCase{"CaseIgnored", "[COLOR]\r\nbAcK=clRed\r\n", "color", "BACK", "clRed"},
        FindCase{"EmptyValueIsEmpty", "[Color]\r\nBack=\r\n", "Color", "Back", ""},
        FindCase{"MissingKey", "[Color]\r\nMoji=clRed\r\n", "Color", "Back", std::nullopt},
        FindCase{"MissingSection", "[Font]\r\nSize=10\r\n", "Color", "Size", std::nullopt},
        FindCase{"KeyOfAnotherSection", "[Font]\r\nBack=1\r\n[Color]\r\nMoji=2\r\n", "Color",
                 "Back", std::nullopt},
        FindCase{"KeyBeforeAnySection", "Back=1\r\n[Color]\r\n", "Color", "Back", std::nullopt},
        FindCase{"BlanksAround", "  [ Color ]  \r\n\tBack  =  clRed \t\r\n", "Color", "Back",
                 "clRed"},
        FindCase{"EqualsInValue", "[System]\nIPURL=http://h/?a=b\n", "System", "IPURL",
                 "http://h/?a=b"},
        FindCase{"LfOnly", "[Font]\nSize=12\n", "Font", "Size", "12"},
        FindCase{"NoFinalBreak", "[Font]\r\nSize=12", "Font", "Size", "12"},
        FindCase{"CommentIsNotTheKey", "[Font]\r\n;Size=1\r\nSize=2\r\n", "Font", "Size", "2"},
        FindCase{"LineWithoutEquals", "[Font]\r\nSize\r\nSize=3\r\n", "Font", "Size", "3"},
        FindCase{"FirstKeyWins", "[Font]\r\nSize=1\r\nSize=2\r\n", "Font", "Size", "1"},
        FindCase{"FirstSectionWins", "[Font]\r\nA=1\r\n[Font]\r\nSize=2\r\n", "Font", "Size",
                 std::nullopt},
        FindCase{"DoubleByteValueKept", "[System]\r\nIPURL=\x83\x5c\x95\x5c\r\n", "System", "IPURL",
                 "\x83\x5c\x95\x5c"},
        FindCase{"DoubleQuotesRemoved", "[S]\r\nK= \"clRed\" \r\n", "S", "K", "clRed"},
        FindCase{"SingleQuotesRemoved", "[S]\r\nK='a b'\r\n", "S", "K", "a b"},
        FindCase{"OnlyOnePairRemoved", "[S]\r\nK=\"\"x\"\"\r\n", "S", "K", "\"x\""},
        FindCase{"UnmatchedQuotesKept", "[S]\r\nK=\"x'\r\n", "S", "K", "\"x'"},
        FindCase{"LoneQuoteKept", "[S]\r\nK=\"\r\n", "S", "K", "\""},
        FindCase{"EmptyFile", "", "Font", "Size", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindProfileValue, CutsValuesAt2047Bytes) {
    const std::string longValue(3000, 'a');
    // 3000 bytes go in and the first 2047 come out.
    const auto value =
        FindProfileValue("[System]\r\nIPURL=" + longValue + "\r\n", "System", "IPURL");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, std::string(2047, 'a'));
    // A value of exactly 2047 bytes passes whole, which pins the limit from the other side.
    EXPECT_EQ(FindProfileValue("[S]\r\nK=" + std::string(2047, 'b') + "\r\n", "S", "K"),
              std::string(2047, 'b'));
}

struct SetCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    // The complete text expected, so a change to an unrelated line, blank or line break fails the
    // case too.
    std::string after;
};

class SetProfileValueTable : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetProfileValueTable, ChangesOnlyWhatIsWritten) {
    const SetCase& c = GetParam();
    EXPECT_EQ(SetProfileValue(c.before, c.section, c.key, c.value), c.after);
}

// An existing key has only the text after its equals sign replaced: "  K = 1" becomes "  K =2",
// and the line keeps its own break. A missing key goes after the last line with text in its
// section, ahead of blank lines; a missing section goes to the end. Added lines use the file's
// kind of break, CRLF if it has none. A last line without a break gets one before anything is
// appended, but not when it is merely changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetProfileValueTable,
    ::testing::Values(
        SetCase{"NewFile", "", "Font", "Size", "10", "[Font]\r\nSize=10\r\n"},
        SetCase{"InPlaceKeepingEverythingElse",
                "; colours\r\n[Color]\r\nBack=0x00DDDDFC\r\n\r\n; text\r\nMoji=clBlack\r\n"
                "Com=clPurple\r\n",
                "Color", "moji", "clRed",
                "; colours\r\n[Color]\r\nBack=0x00DDDDFC\r\n\r\n; text\r\nMoji=clRed\r\n"
                "Com=clPurple\r\n"},
        SetCase{"InPlaceKeepsLineBreakOfTheLine", "[A]\nK=1\r\nL=2\n", "A", "K", "22",
                "[A]\nK=22\r\nL=2\n"},
        SetCase{"InPlaceCaseIgnored", "[COLOR]\r\nback=1\r\n", "Color", "Back", "2",
                "[COLOR]\r\nback=2\r\n"},
        SetCase{"InPlaceBlanksBeforeEquals", "[A]\r\n  K = 1\r\n", "A", "K", "2",
                "[A]\r\n  K =2\r\n"},
        SetCase{"EmptyValueReplaced", "[A]\r\nK=\r\n", "A", "K", "1", "[A]\r\nK=1\r\n"},
        SetCase{"EmptyValueWritten", "[A]\r\nK=1\r\n", "A", "K", "", "[A]\r\nK=\r\n"},
        SetCase{"LastLineWithoutBreak", "[A]\r\nK=1", "A", "K", "2", "[A]\r\nK=2"},
        SetCase{"FirstOfDuplicates", "[A]\r\nK=1\r\nK=2\r\n", "A", "K", "3",
                "[A]\r\nK=3\r\nK=2\r\n"},
        SetCase{"MissingKeyAfterLastLineOfSection", "[Color]\nBack=1\n\n[Text]\nUseRT=0\n", "Color",
                "Com", "clPurple", "[Color]\nBack=1\nCom=clPurple\n\n[Text]\nUseRT=0\n"},
        SetCase{"MissingKeyInLastSection", "[Font]\r\nSize=10\r\n", "Font", "Big", "1",
                "[Font]\r\nSize=10\r\nBig=1\r\n"},
        SetCase{"MissingKeyInSectionWithoutBreak", "[Font]", "Font", "Size", "1",
                "[Font]\r\nSize=1\r\n"},
        SetCase{"MissingKeyInEmptySection", "[Font]\r\n\r\n[Color]\r\n", "Font", "Size", "1",
                "[Font]\r\nSize=1\r\n\r\n[Color]\r\n"},
        SetCase{"MissingSectionAppended", "[Font]\r\nSize=10\r\n", "Text", "UseRT", "1",
                "[Font]\r\nSize=10\r\n[Text]\r\nUseRT=1\r\n"},
        SetCase{"MissingSectionAfterLastLineWithoutBreak", "[Font]\nSize=10", "Text", "UseRT", "1",
                "[Font]\nSize=10\n[Text]\nUseRT=1\n"},
        // A file cut after a CR: the CR ends the line and an appended line completes it.
        SetCase{"SectionEndingInTrailingCr", "x\n[X\r", "X", "K", "1", "x\n[X\r\nK=1\n"},
        SetCase{"MissingSectionAfterTrailingCr", "[A]\nK=1\r", "B", "K", "1",
                "[A]\nK=1\r\n[B]\nK=1\n"},
        SetCase{"MissingKeyAfterTrailingCr", "[A]\r", "A", "K", "1", "[A]\r\nK=1\r\n"},
        SetCase{"InPlaceBeforeTrailingCr", "[A]\r\nK=1\r", "A", "K", "2", "[A]\r\nK=2\r"},
        SetCase{"KeyOfAnotherSectionUntouched", "[Font]\r\nBack=1\r\n", "Color", "Back", "2",
                "[Font]\r\nBack=1\r\n[Color]\r\nBack=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line break in a value would smuggle in a second key, and an equals sign in a key or a bracket
// in a section would make the written line read back under another name. Such texts are refused by
// an exception before a result is returned.
TEST(SetProfileValue, RefusesTextsThatWouldAddLines) {
    EXPECT_THROW(SetProfileValue("", "A", "K", "1\r\nX=2"), std::invalid_argument);
    EXPECT_THROW(SetProfileValue("", "A", "K", "1\nX=2"), std::invalid_argument);
    EXPECT_THROW(SetProfileValue("", "A", "K=", "1"), std::invalid_argument);
    EXPECT_THROW(SetProfileValue("", "A]", "K", "1"), std::invalid_argument);
    EXPECT_THROW(SetProfileValue("", "A\n[B", "K", "1"), std::invalid_argument);
}

struct IntegerCase {
    const char* text;
    int32_t value;
};

class ProfileTextToIntTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ProfileTextToIntTable, FallsBackToTheDefault) {
    // The default is 10, and no row expects 10 from a successful read, so a 10 in the table means
    // the fallback.
    EXPECT_EQ(ProfileTextToInt(GetParam().text, 10), GetParam().value)
        << '"' << GetParam().text << '"';
}

// The whole text must be a number: 12pt and 1.5 give the default instead of 12 or 1. Leading
// spaces are accepted before the number, also before 0x, but not between the prefix and its
// digits. A second prefix or a sign after 0x is refused. Hex fills 32 bits, so 0xFFFFFFFF is -1
// and 0x100000000 is too large.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileTextToIntTable,
    ::testing::Values(IntegerCase{"0x0C", 12}, IntegerCase{"0X1f", 31}, IntegerCase{"12", 12},
                      IntegerCase{" 12", 12}, IntegerCase{"$0C", 12}, IntegerCase{"x0C", 12},
                      IntegerCase{"2", 2}, IntegerCase{"-3", -3}, IntegerCase{"0", 0},
                      IntegerCase{"0xFFFFFFFF", -1}, IntegerCase{"abc", 10}, IntegerCase{"", 10},
                      IntegerCase{"0x", 10}, IntegerCase{"0xG", 10}, IntegerCase{"0x-1", 10},
                      IntegerCase{"0x100000000", 10}, IntegerCase{"12pt", 10},
                      IntegerCase{"1.5", 10}, IntegerCase{"0x0x10", 10}, IntegerCase{"0x$10", 10},
                      IntegerCase{"0x 5", 10}, IntegerCase{" 0x10", 16}));

class ProfileFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because its path is built from it. No file exists yet at this point;
    // tests that need one write it themselves.
    ProfileFile file{dir / "set.ini"};
};

TEST_F(ProfileFileTest, MissingFileGivesDefaults) {
    EXPECT_EQ(file.ReadString("Color", "Back", "0x00DDDDFC"), "0x00DDDDFC");
    EXPECT_EQ(file.ReadInteger("Font", "Size", 10), 10);
    // Reading with defaults must not create the file or store the defaults in it.
    EXPECT_FALSE(std::filesystem::exists(file.Path()));
}

TEST_F(ProfileFileTest, FirstWritesCreateSectionsInOrderOfFirstWriting) {
    // Font is written first and so stands first in the file; the three Color keys then gather in
    // one section in the order of their calls.
    ASSERT_TRUE(file.WriteInteger("Font", "Size", 10));
    ASSERT_TRUE(file.WriteString("Color", "Back", "0x00DDDDFC"));
    ASSERT_TRUE(file.WriteString("Color", "Moji", "clBlack"));
    ASSERT_TRUE(file.WriteString("Color", "Com", "clPurple"));
    ASSERT_TRUE(file.WriteString("Text", "UseRT", "0"));
    EXPECT_EQ(ReadBytes(file.Path()),
              "[Font]\r\nSize=10\r\n"
              "[Color]\r\nBack=0x00DDDDFC\r\nMoji=clBlack\r\nCom=clPurple\r\n"
              "[Text]\r\nUseRT=0\r\n");
    EXPECT_EQ(file.ReadString("System", "IPURL", "default"), "default");
    // No temporary or backup file may remain beside the settings.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"set.ini"});
}

TEST_F(ProfileFileTest, EveryReadAndWriteGoesToTheFile) {
    WriteBytes(file.Path(), "[Color]\r\nBack=clRed\r\n");
    EXPECT_EQ(file.ReadString("Color", "Back", ""), "clRed");
    // Changed behind the object's back, as another program might do. The next read must see
    // clBlue, and the next write must keep the new System section instead of bringing back older
    // content.
    WriteBytes(file.Path(), "[Color]\r\nBack=clBlue\r\n[System]\r\nIPURL=http://h/\r\n");
    EXPECT_EQ(file.ReadString("Color", "Back", ""), "clBlue");
    ASSERT_TRUE(file.WriteString("Color", "Moji", "clRed"));
    EXPECT_EQ(ReadBytes(file.Path()),
              "[Color]\r\nBack=clBlue\r\nMoji=clRed\r\n[System]\r\nIPURL=http://h/\r\n");
}

TEST_F(ProfileFileTest, ASnapshotReadsAsTheFileDidWhenItWasTaken) {
    // A snapshot can be taken without a file; its reads then give the defaults.
    const ProfileSnapshot missing = file.Snapshot();
    EXPECT_EQ(missing.ReadString("Color", "Back", "0x00DDDDFC"), "0x00DDDDFC");
    EXPECT_EQ(missing.ReadInteger("Font", "Size", 10), 10);

    // The object was made for set.ini, so on a file system that tells case apart this is a
    // different name that must still be found.
    WriteBytes(dir / "SET.INI", "[color]\r\nback=clRed\r\nMoji=\r\n[Font]\r\nSize=0x0C\r\n");
    const ProfileSnapshot snapshot = file.Snapshot(); // the file in another case, as reads take it
    struct Case {
        const char* section;
        const char* key;
        const char* text;
        // The expected result of ReadInteger with the default 7. A text such as clRed, an empty
        // value and a missing key all lead to 7; only 0x0C is a number.
        int32_t integer;
    };
    for (const Case c : {Case{"Color", "Back", "clRed", 7}, Case{"Color", "Moji", "", 7},
                         Case{"Color", "Com", "default", 7}, Case{"Font", "Size", "0x0C", 12},
                         Case{"Text", "UseRT", "default", 7}}) {
        // Moji is present but empty, so its text is "" and not "default", although its integer
        // below is the default.
        EXPECT_EQ(snapshot.ReadString(c.section, c.key, "default"), c.text)
            << c.section << "/" << c.key;
        EXPECT_EQ(snapshot.ReadInteger(c.section, c.key, 7), c.integer)
            << c.section << "/" << c.key;
    }

    // Later writes are the file's, not the snapshot's.
    ASSERT_TRUE(file.WriteString("Color", "Back", "clBlue"));
    EXPECT_EQ(snapshot.ReadString("Color", "Back", ""), "clRed");
    EXPECT_EQ(file.ReadString("Color", "Back", ""), "clBlue");
}

TEST_F(ProfileFileTest, EmptyValueIsNotTheDefault) {
    WriteBytes(file.Path(), "[System]\r\nIPURL=\r\n[Font]\r\nSize=\r\n");
    EXPECT_EQ(file.ReadString("System", "IPURL", "http://default/"), "");
    // The integer rule differs from the string rule: an empty text is no number, so the default
    // applies.
    EXPECT_EQ(file.ReadInteger("Font", "Size", 10), 10);
}

TEST_F(ProfileFileTest, ReadIntegerUsesTheSettingsRule) {
    // One row for each outcome: hex 0x0C is 12, UseRT=2 comes back as 2 and is not reduced to 0 or
    // 1, and abc gives the default.
    WriteBytes(file.Path(), "[Font]\r\nSize=0x0C\r\n[Text]\r\nUseRT=2\r\n[Bad]\r\nSize=abc\r\n");
    EXPECT_EQ(file.ReadInteger("Font", "Size", 10), 12);
    EXPECT_EQ(file.ReadInteger("Text", "UseRT", 0), 2);
    EXPECT_EQ(file.ReadInteger("Bad", "Size", 10), 10);
}

TEST_F(ProfileFileTest, ValuesAreCutAt2047Bytes) {
    // Writing a longer value succeeds; the cut shows when it is read back, with the same limit as
    // in FindProfileValue.
    ASSERT_TRUE(file.WriteString("System", "IPURL", std::string(3000, 'u')));
    EXPECT_EQ(file.ReadString("System", "IPURL", ""), std::string(2047, 'u'));
}

TEST_F(ProfileFileTest, RewritingKeepsPermissionBits) {
    WriteBytes(file.Path(), "[Font]\r\nSize=10\r\n");
    // Differs from 0644, which a newly created file would usually get under a umask of 022, so a
    // rewrite that forgot the old bits would be noticed.
    ASSERT_EQ(::chmod(file.Path().c_str(), 0640), 0);
    ASSERT_TRUE(file.WriteInteger("Font", "Size", 11));
    // The word struct is needed, because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(::stat(file.Path().c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ProfileFileTest, SymbolicLinkStaysALink) {
    const auto real = dir / "real.ini";
    WriteBytes(real, "[Font]\r\nSize=10\r\n");
    std::filesystem::create_symlink(real, file.Path());
    ASSERT_TRUE(file.WriteInteger("Font", "Size", 11));
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // real.ini with the old size.
    EXPECT_TRUE(std::filesystem::is_symlink(file.Path()));
    EXPECT_EQ(ReadBytes(real), "[Font]\r\nSize=11\r\n");
}

TEST_F(ProfileFileTest, DirectoryOfThatNameIsNotReplaced) {
    std::filesystem::create_directory(file.Path());
    // A directory has no text to read, so the read gives the default instead of failing.
    EXPECT_EQ(file.ReadString("Font", "Size", "10"), "10");
    EXPECT_FALSE(file.WriteInteger("Font", "Size", 11));
    EXPECT_TRUE(std::filesystem::is_directory(file.Path()));
}

TEST_F(ProfileFileTest, WriteFailsWhereNoFileCanBe) {
    WriteBytes(dir / "plain", "x");
    // The parent of this path is a plain file, so the settings file can be neither opened nor
    // created.
    ProfileFile underFile(dir / "plain" / "set.ini");
    EXPECT_FALSE(underFile.WriteInteger("Font", "Size", 10));
    EXPECT_EQ(ReadBytes(dir / "plain"), "x");
}

// If a failed read counted as an empty file, the write would store only the Font section and the
// user's colours would be lost. The write must fail instead.
TEST_F(ProfileFileTest, UnreadableFileIsNeverOverwritten) {
    const std::string before = "[Color]\r\nBack=clRed\r\n";
    // In a child that keeps to permission bits even as root.
    const auto outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.tmpfsOptions = "size=64k", .keepPermissionBits = true},
        [&](const std::filesystem::path& mount) {
            WriteBytes(mount / "set.ini", before);
            // Writing stays permitted, so nothing but the failed read can stop the write.
            std::filesystem::permissions(mount / "set.ini", std::filesystem::perms::owner_write);
        },
        [&](const std::filesystem::path& mount) -> std::string {
            ProfileFile unreadable(mount / "set.ini");
            if (unreadable.WriteInteger("Font", "Size", 10)) {
                return "write reported success";
            }
            // Read permission is added back only now, after the write attempt, so that the bytes
            // can be compared.
            std::filesystem::permissions(mount / "set.ini", std::filesystem::perms::owner_read,
                                         std::filesystem::perm_options::add);
            // An empty text means success here, as the comparison after the run expects.
            return ReadBytes(mount / "set.ini") == before ? "" : "file changed";
        });
    if (!outcome.available) {
        GTEST_SKIP() << "no private tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

TEST_F(ProfileFileTest, ReadOnlyFileReportsFailureAndStaysAsItWas) {
    const std::string before = "[Font]\r\nSize=10\r\n";
    // An ordinary user is held back by permission bits, so no mount is needed for this branch.
    if (::geteuid() != 0) {
        WriteBytes(file.Path(), before);
        // The directory itself stays writable, so a replacement by renaming would get through; the
        // write has to respect the file's own bits.
        ASSERT_EQ(::chmod(file.Path().c_str(), 0444), 0);
        EXPECT_FALSE(file.WriteInteger("Font", "Size", 11));
        EXPECT_EQ(ReadBytes(file.Path()), before);
        // The failed attempt must not leave a half-written helper file behind.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"set.ini"});
        return;
    }
    // Root writes through permission bits; a read-only file system stops it.
    const auto outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.tmpfsOptions = "size=64k", .readOnly = true},
        [&](const std::filesystem::path& mount) { WriteBytes(mount / "set.ini", before); },
        [&](const std::filesystem::path& mount) -> std::string {
            ProfileFile readOnly(mount / "set.ini");
            if (readOnly.WriteInteger("Font", "Size", 11)) {
                return "write reported success";
            }
            // The default 0 differs from the stored 10, so an unreadable or lost value is noticed
            // as well as a changed one.
            if (readOnly.ReadInteger("Font", "Size", 0) != 10) {
                return "file changed";
            }
            // Creating a new file takes another path than changing an existing one, and must
            // report failure too.
            ProfileFile absent(mount / "other.ini");
            if (absent.WriteInteger("Font", "Size", 11)) {
                return "creating a file in a read-only directory reported success";
            }
            return {};
        });
    // Without such a mount, root has nothing here that would stop the write, so the test is
    // skipped.
    if (!outcome.available) {
        GTEST_SKIP() << "no private read-only tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

} // namespace
} // namespace sonorite
