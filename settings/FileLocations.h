#pragma once

#include <QString>

// Where the program keeps its files. A copy in a folder of its own (the portable folder, the
// build tree) keeps everything beside itself. An installed copy cannot write there, so it keeps
// set.ini, name.txt and the journal in the user's configuration folder and saves logs in the
// user's documents folder.

namespace sonorite {

// What the choice depends on. SystemFileLocationFacts asks the running system for them.
struct FileLocationFacts {
    QString programFolder;
    bool programFolderWritable = false;
    QString xdgConfigHome; // the variable as set; empty or relative counts as unset
    QString homeFolder;
    QString documentsFolder; // empty when the system names none
};

// Every folder ends with '/'.
struct FileLocations {
    bool besideProgram = true;
    QString settingsFolder; // set.ini, name.txt, the journal
    QString savedLogFolder;
};

FileLocations DecideFileLocations(const FileLocationFacts& facts);

FileLocationFacts SystemFileLocationFacts(const QString& programFolder);

// Decides for the running system and creates the settings folder when it is not the program's
// own. A folder that cannot be created shows up later as the error of the file that needs it.
FileLocations SystemFileLocations(const QString& programFolder);

// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolder(const QString& folder);

// The box after a log save. A log outside the program's folder is hard to find, so the box
// then names it.
QString SavedLogConfirmation(const FileLocations& locations, const QString& savedPath);

} // namespace sonorite
