#pragma once

#include "chat/PeerTable.h"
#include "gui/LogMutex.h"

#include <QString>

// The program-wide values that live outside the window's controls.
struct AppState {
    PeerTable Peers; // empty at every start, never saved
    QString AppDir;  // the program's directory, with the trailing separator
    // Where set.ini, name.txt and the journal live, and where logs are saved: AppDir for a copy
    // whose folder is writable, the user's folders for an installed one. Trailing separators.
    QString SettingsFolder;
    QString SavedLogFolder;
    bool FilesBesideProgram = true;
    QString SettingsPath; // SettingsFolder + "set.ini"; empty until the settings step of start-up
    QString IpCheckUrl;   // from the settings; empty until read
    bool UseRichTextLog = false;
    bool UseHtmlLog = false;    // chosen over UseRichTextLog, which older copies read
    bool SpeakerColors = false; // every speaker's name in a colour of its own
    bool DiceCommands = true;   // dice commands typed in the chat line are rolled
    LogMutex Log;               // the hold of the log commands; see LogMutex.h
};
