#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/ControlledSim.h"
#include "support/TempFolder.h"
#include "support/TiffPages.h"

namespace sorvain {
namespace {

namespace fs = std::filesystem;

struct DataFilesSession : ::testing::Test {
    std::set<std::string> Files() const {
        std::set<std::string> names;
        if (fs::exists(dir / "DataFiles"))
            for (const auto& e : fs::directory_iterator(dir / "DataFiles"))
                names.insert(e.path().filename().string());
        return names;
    }
    static int DataLines(const fs::path& csv) {
        std::ifstream in(csv);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.starts_with("#") || line.starts_with("frame,") ? 0 : 1;
        return n;
    }

    test::TempFolder temp;
    fs::path dir = temp.path();
    test::ControlledSim sim{SimConfig{}, dir};
    std::unique_ptr<Session>& session = sim.session;
    test::RecordingUiSink& ui = sim.ui;
};

TEST_F(DataFilesSession, EveryCaptureAndSeriesGetsItsOwnFilesWhileTheChoiceIsOn) {
    ASSERT_TRUE(session->SetChannel(2, true));
    session->Capture();
    EXPECT_TRUE(Files().empty());

    session->SetDataFiles(true);
    EXPECT_TRUE(session->Snapshot().dataFiles);
    EXPECT_EQ(session->Snapshot().dataFilesFolder, dir / "DataFiles");
    session->Capture();
    session->Capture();  // the same second: a name of its own
    session->OnKineticPropertiesOk(1, 3);
    session->StartKinetic();
    while (session->SeriesRunning())
        session->KineticTick();
    session->SetDataFiles(false);
    session->Capture();

    const std::string stem = "FrameData_2026-12-16_090000";
    EXPECT_EQ(Files(),
              (std::set<std::string>{stem + ".csv", stem + ".tif", stem + "_2.csv", stem + "_2.tif",
                                     stem + "_3.csv", stem + "_3.tif", stem + "_3_summary.csv"}));
    EXPECT_EQ(DataLines(dir / "DataFiles" / (stem + ".csv")), 2);  // channels 1 and 2
    EXPECT_EQ(DataLines(dir / "DataFiles" / (stem + "_3.csv")), 6);
    for (const std::string& text : ui.MessageTexts())
        EXPECT_FALSE(text.starts_with("Can't create") || text.starts_with("Can't write")) << text;
}

TEST_F(DataFilesSession, DataFilesThatCannotBeMadeMakeTheRunUnclean) {
    std::ofstream(dir / "DataFiles") << "a file where the folder should be\n";
    const int32_t before = session->Health().writeFailures;
    session->SetDataFiles(true);
    session->Capture();
    EXPECT_EQ(session->Health().writeFailures, before + 1);
    const auto texts = ui.MessageTexts();
    const std::string reason = "Can't create folder " + (dir / "DataFiles").string() + ": ";
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.starts_with(reason); }),
              1);
}

TEST_F(DataFilesSession, SaveImageAsTiffHoldsTheLastCapturesCorrectedValues) {
    ASSERT_TRUE(session->SetChannel(3, true));
    session->SetFrameSize(1);
    session->Capture();
    const fs::path path = dir / "last.tif";
    session->SaveImage(path);

    const std::vector<test::TiffPage> pages = test::TiffPages(path);
    ASSERT_EQ(pages.size(), 2u);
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

}  // namespace
}  // namespace sorvain
