/*
 * Checks where the configuration file is looked for, given the executable's folder and whether the
 * program is installed. When it is not installed, the executable's folder is used if it can be
 * written or already holds the file, and otherwise the user's configuration folder. An installed
 * program uses the user's folder in either case and reports a file it passed over. Environment
 * variables are set for a limited scope and put back afterwards.
 */
#include "sensor/ConfigLocation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/TempFolder.h"

namespace sorvain {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteText;

// Sets or clears an environment variable for the test's duration.
class EnvVar {
  public:
    // A null value clears the variable, which differs from setting it to an empty text. Only the
    // name's pointer is kept, so the name must outlive this object.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied, because the text getenv points to may change with the next setenv. An empty
            // old_ means that the variable was not set.
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at a moment nobody expects.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ConfigLocation, WritableExecutableFolderHoldsTheFile) {
    TempFolder exe;
    EXPECT_EQ(ConfigFilePath(exe.path(), false).file, exe.path() / "Config.json");
}

TEST(ConfigLocation, UnwritableExecutableFolderFallsBackToTheUserFolder) {
    TempFolder exe, home, xdg;
    // A folder that does not exist cannot be written, whoever runs the test.
    const fs::path installed = exe.path() / "missing";
    // These strings stay alive because the table and EnvVar are given bare pointers into them.
    const std::string xdgText = xdg.path().string();
    const std::string homeText = home.path().string();
    const struct {
        const char* xdg;
        fs::path expected;
    } cases[] = {
        {xdgText.c_str(), xdg.path() / "Sorvain" / "Config.json"},
        {nullptr, home.path() / ".config" / "Sorvain" / "Config.json"},
        {"", home.path() / ".config" / "Sorvain" / "Config.json"},
        {"relative/config", home.path() / ".config" / "Sorvain" / "Config.json"},
    };
    EnvVar homeVar("HOME", homeText.c_str());
    for (const auto& c : cases) {
        EnvVar xdgVar("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(ConfigFilePath(installed, false).file, c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(ConfigLocation, ExistingFileBesideAReadOnlyExecutableIsUsed) {
    TempFolder exe, xdg;
    WriteText(exe.path() / "Config.json", "{}");
    fs::permissions(exe.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write whatever the mode says, so the case cannot be set up for it.
    if (::access(exe.path().c_str(), W_OK) == 0) {
        fs::permissions(exe.path(), fs::perms::owner_all);
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    EnvVar xdgVar("XDG_CONFIG_HOME", xdg.path().c_str());
    const fs::path found = ConfigFilePath(exe.path(), false).file;
    // Restored before the check, since files in a folder without write permission cannot be
    // deleted when the test cleans up.
    fs::permissions(exe.path(), fs::perms::owner_all);
    EXPECT_EQ(found, exe.path() / "Config.json");
}

TEST(ConfigLocation, AnInstalledProgramKeepsTheUsersOwnFileAndNamesOneBesideIt) {
    TempFolder exe, xdg;
    EnvVar xdgVar("XDG_CONFIG_HOME", xdg.path().c_str());
    const fs::path user = xdg.path() / "Sorvain" / "Config.json";
    // A writable folder, as the binary folder is for root.
    ConfigPlace place = ConfigFilePath(exe.path(), true);
    EXPECT_EQ(place.file, user);
    // There is no file beside the program yet, so there is nothing to report.
    EXPECT_EQ(place.ignored, fs::path());
    WriteText(exe.path() / "Config.json", "{}");
    place = ConfigFilePath(exe.path(), true);
    EXPECT_EQ(place.file, user);
    EXPECT_EQ(place.ignored, exe.path() / "Config.json");
    // The same folder and file with the flag off: the file beside the executable is now the one
    // used.
    EXPECT_EQ(ConfigFilePath(exe.path(), false).file, exe.path() / "Config.json");
}

}  // namespace
}  // namespace sorvain
