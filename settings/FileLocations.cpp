#include "settings/FileLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <unistd.h>

namespace sonorite {

namespace {

const QString kFolderName = QStringLiteral("sonorite");
const QString kSavedLogFolderName = QStringLiteral("ソノリテ");

QString WithSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

// Folders the package manager owns: even a user who may write there (root) must not leave
// set.ini and logs among the system's programs.
bool IsSystemProgramFolder(const QString& folder) {
    static const std::array<QString, 5> kSystemFolders = {
        QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/games"), QStringLiteral("/usr/local/games")};
    const QString cleaned = QDir::cleanPath(folder);
    for (const QString& system : kSystemFolders) {
        if (cleaned == system) {
            return true;
        }
    }
    return false;
}

// The XDG rule: a relative path in the variable is invalid and ignored.
QString ConfigHome(const FileLocationFacts& facts) {
    if (!facts.xdgConfigHome.isEmpty() && QDir::isAbsolutePath(facts.xdgConfigHome)) {
        return facts.xdgConfigHome;
    }
    return WithSeparator(facts.homeFolder) + QStringLiteral(".config");
}

} // namespace

FileLocations DecideFileLocations(const FileLocationFacts& facts) {
    FileLocations locations;
    if (facts.programFolderWritable && !IsSystemProgramFolder(facts.programFolder)) {
        locations.besideProgram = true;
        locations.settingsFolder = WithSeparator(facts.programFolder);
        locations.savedLogFolder = locations.settingsFolder;
        return locations;
    }
    locations.besideProgram = false;
    locations.settingsFolder = WithSeparator(WithSeparator(ConfigHome(facts)) + kFolderName);
    locations.savedLogFolder =
        facts.documentsFolder.isEmpty()
            ? locations.settingsFolder
            : WithSeparator(WithSeparator(facts.documentsFolder) + kSavedLogFolderName);
    return locations;
}

FileLocationFacts SystemFileLocationFacts(const QString& programFolder) {
    FileLocationFacts facts;
    facts.programFolder = programFolder;
    // access() also answers "no" on a read-only mount, which the permission bits do not show.
    facts.programFolderWritable = ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0;
    facts.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    facts.homeFolder = QDir::homePath();
    facts.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return facts;
}

FileLocations SystemFileLocations(const QString& programFolder) {
    FileLocations locations = DecideFileLocations(SystemFileLocationFacts(programFolder));
    if (!locations.besideProgram) {
        MakeFolder(locations.settingsFolder);
    }
    return locations;
}

bool MakeFolder(const QString& folder) {
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

QString SavedLogConfirmation(const FileLocations& locations, const QString& savedPath) {
    const QString saved = QStringLiteral("ログを保存しました");
    if (locations.besideProgram) {
        return saved;
    }
    return saved + QLatin1Char('\n') + savedPath;
}

} // namespace sonorite
