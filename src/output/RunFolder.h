#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace sorvain {

inline constexpr const char* kManifestName = "manifest.json";
inline constexpr const char* kRunProtocolName = "protocol.json";
inline constexpr const char* kRunOutputName = "output.txt";

// A file a step put in place, as the manifest names it.
struct ManifestFile {
    std::string name;  // relative to the run folder
    std::string sha256;
    uintmax_t bytes = 0;
};

// One step of the run as the manifest tells it.
struct ManifestStep {
    std::string kind;
    std::string state = "not run";  // "running", "done", "failed", "stopped", "not run"
    std::string started;            // ISO 8601; empty before it ran
    std::string ended;
    std::string outcome;                // why it failed or stopped; empty when done
    std::vector<std::string> messages;  // the message boxes it showed
    std::vector<std::string> notes;     // what it did not as planned, such as a frame overrun
    std::vector<ManifestFile> files;
    std::vector<std::string> chosen;  // what it chose, such as "chip 1: 3.52 ms"
};

// What a run folder says of its run. A run whose state is "running" with no end was ended
// from outside (killed, or the instrument lost with the program).
struct RunManifest {
    std::string name;
    std::string protocolFile;  // where it was read from; empty: given as text
    std::string protocolSha256;
    std::vector<std::string> provenance;  // the data files' "key: value" lines
    std::string started;
    std::string ended;
    std::string state = "running";  // "running", "completed", "failed", "stopped"
    std::vector<ManifestStep> steps;
};

// The manifest's JSON text.
std::string ManifestJson(const RunManifest& manifest);

// Runs/<time>_<name>/ below a base folder, made anew for one run.
class RunFolder {
  public:
    // Makes the folder, a suffix added when one of the name exists; empty with error set when
    // it cannot be made.
    static std::optional<RunFolder> Make(const std::filesystem::path& base, const std::string& name,
                                         std::chrono::system_clock::time_point start,
                                         std::string& error);

    const std::filesystem::path& Path() const { return m_path; }
    // "03_series": step index (from 0) and kind, numbered with as many digits as the run needs.
    std::string StepStem(size_t index, size_t steps, const std::string& kind) const;
    // Replaces a file of the folder atomically.
    std::error_code Write(const std::string& name, const std::string& text) const;
    // The file as the manifest names it, with its SHA-256.
    ManifestFile Describe(const std::filesystem::path& path) const;

  private:
    explicit RunFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

}  // namespace sorvain
