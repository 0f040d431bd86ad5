#pragma once

#include "dice/RecordedDiceFaces.h"

#include <string>
#include <vector>

// One case of the recorded dice results: a line, the faces it rolls and the text it must give.
struct DiceConformanceCase {
    int index = 0; // 1-based, in its file
    std::string input;
    std::string output;
    std::vector<sonorite::RecordedDiceFaces::Face> rands;
    bool secret = false;
    bool success = false;
    bool failure = false;
    bool critical = false;
    bool fumble = false;
    // The game system the case rolls under, as its identifier ("Cthulhu7th"); empty: the
    // common commands.
    std::string gameSystem;
};

// Reads the TOML subset those files use: [[test]] tables of strings (basic and """multi-line"""),
// booleans, integers and arrays of inline tables. Throws std::runtime_error, with the line, on
// anything else.
std::vector<DiceConformanceCase> ReadDiceConformanceToml(const std::string& text);
