/*
 * Makes the folder of a run and what goes into it. Make creates a new folder under Runs and
 * returns the RunFolder tied to it; StepStem then gives names that sort in step order, Write
 * stores a text in the folder, and Describe takes the name, hash and size of a file for the
 * manifest. ManifestJson touches no file: it only turns a RunManifest into JSON text.
 */
#include "output/RunFolder.h"

#include <json/json.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "output/Sha256.h"
#include "sensor/AtomicFile.h"

namespace sorvain {
namespace {

// Letters, digits, '-' and '_' of the name; anything else becomes '_', so that a name never
// reaches outside the folder or makes a name the file system refuses.
std::string FolderSafe(const std::string& name) {
    // Works on bytes, the first 60 of them: "Run 3/a" becomes "Run_3_a". The cast to unsigned char
    // is needed because isalnum is undefined for negative values.
    std::string safe;
    for (const char c : name.substr(0, 60))
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return safe.empty() ? "run" : safe;
}

// Starting from arrayValue makes an empty list come out as [] and not as null.
Json::Value Texts(const std::vector<std::string>& texts) {
    Json::Value list(Json::arrayValue);
    for (const std::string& t : texts)
        list.append(t);
    return list;
}

// Keeps a time or file that is not set apart from a text: "ended" is null as long as m.ended is
// empty.
Json::Value TextOrNull(const std::string& text) {
    return text.empty() ? Json::Value(Json::nullValue) : Json::Value(text);
}

}  // namespace

std::string ManifestJson(const RunManifest& m) {
    Json::Value root(Json::objectValue);
    root["format"] = "sorvain run";
    root["version"] = 1;
    root["name"] = m.name;
    root["protocol_file"] = TextOrNull(m.protocolFile);
    root["protocol_sha256"] = m.protocolSha256;
    root["provenance"] = Texts(m.provenance);
    root["started"] = m.started;
    root["ended"] = TextOrNull(m.ended);
    root["state"] = m.state;
    Json::Value steps(Json::arrayValue);
    for (size_t i = 0; i < m.steps.size(); ++i) {
        const ManifestStep& s = m.steps[i];
        Json::Value step(Json::objectValue);
        // Counts from 1, as the number in StepStem does, so step 1 here goes with the stem "01_".
        step["index"] = static_cast<Json::UInt64>(i + 1);
        step["kind"] = s.kind;
        step["state"] = s.state;
        step["started"] = TextOrNull(s.started);
        step["ended"] = TextOrNull(s.ended);
        step["outcome"] = s.outcome;
        step["messages"] = Texts(s.messages);
        step["notes"] = Texts(s.notes);
        step["chosen"] = Texts(s.chosen);
        Json::Value files(Json::arrayValue);
        for (const ManifestFile& f : s.files) {
            Json::Value file(Json::objectValue);
            file["name"] = f.name;
            file["sha256"] = f.sha256;
            file["bytes"] = static_cast<Json::UInt64>(f.bytes);
            files.append(file);
        }
        step["files"] = files;
        steps.append(step);
    }
    root["steps"] = steps;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    return Json::writeString(writer, root) + "\n";
}

std::optional<RunFolder> RunFolder::Make(const std::filesystem::path& base, const std::string& name,
                                         std::chrono::system_clock::time_point start,
                                         std::string& error) {
    const std::time_t t = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    // Fills a tm of this call's own, where localtime would share one between threads.
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &local);
    const std::filesystem::path runs = base / "Runs";
    std::error_code ec;
    std::filesystem::create_directories(runs, ec);
    const std::string stem = std::string(stamp) + "_" + FolderSafe(name);
    // Tries stem, stem_2 and so on up to stem_999. create_directory gives false without an error
    // when the folder exists, so the next name is tried; a real error sets ec and ends the loop,
    // which never starts if Runs itself could not be made.
    for (int n = 1; n < 1000 && !ec; ++n) {
        const std::filesystem::path path = runs / (n == 1 ? stem : stem + "_" + std::to_string(n));
        // Made here and now, so two runs never share a folder.
        if (std::filesystem::create_directory(path, ec))
            return RunFolder(path);
    }
    error = "Can't make a run folder in \"" + runs.string() +
            "\": " + (ec ? ec.message() : "every name is taken") + ".";
    return std::nullopt;
}

// index counts from 0. Of 12 steps, index 2 gives "03_" and the kind; of 120 steps it gives
// "003_", so the names still sort in step order.
std::string RunFolder::StepStem(size_t index, size_t steps, const std::string& kind) const {
    const int digits = steps >= 100 ? static_cast<int>(std::to_string(steps).size()) : 2;
    char number[16];
    std::snprintf(number, sizeof number, "%0*zu", digits, index + 1);
    return std::string(number) + "_" + kind;
}

std::error_code RunFolder::Write(const std::string& name, const std::string& text) const {
    return WriteFileAtomically(m_path / name, text);
}

ManifestFile RunFolder::Describe(const std::filesystem::path& path) const {
    ManifestFile file;
    // Relative to the run folder and with forward slashes, so the name stays true when the folder
    // is moved.
    file.name = path.lexically_relative(m_path).generic_string();
    file.sha256 = Sha256OfFile(path);
    std::error_code ec;
    file.bytes = std::filesystem::file_size(path, ec);
    return file;
}

}  // namespace sorvain
