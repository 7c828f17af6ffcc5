#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output/RunFile.h"
#include "sensor/ParamPage.h"
#include "sensor/Settings.h"

namespace sorvain {

// What the dialogs open from: the session's values after its latest action. The session
// checks its own guards again when the dialog's action arrives.
struct SessionSnapshot {
    Settings settings;
    ChannelMap map;
    bool deviceAttached = false;
    bool logActive = false;
    bool seriesRunning = false;
    bool pictureExists = false;  // a capture has begun, so "Save Image" has something to save
    // The files as last created, below the working folder as named from there; empty before.
    std::string seriesFile;
    std::string logFile;
    std::array<bool, 4> chanEnabled{true, true, true, true};
    bool dataFiles = false;
    std::filesystem::path dataFilesFolder;  // where "Data files" writes
    // The files the last run with data files on put in place, named as seriesFile is.
    std::vector<std::string> dataFilesWritten;
    float sensorTemp = 0.0f;  // as last read, calibrated, in degrees Celsius
    // The run read back from its data file that is open in place of the instrument's frames.
    std::shared_ptr<const RecordedRun> openRun;
};

}  // namespace sorvain
