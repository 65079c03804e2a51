// The fixture of the settings tests: a bot driven directly, in a scratch
// directory of its own, and the texts and file name they check.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "bot_harness.h"
#include "scratch_dir.h"

namespace settings_test {

using test::Lines;
using test::ScratchDir;
using test::withLineEnds;

namespace fs = std::filesystem;

inline const char* const FileName = "Idlewarden.ini";
inline const char* const SaveComplete = "Idlewarden: Save Complete";
inline const char* const SaveFailed = "Idlewarden: Save Failed";

inline std::string fixture(const char* name) {
    return ScratchDir::read(fs::path(__FILE__).parent_path() / "fixtures" / name);
}

struct SettingsTest : ::testing::Test, test::BotHarness {
    ScratchDir dir;
    PlayerRecord* sysop = players.make(40, 4, "Sysop");

    void load(const std::string& fileText) {
        ScratchDir::write(FileName, fileText);
        bot.loadSettings();
    }
    Lines save() { return command(sysop, "afksavesetts", ""); }
    // Another bot of the process, new, after it has loaded the file.
    static std::unique_ptr<idlewarden::BotInstance> freshLoad() {
        auto other = std::make_unique<idlewarden::BotInstance>(99);
        other->loadSettings();
        return other;
    }
    // The names in the scratch directory.
    static std::set<std::string> entries() {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(".")) found.insert(entry.path().filename().string());
        return found;
    }
    void addNames(std::initializer_list<const char*> list) {
        for (const char* n : list) bot.exemptList.append(idlewarden::ExemptName::make(n));
    }
};

}  // namespace settings_test
