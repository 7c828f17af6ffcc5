/*
 * Checks region sets from their file to their measures. A set is written as JSON and read back
 * through ParseRegionsJson, which gives either a set or an error text, and LoadRegionsFile adds
 * the file's path to both. Further tests map regions between frames of 12 and 24 pixels, and feed
 * frames to RegionStatistics, whose latest measures belong to the last frame only. TwoRegions
 * supplies the set that most of the saving and measuring tests share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquisition/RegionStatistics.h"
#include "acquisition/RegionsFile.h"
#include "support/TempFolder.h"

namespace sorvain {
namespace {

using test::TempFolder;

// Gives both ways to describe a region: a rectangle with its pixels worked out from it, and a bare
// list of pixels without a rectangle. The second name has a comma and quotes, so saving must
// escape it.
RegionSet TwoRegions() {
    RegionSet set;
    set.frameSize = 12;
    set.f0Frames = 3;
    Region spot{"spot A", 1, RegionRect{2, 3, 2, 4}, {}};
    spot.pixels = RectPixels(*spot.rect);
    set.regions.push_back(spot);
    // The pixels are listed in ascending order because reading sorts them; in another order the
    // set would not compare equal after a round trip.
    set.regions.push_back(Region{"edge, \"quoted\"", 3, std::nullopt, {{0, 0}, {5, 7}, {11, 11}}});
    RegionBackground bg;
    bg.frameSize = 12;
    bg.source = "series average";
    bg.frames = 4;
    bg.time = "2026-12-16T18:00:00.000+00:00";
    bg.intTimeMs = 12.5;
    bg.lowGain = false;
    bg.binning = 2;
    // One value for each of the 12 x 12 pixels. Most thirds have no exact decimal form, so the
    // round trip is equal only if the numbers are written with enough digits.
    for (int i = 0; i < 144; ++i)
        bg.values.push_back(100.0 + i / 3.0);
    // Backgrounds are indexed from 0 while chips count from 1, so this one belongs to chip 1.
    set.backgrounds[0] = bg;
    return set;
}

TEST(RegionsFile, WhatIsSavedLoadsBackTheSame) {
    TempFolder folder;
    const RegionSet set = TwoRegions();
    const auto parsed = ParseRegionsJson(RegionsJson(set));
    ASSERT_TRUE(parsed.set) << parsed.error;
    EXPECT_EQ(*parsed.set, set);

    const auto path = folder.path() / "regions.json";
    ASSERT_EQ(SaveRegionsFile(set, path), "");
    const auto loaded = LoadRegionsFile(path);
    ASSERT_TRUE(loaded.set) << loaded.error;
    EXPECT_EQ(loaded.set->file, path);
    // A loaded set remembers its file and the set in hand does not, so the path is filled in
    // before the two are compared.
    RegionSet withFile = set;
    withFile.file = path;
    EXPECT_EQ(*loaded.set, withFile);
    // The save put no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(RegionsFile, MembersLeftOutTakeTheirDefaults) {
    const auto parsed = ParseRegionsJson(
        R"({"version":1,"frame_size":24,"regions":[{"name":"a","chip":2,"pixels":[[3,1],[0,2]]}]})");
    ASSERT_TRUE(parsed.set) << parsed.error;
    EXPECT_EQ(parsed.set->f0Frames, kDefaultF0Frames);
    EXPECT_FALSE(parsed.set->regions[0].rect);
    // Pixels are kept in order whatever order the file lists them in.
    EXPECT_EQ(parsed.set->regions[0].pixels, (std::vector<RegionPixel>{{0, 2}, {3, 1}}));
}

// Wraps a list of regions in an otherwise valid file. Whatever is passed as extra follows the list
// directly, so it must begin with its own comma.
std::string Regions(const std::string& regions, const std::string& extra = "") {
    return R"({"version":1,"frame_size":12,"regions":[)" + regions + "]" + extra + "}";
}

// Each region has a name of its own and all lie on the same pixel, which a set allows, so nothing
// but their number can be refused.
std::string ManyRegions(size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += (i ? "," : "") + std::string(R"({"name":"r)") + std::to_string(i) +
                R"(","chip":1,"rect":{"row":0,"col":0,"rows":1,"cols":1}})";
    return Regions(list);
}

TEST(RegionsFile, HostileTextIsRefusedWithItsReason) {
    const std::string rect = R"("rect":{"row":1,"col":1,"rows":2,"cols":2})";
    // The values hold one full row and then an empty one, where 12 rows of 12 are needed.
    const std::string bgRows11 = R"(,"background":{"1":{"frame_size":12,"source":"last frame",)"
                                 R"("frames":1,"time":"t","int_time_ms":1,"gain":"low",)"
                                 R"("binning":0,"values":[)" +
                                 std::string("[1,2,3,4,5,6,7,8,9,10,11,12],") + "[]]}}";
    // Each text is meant to fail for one reason, given here as a part of the message. Where a
    // rectangle leaves the frame, the message names the last row or column it reaches: row 10 with
    // 4 rows ends at 10 + 4 - 1 = 13. The name with the byte 0xFF also has chip 9, because that
    // byte is no control character and would not be refused by itself; the case checks how the
    // message shows it.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"not JSON", "regions: none", "it is not JSON"},
        {"empty", "", "it is not JSON"},
        {"a list at the top", "[1,2]", "the file must be an object"},
        {"another version", R"({"version":2,"frame_size":12,"regions":[]})", "version must be 1"},
        {"version as text", R"({"version":"1","frame_size":12,"regions":[]})", "version must be 1"},
        {"frame size 16", R"({"version":1,"frame_size":16,"regions":[]})",
         "frame_size must be 12 or 24"},
        {"no regions member", R"({"version":1,"frame_size":12})", "has no member \"regions\""},
        {"regions not a list", R"({"version":1,"frame_size":12,"regions":{}})",
         "regions must be a list"},
        {"unknown member", Regions("", R"(,"colour":"red")"), "\"colour\" that is not known"},
        {"a member twice", R"({"version":1,"version":1,"frame_size":12,"regions":[]})", "not JSON"},
        {"chip as text", Regions(R"({"name":"a","chip":"1",)" + rect + "}"),
         "chip must be a whole number from 1 to 4"},
        {"unknown chip", Regions(R"({"name":"a","chip":5,)" + rect + "}"),
         "chip must be a whole number from 1 to 4"},
        {"name a number", Regions(R"({"name":7,"chip":1,)" + rect + "}"), "name must be a text"},
        {"empty name", Regions(R"({"name":"","chip":1,)" + rect + "}"), "has no name"},
        {"control character in the name", Regions(R"({"name":"a\nb","chip":1,)" + rect + "}"),
         "control character"},
        {"a fractional row",
         Regions(R"({"name":"a","chip":1,"rect":{"row":1.5,"col":1,"rows":1,"cols":1}})"),
         "rect row must be a whole number from 0 to 11"},
        {"rectangle past the frame",
         Regions(R"({"name":"a","chip":1,"rect":{"row":10,"col":0,"rows":4,"cols":1}})"),
         "rect reaches row 13, outside the 12x12 frame"},
        {"rectangle right of the frame",
         Regions(R"({"name":"a","chip":1,"rect":{"row":0,"col":11,"rows":1,"cols":2}})"),
         "rect reaches column 12, outside the 12x12 frame"},
        {"rectangle left of the frame",
         Regions(R"({"name":"a","chip":1,"rect":{"row":0,"col":-1,"rows":1,"cols":1}})"),
         "rect col must be a whole number from 0 to 11"},
        {"pixel outside the frame", Regions(R"({"name":"a","chip":1,"pixels":[[0,12]]})"),
         "column must be a whole number from 0 to 11"},
        {"pixel as a pair of texts", Regions(R"({"name":"a","chip":1,"pixels":[["0","1"]]})"),
         "row must be a whole number"},
        {"pixel listed twice", Regions(R"({"name":"a","chip":1,"pixels":[[1,1],[1,1]]})"),
         "lists pixel (1, 1) twice"},
        {"no pixel", Regions(R"({"name":"a","chip":1,"pixels":[]})"), "has no pixel"},
        {"rect and pixels", Regions(R"({"name":"a","chip":1,"pixels":[[1,1]],)" + rect + "}"),
         "either \"rect\" or \"pixels\""},
        {"a name used twice",
         Regions(R"({"name":"a","chip":1,)" + rect + R"(},{"name":"a","chip":2,)" + rect + "}"),
         "the name \"a\" is used twice"},
        {"more regions than a set holds", ManyRegions(kMaxRegions + 1),
         "1001 regions are more than the 1000"},
        {"f0 frames zero", Regions("", R"(,"f0_frames":0)"), "f0_frames must be"},
        {"background of chip 5", Regions("", R"(,"background":{"5":{}})"),
         "\"5\" that is not known"},
        {"background rows short", Regions("", bgRows11), "values must be 12 rows of 12 numbers"},
        {"nesting without end", std::string(5000, '['), "not JSON"},
        // Text that would drive a terminal is shown escaped, and the reason still follows it.
        {"an escape sequence in the name",
         Regions(R"({"name":"\u001b[2Jred","chip":1,)" + rect + "}"),
         "region 1 \"\\x1B[2Jred\" has a control character in its name"},
        {"a NUL in the name", Regions(R"({"name":"a\u0000b","chip":1,)" + rect + "}"),
         "region 1 \"a\\x00b\" has a control character in its name"},
        {"a byte 0xFF in the name", Regions("{\"name\":\"a\xFF\",\"chip\":9," + rect + "}"),
         "region 1 \"a\\xFF\": chip must be a whole number from 1 to 4"},
        {"an escape sequence as a member", Regions("", R"(,"\u001b]0;owned\u0007":1)"),
         "has a member \"\\x1B]0;owned\\x07\" that is not known"},
    };
    for (const auto& c : cases) {
        const RegionsRead read = ParseRegionsJson(c.text);
        EXPECT_FALSE(read.set) << c.what;
        EXPECT_NE(read.error.find(c.reason), std::string::npos)
            << c.what << ": the reason given is \"" << read.error << "\"";
        // No raw ESC, BEL, NUL or 0xFF byte may be left in the message. The length of 4 is given
        // because the NUL in the literal would otherwise end the string after two characters.
        EXPECT_EQ(read.error.find_first_of(std::string("\x1B\x07\0\xFF", 4)), std::string::npos)
            << c.what;
    }
    // The limit itself is still accepted; one region more was refused above.
    EXPECT_TRUE(ParseRegionsJson(ManyRegions(kMaxRegions)).set);
}

TEST(RegionsFile, FilesTooLargeOrMissingAreRefusedNamingThem) {
    TempFolder folder;
    const auto huge = folder.path() / "huge.json";
    test::WriteText(huge, ManyRegions(1000000));  // about 60 MB
    const auto big = folder.path() / "big.json";
    // Spaces after the JSON mean nothing to a parser, so this file is about size alone: just over
    // 10 MiB with hardly any content.
    test::WriteText(big, Regions("") + std::string(10 * 1024 * 1024, ' '));
    const auto garbage = folder.path() / "garbage.json";
    test::WriteText(garbage, "\x89PNG\r\n");
    // The last path is the folder itself, which exists but can't be read as a file.
    for (const auto& path : {huge, big, folder.path() / "missing.json", folder.path()}) {
        const RegionsRead read = LoadRegionsFile(path);
        EXPECT_FALSE(read.set) << path;
        EXPECT_NE(read.error.find(path.string()), std::string::npos) << read.error;
    }
    const RegionsRead read = LoadRegionsFile(garbage);
    // rfind with position 0 finds the text only at the very start, so this checks how the message
    // begins.
    EXPECT_EQ(read.error.rfind("The regions file \"" + garbage.string() +
                                   "\" is refused: it is "
                                   "not JSON",
                               0),
              0u)
        << read.error;
}

TEST(RegionsFile, SavingWhereNoFileCanBeIsReported) {
    TempFolder folder;
    // The parent folder does not exist. Saving neither creates it nor throws, but returns the
    // reason as text, where an empty text would mean success.
    const auto path = folder.path() / "no such folder" / "regions.json";
    const std::string error = SaveRegionsFile(TwoRegions(), path);
    EXPECT_NE(error.find("Can't write the regions file \"" + path.string() + "\""),
              std::string::npos)
        << error;
}

TEST(Regions, MapBetweenFrameSizesByDoublingAndWholeBlocks) {
    // Going from 12 to 24, pixel (r, c) becomes the 2 x 2 block that starts at (2r, 2c): (1, 2)
    // and (1, 3) together cover rows 2-3 and columns 4-7.
    const Region small{"a", 1, RegionRect{1, 2, 1, 2}, RectPixels({1, 2, 1, 2})};
    EXPECT_EQ(
        RegionPixelsOn(small, 12, 24),
        (std::vector<RegionPixel>{{2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}));
    // Rows 1..4, columns 1..4 at 24 hold one whole 2x2 block: rows 2-3, columns 2-3.
    const Region drawn24{"b", 1, RegionRect{1, 1, 4, 4}, RectPixels({1, 1, 4, 4})};
    // Going down, a pixel is kept only if all four pixels of its block are in the region. The
    // block at (2, 2) becomes pixel (1, 1); the blocks around it are only partly covered and are
    // dropped.
    EXPECT_EQ(RegionPixelsOn(drawn24, 24, 12), (std::vector<RegionPixel>{{1, 1}}));
    const Region one{"c", 1, std::nullopt, {{4, 4}}};
    // A single pixel never fills a block, so a region can come out empty on the smaller frame.
    // Callers must be ready for that.
    EXPECT_TRUE(RegionPixelsOn(one, 24, 12).empty());
    EXPECT_EQ(RegionPixelsOn(one, 24, 24), one.pixels);
}

// Each value is base + 12 * row + column, so the expected figures can be worked out by hand. An
// incomplete frame says it has 5 rows but is filled all the same, so measuring it by mistake would
// give figures instead of none.
ChipFrameValue Frame(int chip, bool complete, int32_t base) {
    ChipFrameValue f;
    f.chip = chip;
    f.width = 12;
    f.complete = complete;
    f.rows = complete ? 12 : 5;
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c)
            f.values[r][c] = base + r * 12 + c;
    return f;
}

TEST(RegionStatistics, MeasuresTheRegionsOfTheFramesChip) {
    RegionSet set = TwoRegions();
    set.backgrounds[0]->values.assign(144, 10.0);
    // Values are stored row by row, so this is row 2, column 3, the first pixel of the region on
    // chip 1.
    set.backgrounds[0]->values[2 * 12 + 3] = 50.0;
    RegionStatistics stats(std::make_shared<const RegionSet>(set));

    ChipFrameValue frame = Frame(1, true, 1000);
    // Saturation is read from the raw words and not from the values: this pixel is counted
    // although its value stays 1028.
    frame.raw[2][4] = 0xFF07;  // saturated
    frame.raw[3][6] = 0xFE00;  // not
    // Replaces 1042. A negative value must count as it is, in the minimum as well as in the mean.
    frame.values[3][6] = -40;
    stats.OnFrameFinished(frame);
    ASSERT_EQ(stats.Latest().size(), 1u);
    const RegionMeasure& m = stats.Latest()[0];
    // Rows 2-3, columns 3-6: 1027..1030, 1039..1041 and -40.
    const std::vector<double> v{1027, 1028, 1029, 1030, 1039, 1040, 1041, -40};
    double mean = 0;
    // The eight values add up to 7194, so the mean is 899.25.
    for (double x : v)
        mean += x / v.size();
    double m2 = 0;
    for (double x : v)
        m2 += (x - mean) * (x - mean);
    EXPECT_EQ(m.region, 0u);
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.pixels, 8);
    EXPECT_NEAR(*m.mean, mean, 1e-9);
    // Divided by 7, one less than the number of pixels, as for a sample SD.
    EXPECT_NEAR(*m.sd, std::sqrt(m2 / 7), 1e-9);
    EXPECT_EQ(*m.min, -40);
    EXPECT_EQ(*m.max, 1041);
    EXPECT_EQ(*m.saturated, 1);
    // Only the background under the region counts: seven pixels of 10 and one of 50 make 15, which
    // leaves 884.25 of the mean.
    EXPECT_DOUBLE_EQ(*m.background, (7 * 10.0 + 50.0) / 8);
    EXPECT_DOUBLE_EQ(*m.meanMinusBackground, *m.mean - *m.background);

    // A frame from a chip without regions still replaces the latest measures, so those of chip 1
    // do not linger.
    stats.OnFrameFinished(Frame(2, true, 0));
    EXPECT_TRUE(stats.Latest().empty());  // no region on chip 2

    // Chip 3 has no background: F is the mean; a region of three pixels.
    stats.OnFrameFinished(Frame(3, false, 0));
    // An incomplete frame still gives an entry for its region, marked as incomplete and without
    // figures. Users must check each optional before reading it.
    ASSERT_EQ(stats.Latest().size(), 1u);
    EXPECT_FALSE(stats.Latest()[0].complete);
    EXPECT_FALSE(stats.Latest()[0].mean || stats.Latest()[0].sd || stats.Latest()[0].min ||
                 stats.Latest()[0].saturated || stats.Latest()[0].dff0);
}

TEST(RegionStatistics, DffZeroStartsOnceTheFirstCompleteFramesAreIn) {
    RegionSet set = TwoRegions();  // F0 over 3 frames
    RegionStatistics stats(std::make_shared<const RegionSet>(set));
    // Region "edge" on chip 3: pixels (0,0), (5,7), (11,11); mean = base + (0 + 67 + 143) / 3.
    const double offset = 70.0;
    std::vector<std::optional<double>> dff;
    // Each base adds 70 to give the region's mean. The frame with base 0 is incomplete, so it does
    // not count towards the three.
    const int bases[] = {100, 0, 200, 300, 500};
    const bool complete[] = {true, false, true, true, true};
    for (int i = 0; i < 5; ++i) {
        stats.OnFrameFinished(Frame(3, complete[i], bases[i]));
        dff.push_back(stats.Latest()[0].dff0);
    }
    // F0 is (170 + 270 + 370) / 3 = 270. The frame that completes it gets its own dF/F0 at once,
    // 100 / 270, and the last frame gives (570 - 270) / 270.
    const double f0 = (170.0 + 270.0 + 370.0) / 3;
    EXPECT_FALSE(dff[0] || dff[1] || dff[2]);
    EXPECT_DOUBLE_EQ(*dff[3], (370.0 - f0) / f0);
    EXPECT_DOUBLE_EQ(*dff[4], (500.0 + offset - f0) / f0);

    // A new series takes its own F0.
    stats.OnSeriesBegun(SeriesBegun{});
    stats.OnFrameFinished(Frame(3, true, 0));
    EXPECT_FALSE(stats.Latest()[0].dff0);
}

TEST(Regions, ANameWithAQuoteStaysOneFieldInTheDataFilesHeader) {
    RegionSet set;
    set.regions.push_back({"say \"hi\", twice", 2, std::nullopt, {{0, 0}}});
    const std::vector<std::string> lines = RegionLines(set);
    // Quotes inside the name are doubled and the whole name is quoted, as in CSV, so its comma
    // does not split the field.
    EXPECT_THAT(lines, testing::Contains("region \"say \"\"hi\"\", twice\": chip 2, 1 pixels"));
}

}  // namespace
}  // namespace sorvain
