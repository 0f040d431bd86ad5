/*
 * Checks where settings and saved logs go. DecideFileLocations is tested as a plain decision on
 * given facts, with invented paths, while SystemFileLocations is run against a temporary home
 * folder and changed environment variables, so that the facts come from the system. Between them,
 * the message shown after saving a log and the creation of folders are checked on their own.
 */
#include "settings/FileLocations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using sonorite::DecideFileLocations;
using sonorite::FileLocationFacts;
using sonorite::FileLocations;

struct LocationCase {
    // Shown through SCOPED_TRACE when a check in the loop fails, to tell which row it was.
    const char* what;
    FileLocationFacts facts;
    bool besideProgram;
    QString settingsFolder;
    QString savedLogFolder;
};

// Builds the facts of one row; the home folder is the same for each, so only the arguments make
// the difference. Passing writability as a flag lets a row describe root without the test running
// as root.
FileLocationFacts Facts(const char* program, bool writable, const char* xdgConfigHome,
                        const char* documents) {
    return {QString::fromUtf8(program), writable, QString::fromUtf8(xdgConfigHome),
            QStringLiteral("/home/ann"), QString::fromUtf8(documents)};
}

TEST(FileLocationsTest, DecidesFoldersFromTheFacts) {
    const QString docs = QStringLiteral("/home/ann/Documents/ソノリテ/");
    const QString config = QStringLiteral("/home/ann/.config/sonorite/");
    // A writable program folder keeps both folders beside the program, unless it is a system
    // folder such as /usr/bin. Otherwise settings go to XDG_CONFIG_HOME if that is absolute, or to
    // .config under the home folder, and logs go to the documents folder. Expected folders end in
    // exactly one separator, whether or not the input had one. System folders are compared as
    // whole names, so /usr/binaries does not count as /usr/bin.
    const LocationCase cases[] = {
        {"portable folder", Facts("/home/ann/sonorite", true, "", "/home/ann/Documents"), true,
         QStringLiteral("/home/ann/sonorite/"), QStringLiteral("/home/ann/sonorite/")},
        {"portable folder given with separator",
         Facts("/home/ann/sonorite/", true, "", "/home/ann/Documents"), true,
         QStringLiteral("/home/ann/sonorite/"), QStringLiteral("/home/ann/sonorite/")},
        {"installed, no XDG_CONFIG_HOME", Facts("/usr/bin", false, "", "/home/ann/Documents"),
         false, config, docs},
        {"installed, XDG_CONFIG_HOME set",
         Facts("/usr/bin", false, "/srv/cfg", "/home/ann/Documents"), false,
         QStringLiteral("/srv/cfg/sonorite/"), docs},
        {"XDG_CONFIG_HOME with separator",
         Facts("/usr/bin", false, "/srv/cfg/", "/home/ann/Documents"), false,
         QStringLiteral("/srv/cfg/sonorite/"), docs},
        {"relative XDG_CONFIG_HOME is ignored",
         Facts("/usr/bin", false, "cfg", "/home/ann/Documents"), false, config, docs},
        {"read-only portable folder", Facts("/media/cd/sonorite", false, "", "/home/ann/文書"),
         false, config, QStringLiteral("/home/ann/文書/ソノリテ/")},
        {"root may write /usr/bin, still not beside the program",
         Facts("/usr/bin", true, "", "/home/ann/Documents"), false, config, docs},
        {"system folder spelled with separator",
         Facts("/usr/bin/", true, "", "/home/ann/Documents"), false, config, docs},
        {"/usr/local/bin", Facts("/usr/local/bin", true, "", "/home/ann/Documents"), false, config,
         docs},
        {"a folder below /usr/bin's name is no system folder",
         Facts("/usr/binaries", true, "", "/home/ann/Documents"), true,
         QStringLiteral("/usr/binaries/"), QStringLiteral("/usr/binaries/")},
        {"no documents folder: logs beside the settings", Facts("/usr/bin", false, "", ""), false,
         config, config},
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FileLocations locations = DecideFileLocations(c.facts);
        EXPECT_EQ(locations.besideProgram, c.besideProgram);
        EXPECT_EQ(locations.settingsFolder, c.settingsFolder);
        EXPECT_EQ(locations.savedLogFolder, c.savedLogFolder);
    }
}

// Beside the program the message stands alone; elsewhere the full path follows on a second line,
// since the user could not easily guess the folder.
TEST(FileLocationsTest, SaveBoxNamesTheFileOnlyOutsideTheProgramFolder) {
    FileLocations beside;
    beside.besideProgram = true;
    EXPECT_EQ(sonorite::SavedLogConfirmation(beside, QStringLiteral("/p/03141530.TXT")),
              QStringLiteral("ログを保存しました"));
    FileLocations installed;
    installed.besideProgram = false;
    EXPECT_EQ(sonorite::SavedLogConfirmation(
                  installed, QStringLiteral("/home/ann/Documents/ソノリテ/03141530.RTF")),
              QStringLiteral("ログを保存しました\n/home/ann/Documents/ソノリテ/03141530.RTF"));
}

TEST(FileLocationsTest, MakeFolderCreatesParentsAndReportsWhatIsInTheWay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither "a" nor the folder below it exists yet, so both must be made in one call.
    const QString nested = dir.path() + QStringLiteral("/a/ソノリテ/");
    EXPECT_TRUE(sonorite::MakeFolder(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(sonorite::MakeFolder(nested)) << "an existing folder is fine";

    // A plain file, closed at once, that takes the name a folder would need.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The name exists but is no folder, so existence alone must not count as success.
    EXPECT_FALSE(sonorite::MakeFolder(dir.path() + QStringLiteral("/file")));
    // Here the obstacle is a parent: nothing can be created below a plain file.
    EXPECT_FALSE(sonorite::MakeFolder(dir.path() + QStringLiteral("/file/below")));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value) : name_(name) {
        // Asked before the value is overwritten, because qgetenv alone gives an empty array both
        // for an unset variable and for an empty one.
        if (qEnvironmentVariableIsSet(name)) {
            old_ = qgetenv(name);
        }
        qputenv(name, value.toUtf8());
    }
    ~ScopedVariable() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            // A variable that was not set is removed again; leaving it empty would be a different
            // state for code that asks whether it is set.
            qunsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as the string literals used
    // here do.
    const char* name_;
    // Empty when the variable was not set before; a variable set to an empty text is held as an
    // empty array.
    std::optional<QByteArray> old_;
};

// The system's answers come from the environment: HOME, XDG_CONFIG_HOME and user-dirs.dirs.
class SystemFileLocationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("cfg")));
        // The file is closed when SetUp returns, which flushes the line before a test body asks
        // for the documents folder.
        QFile userDirs(home.path() + QStringLiteral("/cfg/user-dirs.dirs"));
        ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
        // $HOME stands in the file unexpanded and resolves to the temporary folder through
        // homeVariable.
        userDirs.write("XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n");
    }

    // Must be declared before the two variables, whose initial values use its path. Destruction
    // runs the other way: the environment is restored first, then the folder is removed.
    QTemporaryDir home;
    ScopedVariable homeVariable{"HOME", home.path()};
    ScopedVariable configVariable{"XDG_CONFIG_HOME", home.path() + QStringLiteral("/cfg")};
};

TEST_F(SystemFileLocationsTest, InstalledCopyUsesAndCreatesTheConfigFolder) {
    const FileLocations locations = sonorite::SystemFileLocations(QStringLiteral("/usr/bin"));
    EXPECT_FALSE(locations.besideProgram);
    EXPECT_EQ(locations.settingsFolder, home.path() + QStringLiteral("/cfg/sonorite/"));
    // Asking for the locations already creates the settings folder, here cfg/sonorite.
    EXPECT_TRUE(QFileInfo(locations.settingsFolder).isDir());
    EXPECT_EQ(locations.savedLogFolder, home.path() + QStringLiteral("/文書/ソノリテ/"));
    EXPECT_FALSE(QFileInfo::exists(locations.savedLogFolder)) << "made only when a log is saved";
}

TEST_F(SystemFileLocationsTest, WritableFolderKeepsEverythingBesideTheProgram) {
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const FileLocations locations = sonorite::SystemFileLocations(program.path());
    EXPECT_TRUE(locations.besideProgram);
    EXPECT_EQ(locations.settingsFolder, program.path() + QLatin1Char('/'));
    EXPECT_EQ(locations.savedLogFolder, program.path() + QLatin1Char('/'));
    // With everything beside the program, no folder may be left behind in the user's
    // configuration.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/cfg/sonorite")));
}

// The folder does not exist, so the choice must fall on the user's folders instead of a place that
// cannot be written.
TEST_F(SystemFileLocationsTest, MissingProgramFolderCountsAsNotWritable) {
    const FileLocations locations =
        sonorite::SystemFileLocations(home.path() + QStringLiteral("/gone"));
    EXPECT_FALSE(locations.besideProgram);
}

} // namespace
