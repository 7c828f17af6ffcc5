#include "sensor/ConfigFile.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "sensor/ConfigJson.h"

namespace sorvain {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

Settings NonDefault() {
    Settings v;
    v.g_fIntTime[2] = 0.1f;
    v.g_bLowGain = 0;
    v.g_nFrameSize = 1;
    v.g_nChipsInstalled = 3;
    v.m_options.text.m_bAddComma = 1;
    return v;
}

TEST(ConfigFile, SavedFileLoadsBackAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const fs::path path = folder.path() / "Config.json";
    WriteText(path, std::string(4000, 'x'));  // longer than the new text: nothing may remain

    const ConfigSaveOutcome saved = SaveConfigFile(path, NonDefault());
    ASSERT_TRUE(saved.saved) << saved.error;
    EXPECT_EQ(ReadText(path), ConfigToJsonText(NonDefault()));

    const ConfigLoadOutcome loaded = LoadConfigFile(path, Settings{});
    EXPECT_EQ(loaded.status, ConfigLoadStatus::Loaded);
    EXPECT_EQ(loaded.values, NonDefault());

    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(ConfigFile, SaveCreatesAMissingFolder) {
    TempFolder folder;
    const fs::path path = folder.path() / "config" / "Sorvain" / "Config.json";
    ASSERT_TRUE(SaveConfigFile(path, Settings{}).saved);
    EXPECT_EQ(ReadText(path), ConfigToJsonText(Settings{}));
}

TEST(ConfigFile, SaveFailureIsReportedWithThePath) {
    TempFolder folder;
    // Tests may run as root, which ignores permissions: a parent that is a file fails anyway.
    const fs::path file = folder.path() / "plain";
    WriteText(file, "keep");
    const fs::path path = file / "Config.json";

    const ConfigSaveOutcome saved = SaveConfigFile(path, Settings{});
    EXPECT_FALSE(saved.saved);
    EXPECT_NE(saved.error.find(path.string()), std::string::npos) << saved.error;
    EXPECT_EQ(ReadText(file), "keep");
}

TEST(ConfigFile, FailedRenameRemovesTheTemporaryFile) {
    TempFolder folder;
    const fs::path path = folder.path() / "Config.json";
    fs::create_directory(path);  // a file cannot replace a folder

    const ConfigSaveOutcome saved = SaveConfigFile(path, Settings{});
    EXPECT_FALSE(saved.saved);
    EXPECT_NE(saved.error.find(path.string()), std::string::npos) << saved.error;
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(ConfigFile, LoadOutcomes) {
    TempFolder folder;
    const Settings current = NonDefault();
    const struct {
        const char* name;
        const char* content;  // null: nothing written
        bool folder;          // a folder in place of the file
        ConfigLoadStatus status;
    } cases[] = {
        {"absent.json", nullptr, false, ConfigLoadStatus::Missing},
        {"garbage.json", "{\"FrameSize\":0", false, ConfigLoadStatus::Invalid},
        {"array.json", "[{\"FrameSize\":0}]", false, ConfigLoadStatus::Invalid},
        {"empty.json", "", false, ConfigLoadStatus::Invalid},
        {"folder.json", nullptr, true, ConfigLoadStatus::Invalid},
    };
    for (const auto& c : cases) {
        const fs::path path = folder.path() / c.name;
        if (c.content != nullptr) {
            WriteText(path, c.content);
        }
        if (c.folder) {
            fs::create_directory(path);
        }
        const ConfigLoadOutcome loaded = LoadConfigFile(path, current);
        EXPECT_EQ(loaded.status, c.status) << c.name;
        EXPECT_EQ(loaded.values, current) << c.name;
    }
}

TEST(ConfigFile, LoadMergesAHandWrittenFile) {
    TempFolder folder;
    const fs::path path = folder.path() / "Config.json";
    WriteText(path, "{ \"GainMode\": 2, \"NumChipsInstalled\": 9, \"ShowRowNum\": false }\r\n");

    const ConfigLoadOutcome loaded = LoadConfigFile(path, NonDefault());
    ASSERT_EQ(loaded.status, ConfigLoadStatus::Loaded);
    Settings expected = NonDefault();
    expected.g_bLowGain = 1;
    expected.g_nChipsInstalled = 4;
    expected.m_options.text.m_bShowRowNum = 0;
    EXPECT_EQ(loaded.values, expected);
}

}  // namespace
}  // namespace sorvain
