// Every recorded case of the shared dice data, run through the engine with the recorded faces.
#include "dice/DiceCommand.h"
#include "dice/RecordedDiceFaces.h"
#include "tests/dice/DiceConformanceToml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Cases left out knowingly, as {file, index in file}, each with its reason. Empty: all pass.
const std::set<std::pair<std::string, int>> KnownOmissions = {};

fs::path ConformanceFolder() {
    return fs::path(SONORITE_DICE_CONFORMANCE_DIR);
}

std::vector<fs::path> ConformanceFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(ConformanceFolder())) {
        if (entry.path().extension() == ".toml") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DiceConformance, SharedFolderIsThere) {
    ASSERT_TRUE(fs::is_directory(ConformanceFolder()))
        << "the dice conformance data is missing: " << ConformanceFolder()
        << " (it lies in shared/ beside the clone)";
    EXPECT_GE(ConformanceFiles().size(), 1u);
}

TEST(DiceConformance, EveryRecordedCaseGivesTheRecordedText) {
    ASSERT_TRUE(fs::is_directory(ConformanceFolder())) << ConformanceFolder();
    int run = 0;
    for (const fs::path& file : ConformanceFiles()) {
        std::vector<DiceConformanceCase> cases;
        try {
            cases = ReadDiceConformanceToml(ReadWhole(file));
        } catch (const std::exception& e) {
            ADD_FAILURE() << file.filename() << ": " << e.what();
            continue;
        }
        EXPECT_FALSE(cases.empty()) << file;
        for (const DiceConformanceCase& c : cases) {
            if (KnownOmissions.count({file.filename().string(), c.index})) {
                continue;
            }
            ++run;
            SCOPED_TRACE(file.filename().string() + " case " + std::to_string(c.index) + ": " +
                         c.input);
            const auto system = c.gameSystem.empty() ? std::optional(sonorite::GameSystem::DiceBot)
                                                     : sonorite::GameSystemFromId(c.gameSystem);
            ASSERT_TRUE(system) << "unknown game system " << c.gameSystem;
            sonorite::RecordedDiceFaces faces(c.rands);
            const sonorite::DiceOutcome outcome =
                sonorite::RollDiceCommand(c.input, faces, *system);
            EXPECT_EQ(faces.Error(), "");
            EXPECT_EQ(outcome.refusal, "");
            EXPECT_EQ(outcome.isCommand, !c.output.empty());
            EXPECT_EQ(outcome.text, c.output);
            if (!c.output.empty()) {
                EXPECT_EQ(faces.Unused(), 0u) << "faces recorded but not rolled";
            }
            if (outcome.isCommand) {
                EXPECT_EQ(outcome.secret, c.secret);
                EXPECT_EQ(outcome.success, c.success);
                EXPECT_EQ(outcome.failure, c.failure);
                EXPECT_EQ(outcome.critical, c.critical);
                EXPECT_EQ(outcome.fumble, c.fumble);
            }
        }
    }
    EXPECT_GT(run, 0);
    std::cout << "[ conformance ] " << run << " recorded cases run\n";
}

} // namespace
