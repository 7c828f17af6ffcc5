/*
 * Runs captures and kinetic series on a simulated instrument and reads back the files they leave:
 * frame CSVs, TIFF stacks, region measures and fits. Files come about in two ways: automatically
 * into `DataFiles` while that choice is on, or at paths a test gives to `OpenOutputs`, `SaveImage`
 * or `SaveRegions`. Regions must be loaded before a run for its files to include them, and a
 * series is advanced by calling `KineticTick` until it stops. Refused input is checked both by its
 * message and by what stays in use.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "acquisition/RegionsFile.h"
#include "support/ControlledSim.h"
#include "support/TempFolder.h"
#include "support/TiffPages.h"

namespace sorvain {
namespace {

namespace fs = std::filesystem;

// Channel 1 is ticked from the start, so tests add just the other channels they need.
struct DataFilesSession : ::testing::Test {
    // Gives an empty set while the folder does not exist, so a test can ask before anything was
    // written. The set sorts the names, making the comparison independent of directory order.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        if (fs::exists(dir / "DataFiles"))
            for (const auto& e : fs::directory_iterator(dir / "DataFiles"))
                names.insert(e.path().filename().string());
        return names;
    }
    // Counts rows of values by leaving out `#` lines and the column header, which starts with
    // "frame,".
    static int DataLines(const fs::path& csv) {
        std::ifstream in(csv);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.starts_with("#") || line.starts_with("frame,") ? 0 : 1;
        return n;
    }

    // The order matters: `dir` is taken from `temp`, and the simulator from `dir`. The references
    // below stay valid as long as `sim` does.
    test::TempFolder temp;
    fs::path dir = temp.path();
    test::ControlledSim sim{SimConfig{}, dir};
    std::unique_ptr<Session>& session = sim.session;
    test::RecordingUiSink& ui = sim.ui;
};

TEST_F(DataFilesSession, EveryCaptureAndSeriesGetsItsOwnFilesWhileTheChoiceIsOn) {
    ASSERT_TRUE(session->SetChannel(2, true));
    session->Capture();
    // The choice is still off, so the capture leaves no file.
    EXPECT_TRUE(Files().empty());

    session->SetDataFiles(true);
    EXPECT_TRUE(session->Snapshot().dataFiles);
    EXPECT_EQ(session->Snapshot().dataFilesFolder, dir / "DataFiles");
    session->Capture();
    session->Capture();  // the same second: a name of its own
    session->OnKineticPropertiesOk(1, 3);
    session->StartKinetic();
    // The test advances the series itself, with no timer or waiting.
    while (session->SeriesRunning())
        session->KineticTick();
    session->SetDataFiles(false);
    session->Capture();

    // The stamp is the same for all runs, so the second and third get _2 and _3. The series also
    // has a summary, and the capture after the choice went off adds no file.
    const std::string stem = "FrameData_2026-12-16_090000";
    EXPECT_EQ(Files(),
              (std::set<std::string>{stem + ".csv", stem + ".tif", stem + "_2.csv", stem + "_2.tif",
                                     stem + "_3.csv", stem + "_3.tif", stem + "_3_summary.csv"}));
    EXPECT_EQ(DataLines(dir / "DataFiles" / (stem + ".csv")), 2);  // channels 1 and 2
    // Three frames of two channels give 6 lines.
    EXPECT_EQ(DataLines(dir / "DataFiles" / (stem + "_3.csv")), 6);
    for (const std::string& text : ui.MessageTexts())
        EXPECT_FALSE(text.starts_with("Can't create") || text.starts_with("Can't write")) << text;
}

TEST_F(DataFilesSession, DataFilesThatCannotBeMadeMakeTheRunUnclean) {
    // A plain file under the folder's name makes creating the folder fail. The temporary stream
    // closes at the end of the statement, before the session looks.
    std::ofstream(dir / "DataFiles") << "a file where the folder should be\n";
    // The count is compared with this starting value, so failures from the set-up would not
    // matter.
    const int32_t before = session->Health().writeFailures;
    session->SetDataFiles(true);
    // Said as it is ticked, before a run takes frames it could not keep.
    ASSERT_FALSE(ui.MessageTexts().empty());
    EXPECT_TRUE(ui.MessageTexts().back().starts_with(
        "Data files cannot be written: Can't create folder " + (dir / "DataFiles").string()))
        << ui.MessageTexts().back();
    session->Capture();
    EXPECT_EQ(session->Health().writeFailures, before + 1);
    const auto texts = ui.MessageTexts();
    // The message at the tick has "Data files cannot be written: " in front, so counting texts
    // that start with this reason finds the capture's message alone.
    const std::string reason = "Can't create folder " + (dir / "DataFiles").string() + ": ";
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.starts_with(reason); }),
              1);
}

TEST_F(DataFilesSession, SaveImageAsTiffHoldsTheLastCapturesCorrectedValues) {
    ASSERT_TRUE(session->SetChannel(3, true));
    // Frame size 1 is the 24 x 24 frame checked below.
    session->SetFrameSize(1);
    session->Capture();
    const fs::path path = dir / "last.tif";
    session->SaveImage(path);

    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 2u);
    // Pages follow the ticked chips without gaps, so chip 3 is on page 1; the page needs a counter
    // of its own.
    size_t page = 0;
    for (const int chip : {1, 3}) {
        const test::TiffPage& p = pages[page];
        ASSERT_EQ(p.width, 24u);
        ASSERT_TRUE(p.rowsRead);
        ASSERT_EQ(p.rows.size(), 24u);
        const ChipFrame& frame = session->State().g_FrameData[static_cast<size_t>(chip - 1)];
        for (uint32_t r = 0; r < 24; ++r)
            for (size_t k = 0; k < 24; ++k)
                ASSERT_EQ(p.rows[r][k], frame[r][k]) << "chip " << chip << " row " << r;
        ++page;
    }
}

// After a series the picture shows each chip's average, and its page says so: no page claims
// to be one complete frame.
TEST_F(DataFilesSession, SaveImageAsTiffAfterASeriesLabelsEachPageAsTheAverageItShows) {
    ASSERT_TRUE(session->SetChannel(2, true));
    session->OnKineticPropertiesOk(1, 3);
    session->StartKinetic();
    while (session->SeriesRunning())
        session->KineticTick();
    const fs::path path = dir / "average.tif";
    ASSERT_TRUE(session->SaveImage(path));
    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].name, "chip 1 series average of 3 complete frames");
    EXPECT_EQ(pages[1].name, "chip 2 series average of 3 complete frames");
}

// The data lines of a regions CSV, each split at its commas (the test's names hold none).
std::vector<std::vector<std::string>> RegionRows(const fs::path& csv) {
    // Columns the tests read from a regions file, counted from 0: 3 chip, 4 region, 6 pixel count,
    // 7 mean, 12 background, 13 mean less background, 14 dF/F0 and 15 F0.
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(csv);
    for (std::string line; std::getline(in, line);) {
        // A fits file's column header starts differently, so it is kept and comes back as row 0.
        if (line.starts_with("#") || line.starts_with("frame,"))
            continue;
        // Starts with one empty field and adds another at each comma, so empty values keep their
        // place: "1,,3" gives three fields, the middle one empty.
        std::vector<std::string> fields(1);
        for (const char c : line)
            if (c == ',')
                fields.emplace_back();
            else
                fields.back().push_back(c);
        rows.push_back(fields);
    }
    return rows;
}

// Region a has 4 x 4 = 16 pixels on chip 1; region b is two opposite corner pixels on chip 2.
constexpr const char* kTwoRegions =
    R"({"version":1,"frame_size":12,"regions":[)"
    R"({"name":"a","chip":1,"rect":{"row":3,"col":3,"rows":4,"cols":4}},)"
    R"({"name":"b","chip":2,"pixels":[[0,0],[11,11]]}]})";

TEST_F(DataFilesSession, RegionsInUseAreMeasuredAndKeptWhenAFileIsRefused) {
    test::WriteText(dir / "good.json", kTwoRegions);
    test::WriteText(dir / "bad.json", R"({"version":1,"frame_size":12,"regions":7})");
    ASSERT_TRUE(session->LoadRegions(dir / "good.json"));
    // Held to show that the refused file replaces nothing.
    const auto inUse = session->Regions();
    ASSERT_TRUE(inUse);
    EXPECT_FALSE(session->LoadRegions(dir / "bad.json"));
    EXPECT_EQ(session->Regions(), inUse);
    EXPECT_EQ(ui.MessageTexts().back(), "The regions file \"" + (dir / "bad.json").string() +
                                            "\" is refused: regions must be a list. The regions "
                                            "in use are kept.");

    ASSERT_TRUE(session->SetChannel(2, true));
    session->SetDataFiles(true);
    session->Capture();
    const std::string stem = "FrameData_2026-12-16_090000";
    EXPECT_EQ(Files(), (std::set<std::string>{stem + ".csv", stem + ".tif", stem + "_regions.csv",
                                              stem + "_fits.csv"}));
    const auto rows = RegionRows(dir / "DataFiles" / (stem + "_regions.csv"));
    ASSERT_EQ(rows.size(), 2u);
    // Joins three fields into one comparison: chip "1", region "a" and 16 pixels read as "1a16".
    EXPECT_EQ(rows[0][3] + rows[0][4] + rows[0][6], "1a16");  // chip, region, n
    EXPECT_EQ(rows[1][3] + rows[1][4] + rows[1][6], "2b2");
    // The stack's Info text (UTF-16) names the regions.
    std::string utf16;
    // For plain ASCII, UTF-16 with the low byte first is each character followed by a zero byte,
    // so the text can be searched for as raw bytes.
    for (const char c : std::string("region \"a\": chip 1, rectangle row 3 col 3, 4 rows x 4 cols"))
        utf16 += std::string{c, '\0'};
    const std::string tiff = test::ReadText(dir / "DataFiles" / (stem + ".tif"));
    EXPECT_NE(tiff.find(utf16), std::string::npos);
}

TEST_F(DataFilesSession, BackgroundsAreTakenFromTheLastFrameOrTheSeriesAverage) {
    // Nothing has been captured yet, so there is no frame to take and the call is refused.
    EXPECT_FALSE(session->SetBackground(Session::BackgroundFrom::LastFrame));
    EXPECT_EQ(ui.MessageTexts().back(), "No chip has a complete frame to take a background from.");
    test::WriteText(dir / "regions.json", kTwoRegions);
    ASSERT_TRUE(session->LoadRegions(dir / "regions.json"));

    // The first capture's region mean becomes the second's background.
    session->OpenOutputs({{"regions", dir / "first.csv"}}, false);
    session->Capture();
    // Closed before reading, so the file is complete, and before the background is set, so it
    // belongs to the next run alone.
    session->CloseOutputs();
    ASSERT_TRUE(session->SetBackground(Session::BackgroundFrom::LastFrame));
    session->OpenOutputs({{"regions", dir / "second.csv"}}, false);
    session->Capture();
    session->CloseOutputs();
    const auto first = RegionRows(dir / "first.csv");
    const auto second = RegionRows(dir / "second.csv");
    ASSERT_EQ(first.size(), 1u);  // channel 1 only
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0][12], "");
    // Compared as text: the background is the same region mean over the same frame, so it prints
    // the same digits.
    EXPECT_EQ(second[0][12], first[0][7]);
    // The three numbers are each rounded when written, hence a tolerance in place of equality.
    EXPECT_NEAR(std::stod(second[0][13]), std::stod(second[0][7]) - std::stod(first[0][7]), 1e-5);

    session->OnKineticPropertiesOk(1, 3);
    session->StartKinetic();
    while (session->SeriesRunning())
        session->KineticTick();
    ASSERT_TRUE(session->SetBackground(Session::BackgroundFrom::SeriesAverage));
    ASSERT_TRUE(session->SaveRegions(dir / "saved.json"));
    const RegionsRead saved = LoadRegionsFile(dir / "saved.json");
    ASSERT_TRUE(saved.set) << saved.error;
    EXPECT_EQ(saved.set->regions, session->Regions()->regions);
    // Backgrounds are held per chip, counted from 0. This one has 144 values, one for each pixel
    // of a 12 x 12 frame, averaged over the 3 frames of the series.
    const auto& bg = saved.set->backgrounds[0];
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->source, "series average");
    EXPECT_EQ(bg->frames, 3);
    EXPECT_EQ(bg->values.size(), 144u);
    EXPECT_FALSE(saved.set->backgrounds[1]);  // channel 2 took no frame
}

TEST_F(DataFilesSession, AGridOfRegionsIsAddedOrRefusedWhole) {
    RegionGrid grid;
    grid.chips = {1, 2};
    grid.rows = 2;
    grid.cols = 3;
    grid.origin = {1, 1};
    grid.pitch = {5, 4};
    grid.size = {3, 3};
    ASSERT_TRUE(session->AddRegionGrid(grid));
    // 2 chips with 2 rows and 3 columns each make 12 regions. The first six belong to chip 1, so
    // index 6 is the first one of chip 2.
    ASSERT_EQ(session->Regions()->regions.size(), 12u);
    EXPECT_EQ(session->Regions()->frameSize, 12);
    EXPECT_EQ(session->Regions()->regions[6].name, "2:A1");
    // The same names again, and a grid off the frame: refused, the regions in use kept.
    const auto inUse = session->Regions();
    // The new regions would follow the 12 in use, so the first clash is reported as region 13.
    EXPECT_FALSE(session->AddRegionGrid(grid));
    EXPECT_EQ(ui.MessageTexts().back(),
              "This grid cannot be laid: region 13: the name \"1:A1\" is used twice. The regions "
              "in use are kept.");
    // Chip 3 has no regions yet, so no name clashes and the size is the reason for the refusal.
    grid.chips = {3};
    // The last region starts at row 1 + 5 = 6 and column 1 + 2 * 4 = 9. With 3 rows and 4 columns
    // it reaches row 8 and column 12, one past the last index, 11.
    grid.size = {3, 4};
    EXPECT_FALSE(session->AddRegionGrid(grid));
    EXPECT_EQ(ui.MessageTexts().back(),
              "This grid cannot be laid: the grid leaves the 12 x 12 frame: its last region "
              "reaches row 8, column 12. The regions in use are kept.");
    EXPECT_EQ(session->Regions(), inUse);
}

TEST_F(DataFilesSession, SingleCapturesShareOneF0InTheFilesAsInTheSessionsMeasures) {
    test::WriteText(dir / "r.json",
                    R"({"version":1,"frame_size":12,"f0_frames":2,"regions":[)"
                    R"({"name":"a","chip":1,"rect":{"row":3,"col":3,"rows":4,"cols":4}}]})");
    ASSERT_TRUE(session->LoadRegions(dir / "r.json"));
    session->SetDataFiles(true);
    std::vector<std::optional<double>> measured;
    // Reads the session's own value after each capture, to compare it with the file that capture
    // wrote.
    for (int i = 0; i < 3; ++i) {
        session->Capture();
        measured.push_back(session->RegionMeasures()->Latest().at(0).dff0);
    }
    const std::string stem = "FrameData_2026-12-16_090000";
    std::vector<std::vector<std::string>> rows;
    for (const char* name : {"", "_2", "_3"}) {
        const auto file = RegionRows(dir / "DataFiles" / (stem + name + "_regions.csv"));
        ASSERT_EQ(file.size(), 1u) << name;
        rows.push_back(file[0]);
    }
    // F0 needs two frames here, so the first capture has no value in the session and an empty
    // field in its file.
    EXPECT_FALSE(measured[0]);
    EXPECT_EQ(rows[0][14], "");
    // F0 is the average of the first two means, even though they are in different files. Means of
    // 100 and 110 would give 105, and a third mean of 126 a dF/F0 of 0.2.
    const double f0 = (std::stod(rows[0][7]) + std::stod(rows[1][7])) / 2;
    for (size_t i = 1; i < 3; ++i) {
        ASSERT_TRUE(measured[i]);
        EXPECT_NEAR(std::stod(rows[i][14]), *measured[i], 1e-12);
        EXPECT_NEAR(std::stod(rows[i][14]), (std::stod(rows[i][7]) - f0) / f0, 1e-8);
        EXPECT_NEAR(std::stod(rows[i][15]), f0, 1e-6);
    }
    // Each capture's fits are of its own frame only.
    const auto fits = RegionRows(dir / "DataFiles" / (stem + "_3_fits.csv"));
    ASSERT_EQ(fits.size(), 4u);  // the column header, then region a's three models
    // A file of one capture offers the linear model a single point, which is reported as too few.
    EXPECT_EQ(fits[1][2] + fits[1][6] + fits[1][8], "linear1too few points");
}

TEST_F(DataFilesSession, ARunKeepsMeasuringTheRegionsItOpenedWithWhenTheyChange) {
    test::WriteText(dir / "r.json", kTwoRegions);
    ASSERT_TRUE(session->LoadRegions(dir / "r.json"));
    ASSERT_TRUE(session->SetChannel(2, true));
    session->OpenOutputs({{"regions", dir / "run.csv"}, {"fits", dir / "run_fits.csv"}}, false);
    session->Capture();
    // A changed copy: region a goes and b becomes c, so the old and the new sets can be told apart
    // by name.
    RegionSet other = *session->Regions();
    other.regions.erase(other.regions.begin());
    other.regions[0].name = "c";
    ASSERT_TRUE(session->SetRegions(other));
    session->Capture();
    session->CloseOutputs();
    const auto rows = RegionRows(dir / "run.csv");
    ASSERT_EQ(rows.size(), 4u);
    // The file goes on with a and b after the change: two captures of two regions make four rows,
    // with a at the even indexes.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][4] + rows[i][5], std::string(i % 2 ? "b" : "a") + "1");
    const auto fits = RegionRows(dir / "run_fits.csv");
    ASSERT_EQ(fits.size(), 7u);  // the column header, then three models of a and of b
    // Rows 1 and 4 are the first models of a and of b; both count 2 points, one from each capture.
    EXPECT_EQ(fits[1][0] + fits[1][6] + fits[4][0] + fits[4][6], "a2b2");
    EXPECT_EQ(session->RegionMeasures()->Set().regions.at(0).name, "c");
    // The session's own measures start over with the new set, so they hold the second capture
    // alone.
    EXPECT_EQ(session->RegionMeasures()->Series(0).size(), 1u);

    // The fits so far, for a window to show: over the series, as the options say.
    FitOptions options;
    options.models = {FitModel::Threshold};
    // One frame is below the smallest baseline, so the options are refused; 2 is the lowest
    // accepted value.
    options.baselineFrames = 1;
    EXPECT_FALSE(session->SetFitOptions(options));
    EXPECT_EQ(ui.MessageTexts().back(),
              "These fit options cannot be used: the baseline takes 2 to 100000 frames. The fit "
              "options in use are kept.");
    options.baselineFrames = 2;
    options.threshold = -1.0;
    ASSERT_TRUE(session->SetFitOptions(options));
    session->OnKineticPropertiesOk(1, 4);
    session->StartKinetic();
    while (session->SeriesRunning())
        session->KineticTick();
    const std::vector<RegionFit> now = session->FitRegions();
    ASSERT_EQ(now.size(), 1u);
    ASSERT_EQ(now[0].results.size(), 1u);
    // The points are the series' 4 frames; the single capture before it is not counted in.
    EXPECT_EQ(now[0].results[0].points, 4);
    EXPECT_EQ(now[0].results[0].reason, "never crosses");
}

}  // namespace
}  // namespace sorvain
