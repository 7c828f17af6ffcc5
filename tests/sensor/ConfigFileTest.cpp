/*
 * Saves and loads settings through real files in a temporary folder. A save writes a temporary
 * file beside the target and renames it into place, so the tests look at the folder's contents as
 * well as at the text. A load takes the current settings and returns a status, the resulting
 * values and, when the file is refused, an error. Unless it is loaded, the values come back as
 * they were passed in. The expected text comes from the JSON conversion.
 */
#include "sensor/ConfigFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sensor/ConfigJson.h"
#include "support/TempFolder.h"

namespace sorvain {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Each value set here differs from its starting value, so a load that falls back to Settings{}
// cannot pass for one that read the file.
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

    // Merged into the starting values, so the changed ones can only have come from the file.
    const ConfigLoadOutcome loaded = LoadConfigFile(path, Settings{});
    EXPECT_EQ(loaded.status, ConfigLoadStatus::Loaded);
    EXPECT_EQ(loaded.values, NonDefault());

    // One entry is the saved file itself; a second would be a temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(ConfigFile, SaveCreatesAMissingFolder) {
    TempFolder folder;
    // Two levels are missing here, "config" and "Sorvain", and both have to be created.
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
    // The file standing where a folder is needed is not replaced or emptied.
    EXPECT_EQ(ReadText(file), "keep");
}

TEST(ConfigFile, FailedRenameRemovesTheTemporaryFile) {
    TempFolder folder;
    const fs::path path = folder.path() / "Config.json";
    // The temporary file can still be written beside the folder, so the save gets as far as the
    // rename before it fails.
    fs::create_directory(path);  // a file cannot replace a folder

    const ConfigSaveOutcome saved = SaveConfigFile(path, Settings{});
    EXPECT_FALSE(saved.saved);
    EXPECT_NE(saved.error.find(path.string()), std::string::npos) << saved.error;
    EXPECT_TRUE(fs::is_directory(path));
    // The one entry is the folder created above.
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
        {"folder.json", nullptr, true, ConfigLoadStatus::Refused},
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
        // Whatever went wrong, the caller can take over the values without looking at the status
        // first.
        EXPECT_EQ(loaded.values, current) << c.name;
        EXPECT_EQ(loaded.error.empty(), c.status != ConfigLoadStatus::Refused) << c.name;
    }
}

TEST(ConfigFile, OnlyARegularFileUpToOneMebibyteIsReadAndARefusalSaysWhy) {
    TempFolder folder;
    // Nobody opens the other end, so the load has to find out what kind of file it is without
    // waiting for a writer.
    const fs::path fifo = folder.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // would block for ever in a plain open
    const fs::path large = folder.path() / "large.json";
    // The blanks keep this valid JSON, so it is the size that gets it refused and not its content.
    WriteText(large, "{\"FrameSize\":1}" + std::string(1024 * 1024, ' '));
    const fs::path justFits = folder.path() / "fits.json";
    WriteText(justFits, "{\"FrameSize\":1}" + std::string(1024 * 1024 - 14, ' '));

    const struct {
        fs::path path;
        std::string why;
    } refused[] = {{fifo, "it is not a regular file"},
                   {"/dev/zero", "it is not a regular file"},
                   {large, "it is larger than 1 MiB"}};
    for (const auto& c : refused) {
        const ConfigLoadOutcome loaded = LoadConfigFile(c.path, NonDefault());
        EXPECT_EQ(loaded.status, ConfigLoadStatus::Refused) << c.path;
        EXPECT_EQ(loaded.values, NonDefault()) << c.path;
        EXPECT_EQ(loaded.error, "Can't read \"" + c.path.string() + "\": " + c.why + ".");
    }
    EXPECT_EQ(LoadConfigFile(justFits, NonDefault()).values.g_nFrameSize, 1);
}

TEST(ConfigFile, LeadingByteOrderMarkIsSkipped) {
    TempFolder folder;
    const fs::path path = folder.path() / "Config.json";
    // The mark is the three bytes EF BB BF, which some editors put before UTF-8 text.
    WriteText(path, "\xEF\xBB\xBF" + ConfigToJsonText(NonDefault()));
    const ConfigLoadOutcome loaded = LoadConfigFile(path, Settings{});
    EXPECT_EQ(loaded.status, ConfigLoadStatus::Loaded);
    EXPECT_EQ(loaded.values, NonDefault());
    // Only at the start: elsewhere it is no JSON.
    WriteText(path, " \xEF\xBB\xBF{}");
    EXPECT_EQ(LoadConfigFile(path, Settings{}).status, ConfigLoadStatus::Invalid);
}

TEST(ConfigFile, SaveThroughASymbolicLinkWritesTheFileItPointsTo) {
    TempFolder folder;
    const fs::path target = folder.path() / "settings" / "real.json";
    fs::create_directories(target.parent_path());
    WriteText(target, "old");
    const fs::path link = folder.path() / "Config.json";
    // The link is relative, so it counts from the folder the link is in, not from the working
    // directory.
    fs::create_symlink(fs::path("settings") / "real.json", link);

    ASSERT_TRUE(SaveConfigFile(link, NonDefault()).saved);
    // Renaming onto the link's own path would replace the link by a plain file and leave the
    // target old.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(target), ConfigToJsonText(NonDefault()));
    // The target's folder holds the target alone, so no temporary file stayed there either.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
              1);

    // A link whose file does not exist yet: the file is created where the link points.
    fs::remove(target);
    // The link now dangles. Its target cannot be looked up as an existing file, yet the path it
    // names still has to be followed.
    ASSERT_TRUE(SaveConfigFile(link, Settings{}).saved);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(target), ConfigToJsonText(Settings{}));
}

TEST(ConfigFile, SaveRemovesTemporaryFilesOfAnInterruptedSaveOnly) {
    TempFolder folder;
    const fs::path path = folder.path() / "Config.json";
    // pid 1 runs for as long as the system does; no process has a pid beyond the kernel's limit.
    const std::string live = "Config.json.tmp1-77";
    const std::vector<std::string> stale = {"Config.json.tmp123456", "Config.json.tmp999999999-5"};
    // Near misses: no number after "tmp", another file's temporary name, and another ending. None
    // may be deleted.
    const std::vector<std::string> others = {"Config.json.tmpnotes", "Other.json.tmp123",
                                             "Config.json.bak"};
    for (const auto& name : stale)
        WriteText(folder.path() / name, "{");
    for (const auto& name : others)
        WriteText(folder.path() / name, "keep");
    WriteText(folder.path() / live, "{");

    ASSERT_TRUE(SaveConfigFile(path, NonDefault()).saved);
    for (const auto& name : stale)
        EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(folder.path() / name)) << name;
    EXPECT_TRUE(fs::exists(folder.path() / live));
    EXPECT_EQ(ReadText(path), ConfigToJsonText(NonDefault()));
}

TEST(ConfigFile, LoadMergesAHandWrittenFile) {
    TempFolder folder;
    const fs::path path = folder.path() / "Config.json";
    // Shows the conversions working through a file: 2 becomes the flag 1, 9 chips are limited to
    // 4, and false becomes 0. Blanks and a CRLF at the end do no harm.
    WriteText(path, "{ \"GainMode\": 2, \"NumChipsInstalled\": 9, \"ShowRowNum\": false }\r\n");

    const ConfigLoadOutcome loaded = LoadConfigFile(path, NonDefault());
    ASSERT_EQ(loaded.status, ConfigLoadStatus::Loaded);
    // Members the file does not name keep the values passed in, here those of NonDefault.
    Settings expected = NonDefault();
    expected.g_bLowGain = 1;
    expected.g_nChipsInstalled = 4;
    expected.m_options.text.m_bShowRowNum = 0;
    EXPECT_EQ(loaded.values, expected);
}

}  // namespace
}  // namespace sorvain
