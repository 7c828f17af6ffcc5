/*
 * Feeds argument lists to ParseOptions through a small helper and checks the ParseResult that
 * comes back, which carries either parsed options or an error text. Accepted command lines are
 * checked field by field, with settings that must run in sequence collected in the actions list in
 * the order they were typed. Refused command lines sit in tables that a loop walks, some checking
 * only that no options come back and others pinning the exact message. One test also runs
 * TakeCommonOption directly, so that its error texts and those of ParseOptions stay the same. The
 * tests share no state, and a parsed result has to be checked for options before it is
 * dereferenced.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"

namespace sorvain::cli {
namespace {

// Takes the vector by value so that a test can pass a braced list of strings straight in. The list
// starts with the first real argument; there is no program name in front of it.
ParseResult Parse(std::vector<std::string> args) {
    return ParseOptions(args);
}

// Covers both ways of giving a value, joined with = as in --simulate=2 and as the next argument as
// in --sim-seed 7. Global options stand before the command word, and options of capture follow it.
TEST(CliOptions, GlobalOptionsCommandAndActionsInOrder) {
    const auto r = Parse({"--simulate=2", "--sim-seed", "7", "--timeout-ms", "500", "capture",
                          "--frames", "3", "--gain", "high", "--channel-map", "1,2,3;4,1,2",
                          "--int-time", "2=12.5", "--remap", "on", "--save-config"});
    // ASSERT rather than EXPECT, because it leaves the test when parsing failed, and the next line
    // would otherwise dereference an empty result. The parser's message is printed with the
    // failure.
    ASSERT_TRUE(r.options) << r.error;
    const Options& o = *r.options;
    EXPECT_EQ(o.simulateChips, 2);
    EXPECT_EQ(o.simSeed, 7u);
    EXPECT_EQ(o.timeoutMs, 500);
    EXPECT_EQ(o.command, "capture");
    EXPECT_EQ(o.frames, 3);
    EXPECT_TRUE(o.saveConfig);
    // Has to stop the test on a wrong size, since the indexing below is not bounds checked. Six
    // options follow capture with settings, but --frames and --save-config fill plain fields, and
    // the rest make the four actions here.
    ASSERT_EQ(o.actions.size(), 4u);
    EXPECT_EQ(o.actions[0].kind, Action::Kind::Gain);
    EXPECT_EQ(o.actions[0].value, 1);
    EXPECT_EQ(o.actions[1].kind, Action::Kind::ChannelMap);
    // A semicolon separates the two rows and commas the three numbers in a row, so "1,2,3;4,1,2"
    // becomes {1,2,3} and {4,1,2}.
    const std::array<std::array<int, 3>, 2> rows{{{1, 2, 3}, {4, 1, 2}}};
    EXPECT_EQ(o.actions[1].mapRows, rows);
    // Empty means that no --remap was given for this dialog, which is different from false, the
    // result of --remap off. Here --int-time stands between the two options, so the later --remap
    // does not attach.
    EXPECT_EQ(o.actions[1].remap, std::nullopt);
    EXPECT_EQ(o.actions[2].kind, Action::Kind::IntTime);
    EXPECT_EQ(o.actions[2].channel, 2);
    // 12.5 has an exact binary form, so comparing floats for equality is sound here. A value such
    // as 0.1 would need a float literal of the same rounding or a tolerance.
    EXPECT_EQ(o.actions[2].milliseconds, 12.5f);
    // A --remap that does not follow its --channel-map is a dialog of its own, rows unchanged.
    EXPECT_EQ(o.actions[3].kind, Action::Kind::ChannelMap);
    EXPECT_EQ(o.actions[3].mapRows, std::nullopt);
    EXPECT_EQ(o.actions[3].remap, true);
}

TEST(CliOptions, AutoExposureIsAnActionInItsPlaceWithItsTarget) {
    const auto r =
        Parse({"capture", "--auto-exposure", "--int-time", "1=5", "--auto-exposure=0.5"});
    ASSERT_TRUE(r.options) << r.error;
    const auto& a = r.options->actions;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].kind, Action::Kind::AutoExposure);
    // Without =, the target falls back to 0.8. The option following it is not taken as its value:
    // --int-time still becomes the second action.
    EXPECT_EQ(a[0].fraction, 0.8);
    EXPECT_EQ(a[1].kind, Action::Kind::IntTime);
    EXPECT_EQ(a[2].kind, Action::Kind::AutoExposure);
    EXPECT_EQ(a[2].fraction, 0.5);
}

// The protocol file is a bare word after run, not the value of an option. The bare --simulate in
// front also shows that its count is only read after =, as run stays the command and is not
// swallowed as a number.
TEST(CliOptions, RunTakesItsProtocolTheFolderAndYesWithActionsBeforeIt) {
    const auto r = Parse({"--simulate", "run", "p.json", "--auto-exposure", "--out", "d", "--yes"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->command, "run");
    EXPECT_EQ(r.options->protocolFile, "p.json");
    EXPECT_EQ(r.options->outDir, "d");
    EXPECT_TRUE(r.options->yes);
    ASSERT_EQ(r.options->actions.size(), 1u);
    EXPECT_EQ(r.options->actions[0].kind, Action::Kind::AutoExposure);
}

TEST(CliOptions, EachChannelMapIsItsOwnDialogWithTheRemapRightAfterIt) {
    const auto r = Parse({"capture", "--channel-map", "1,2,3;4,1,2", "--remap", "on", "--gain",
                          "low", "--channel-map", "2,1,1;3,2,2", "--remap", "off"});
    ASSERT_TRUE(r.options) << r.error;
    const auto& a = r.options->actions;
    // Five options give three actions, because each --remap directly after a --channel-map is
    // folded into that action. The --gain between the two maps keeps its place, which shows that
    // the maps are not merged or moved together.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].kind, Action::Kind::ChannelMap);
    EXPECT_EQ(a[0].remap, true);
    EXPECT_EQ(a[1].kind, Action::Kind::Gain);
    EXPECT_EQ(a[2].kind, Action::Kind::ChannelMap);
    EXPECT_EQ(a[2].remap, false);
    EXPECT_EQ((*a[2].mapRows)[0][0], 2);
}

// The last case matters most: --frames 0 on its own is refused, yet with --help after it the line
// parses. A parser that returned at the first bad value would fail here.
TEST(CliOptions, HelpAndVersionNeedNoCommandAndWinWhereverTheyStand) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"--simulate", "capture", "--help"},
                                               {"-h"},
                                               {"capture", "--frames", "0", "--help"}}) {
        const auto r = Parse(args);
        ASSERT_TRUE(r.options) << args.back();
        EXPECT_TRUE(r.options->help);
    }
    const auto v = Parse({"--version"});
    ASSERT_TRUE(v.options);
    EXPECT_TRUE(v.options->version);
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
    // It leaves the version number after the name free to change.
    EXPECT_EQ(VersionText("sorvain-cli").rfind("sorvain-cli ", 0), 0u);
}

// TakeCommonOption serves as the reference: whatever text it gives for a mistake, ParseOptions
// must give the same for the same arguments. No wording is written out, so a message can be
// reworded in one place without touching this test.
TEST(CliOptions, MistakesInTheCommonOptionsReadAsInTheWindow) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--simulate=9"}, {"--sim-seed", "x"}, {"--config"}}) {
        CommonOptions common;
        std::string windowError;
        size_t i = 0;
        ASSERT_EQ(TakeCommonOption(args, i, common, windowError), OptionTaken::Wrong);
        // A file name would make "info" the value of --config.
        std::vector<std::string> cli = args;
        // Adding a valid command leaves the bad value as the only mistake in the line, so a
        // complaint about a missing command cannot take its place.
        if (args[0] != "--config")
            cli.push_back("info");
        EXPECT_EQ(Parse(cli).error, windowError) << args[0];
    }
}

// Only the refusal is checked here, not the message, so a line should hold just one mistake; with
// two, it would still pass after one of the checks was lost.
TEST(CliOptions, WrongUsageIsRefused) {
    // Many entries sit just outside an accepted range or form. The auto exposure target is refused
    // at both 0 and 1 while 0.5 is accepted elsewhere, and 5e-1 is refused for its form although
    // it equals 0.5. Others give an option to a command that does not take it, such as --frames
    // with info or --yes with capture.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--simulate=5", "info"},
        {"--simulate=0", "info"},
        {"frobnicate"},
        {"info", "--frames", "2"},
        {"capture", "--frames", "0"},
        {"capture", "--binning", "5=3"},
        {"capture", "--binning", "1=16"},
        {"capture", "--gain", "medium"},
        {"capture", "--frame-size", "16"},
        {"capture", "--channels", "1,5"},
        {"capture", "--channel-map", "1,2,3"},
        {"capture", "--channel-map", "9,1,1;1,1,1"},
        {"capture", "--channel-map", "1,5,1;1,1,1"},
        {"capture", "--display", "VFlip1=2"},
        {"capture", "--display", "VFlip5=1"},
        {"capture", "--int-time", "1=0.5"},
        {"capture", "--int-time", "1=abc"},
        {"capture", "--contrast", "101"},
        {"capture", "--int-time"},
        {"--simulate", "--replay", "x", "info"},
        {"kinetic", "--interval-ms", "-1"},
        {"capture", "--auto-exposure=1"},
        {"capture", "--auto-exposure=0"},
        {"capture", "--auto-exposure="},
        {"capture", "--auto-exposure=0.8x"},
        {"capture", "--auto-exposure=nan"},
        {"capture", "--auto-exposure=+0.5"},
        {"capture", "--auto-exposure=5e-1"},
        {"run", "p.json", "--yes", "--yes"},
        {"run"},
        {"run", "--yes"},
        {"run", "p.json", "--out"},
        {"run", "p.json", "--out", "a", "--out", "b"},
        {"capture", "--yes"},
        {"kinetic", "--out", "d"},
        // One number rule for every option: no blank, sign or exponent.
        {"capture", "--int-time", "1= 1"},
        {"capture", "--int-time", "1=+1"},
        {"capture", "--int-time", "1=1e3"},
        {"capture", "--int-time", "1=.5"},
        {"capture", "--int-time", "1=5."},
        // An empty file name, and an option whose second value would win or be lost.
        {"--record", "", "info"},
        {"--replay", "", "info"},
        {"capture", "--csv", "a.csv", "--csv", "b.csv"},
        {"capture", "--frames", "2", "--frames", "3"},
        {"--simulate", "--simulate=2", "info"},
        {"--sim-seed", "1", "--sim-seed", "2", "info"},
        {"kinetic", "--count", "2", "--count", "2"},
        {"capture", "--save-image", "a.bmp", "--save-image", "b.bmp"},
        {"capture", "--log", "--log"},
    };
    for (const auto& args : bad) {
        // Joins the arguments so that a failure names the command line that was wrongly accepted.
        // For the empty list the text is empty too.
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_FALSE(Parse(args).options) << joined;
    }
}

TEST(CliOptions, KineticAndCaptureOptions) {
    const auto r = Parse({"--replay",   "r.txt",      "--record",     "w.txt",      "--config",
                          "c.json",     "kinetic",    "--count",      "3",          "--interval-ms",
                          "0",          "--log",      "--save-image", "a.png",      "--display",
                          "AddComma=1", "--contrast", "35",           "--channels", "1,3",
                          "--pipeline", "off",        "--temperature"});
    ASSERT_TRUE(r.options) << r.error;
    const Options& o = *r.options;
    EXPECT_EQ(o.replayFile, "r.txt");
    EXPECT_EQ(o.recordFile, "w.txt");
    EXPECT_EQ(o.configFile, "c.json");
    EXPECT_EQ(o.kineticCount, 3);
    // Zero is a valid interval and the lower limit, as -1 is refused in the table of wrong usage.
    EXPECT_EQ(o.kineticIntervalMs, 0);
    EXPECT_TRUE(o.log);
    EXPECT_EQ(o.saveImage, "a.png");
    // The five are --display, --contrast, --channels, --pipeline and --temperature, in that order.
    // --log and --save-image set fields instead and must not shift the indexes used below.
    ASSERT_EQ(o.actions.size(), 5u);
    EXPECT_EQ(o.actions[0].text, "AddComma");
    // Channels are numbered from 1 but stored as bits from 0, so "1,3" sets bit 0 and bit 2,
    // giving 0b0101, or 5.
    EXPECT_EQ(o.actions[2].value, 0b0101);
    EXPECT_EQ(o.actions[4].kind, Action::Kind::Temperature);
}

// Every data output is opened by its registered id, whether named by its own option or by
// --output; each once, and one that measures regions only with the regions given.
TEST(CliOptions, DataOutputsByTheirIds) {
    const auto r = Parse({"capture", "--output", "tiff=f.tif", "--output", "csv=f.csv", "--regions",
                          "r.json", "--regions-csv", "r.csv"});
    ASSERT_TRUE(r.options) << r.error;
    ASSERT_EQ(r.options->outputs.size(), 3u);
    EXPECT_EQ(r.options->outputs[0].id, "tiff");
    EXPECT_EQ(r.options->outputs[0].path, "f.tif");
    EXPECT_EQ(r.options->outputs[1].id, "csv");
    EXPECT_EQ(r.options->outputs[1].path, "f.csv");
    // The dedicated option --regions-csv yields the id "regions", the same one that --output
    // regions=FILE uses, while --regions names the input file and adds no output.
    EXPECT_EQ(r.options->outputs[2].id, "regions");
    EXPECT_EQ(r.options->regionsFile, "r.json");

    // Duplicates are caught at two levels. Repeating one option names that option, as with --tiff
    // twice, while --csv together with --output csv=b.csv reaches the same id by two routes and
    // the message names the output. The list of IDs in the first messages has to follow the
    // registered outputs, so adding an output means changing these texts.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"capture", "--output", "gif=f.gif"},
         "--output takes ID=FILE with an output ID: csv, tiff, regions, fits"},
        {{"capture", "--output", "csv="},
         "--output takes ID=FILE with an output ID: csv, tiff, regions, fits"},
        {{"capture", "--output", "csv"},
         "--output takes ID=FILE with an output ID: csv, tiff, regions, fits"},
        {{"capture", "--csv", "a.csv", "--output", "csv=b.csv"},
         "the output csv is given more than once"},
        {{"kinetic", "--tiff", "a.tif", "--tiff", "b.tif"}, "--tiff is given more than once"},
        {{"capture", "--regions-csv", "r.csv"},
         "--regions-csv needs the regions to measure: --regions FILE"},
        {{"capture", "--output", "regions=r.csv"},
         "--regions-csv needs the regions to measure: --regions FILE"},
        {{"capture", "--regions_csv", "r.csv"}, "unknown option for capture: --regions_csv"},
        {{"info", "--csv", "a.csv"}, "unknown option for info: --csv"},
    };
    for (const auto& c : refused) {
        const ParseResult p = Parse(c.args);
        EXPECT_FALSE(p.options) << c.error;
        // Compares the text itself, since one side is a std::string. Any change in the wording of
        // a message has to be made here as well.
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(CliOptions, FitOptionsAndTheRegionsGridCommand) {
    auto r = Parse({"kinetic", "--regions", "r.json", "--fits-csv", "f.csv", "--fit-models",
                    "threshold,linear", "--fit-quantity", "dff0", "--fit-window",
                    "2.5:", "--fit-threshold", "-0.25", "--fit-baseline-frames", "8"});
    ASSERT_TRUE(r.options) << r.error;
    ASSERT_EQ(r.options->outputs.size(), 1u);
    EXPECT_EQ(r.options->outputs[0].id, "fits");
    EXPECT_EQ(r.options->outputs[0].path, "f.csv");
    const FitOptions& f = r.options->fits;
    EXPECT_EQ(f.models, (std::vector<FitModel>{FitModel::Threshold, FitModel::Linear}));
    EXPECT_EQ(f.quantity, FitQuantity::Dff0);
    // "2.5:" gives the start and leaves the end open, so windowEnd stays empty instead of holding
    // zero or some large number.
    EXPECT_EQ(f.windowStart, 2.5);
    EXPECT_FALSE(f.windowEnd);
    EXPECT_EQ(f.threshold, -0.25);
    EXPECT_EQ(f.baselineFrames, 8);

    r = Parse({"regions",      "grid", "--chips",     "2,4", "--rows", "2",     "--cols",  "3",
               "--origin",     "0,1",  "--pitch",     "4,3", "--size", "3,2",   "--shape", "circle",
               "--frame-size", "24",   "--f0-frames", "3",   "--out",  "g.json"});
    // The && checks the outer result first, so grid is only looked at when parsing succeeded. Both
    // must hold before the reference below is taken.
    ASSERT_TRUE(r.options && r.options->grid) << r.error;
    const GridCommand& g = *r.options->grid;
    EXPECT_EQ(g.grid.chips, (std::vector<int>{2, 4}));
    // Checks two fields in one number: 2 rows and 3 columns give 2 * 10 + 3 = 23, and swapping
    // them would give 32. The frame size and F0 frames below work the same way, 24 * 100 + 3 =
    // 2403.
    EXPECT_EQ(g.grid.rows * 10 + g.grid.cols, 23);
    EXPECT_EQ(g.grid.origin, (RegionPixel{0, 1}));
    EXPECT_EQ(g.grid.pitch, (RegionPixel{4, 3}));
    EXPECT_EQ(g.grid.size, (RegionPixel{3, 2}));
    EXPECT_TRUE(g.grid.circle);
    EXPECT_EQ(g.frameSize * 100 + g.f0Frames, 2403);
    EXPECT_EQ(g.out, "g.json");

    // Several lines hold two mistakes and so fix which one is reported. A bad value comes before a
    // missing companion: --fit-window 5 without --fits-csv complains about the window, and --chips
    // 5 complains about the chip although --rows and the others are missing too. Pitch is needed
    // for the 2 by 2 grid, while the 1 by 1 line is refused for its missing --origin.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"kinetic", "--fits-csv", "f.csv"}, "--fits-csv needs the regions to fit: --regions FILE"},
        {{"kinetic", "--regions", "r", "--fit-models", "linear"},
         "the fit options need --fits-csv FILE"},
        {{"kinetic", "--fit-models", "linear,cubic"},
         "--fit-models takes a list of linear, exponential and threshold"},
        {{"kinetic", "--fit-models", "linear,linear"}, "the model linear is asked for twice"},
        {{"kinetic", "--fit-window", "5"},
         "--fit-window takes START:END in seconds, either may be left out"},
        {{"kinetic", "--fit-window", "5:2"}, "the window ends before it starts"},
        {{"kinetic", "--fit-threshold", "nan"}, "--fit-threshold takes a number"},
        {{"kinetic", "--fit-baseline-frames", "1"},
         "--fit-baseline-frames takes a number from 2 to 100000"},
        {{"regions"}, "regions takes grid"},
        {{"regions", "grid", "--rows", "2", "--cols", "2", "--origin", "0,0", "--size", "1,1",
          "--out", "g.json"},
         "regions grid needs --pitch for more than one region"},
        {{"regions", "grid", "--rows", "1", "--cols", "1", "--size", "1,1", "--out", "g.json"},
         "regions grid needs --rows, --cols, --origin, --size and --out"},
        {{"regions", "grid", "--chips", "5"}, "--chips takes chips from 1 to 4, such as 1,2"},
        {{"regions", "grid", "--shape", "hex"}, "--shape takes rect or circle"},
    };
    for (const auto& [args, error] : bad) {
        const auto refused = Parse(args);
        EXPECT_FALSE(refused.options) << error;
        EXPECT_EQ(refused.error, error);
    }
}

// --sim-fault may be repeated, unlike the options that are refused when given twice, because each
// use here sets a different field of SimFaults.
TEST(CliOptions, DeviceChoiceSimulatedFaultsAndList) {
    const auto r = Parse({"--simulate", "--sim-fault", "drop=97", "--sim-fault", "error=3",
                          "--sim-fault", "bad-check=0", "--sim-fault", "unplug-after=40",
                          "--device", "/dev/hidraw2", "list"});
    ASSERT_TRUE(r.options) << r.error;
    const SimFaults& f = r.options->simFaults;
    EXPECT_EQ(f.dropEveryNthReply, 97);
    EXPECT_EQ(f.errorF1ChipIndex, 2) << "chips are numbered from 1 on the command line";
    // Blocks count from 0 and are stored as typed, whereas error=3 above is shifted down to index
    // 2. In the table below, bad-check=4 and error=5 are refused as out of range.
    EXPECT_EQ(f.badEepromCheckBlock, 0);
    EXPECT_EQ(f.unplugAfterReports, 40);
    EXPECT_EQ(r.options->device, "/dev/hidraw2");
    EXPECT_EQ(r.options->command, "list");

    // Besides bad fault values, this covers an empty or missing device name, and list refusing
    // both an action and --save-config, which capture accepts.
    const std::vector<std::vector<std::string>> bad = {
        {"--sim-fault", "drop=2", "info"},  // without --simulate
        {"--simulate", "--sim-fault", "drop=0", "info"},
        {"--simulate", "--sim-fault", "error=5", "info"},
        {"--simulate", "--sim-fault", "bad-check=4", "info"},
        {"--simulate", "--sim-fault", "unplug-after=x", "info"},
        {"--simulate", "--sim-fault", "melt=1", "info"},
        {"--simulate", "--sim-fault", "drop", "info"},
        {"--device", "", "info"},
        {"--device"},
        {"list", "--gain", "low"},
        {"list", "--save-config"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_FALSE(Parse(args).options) << joined;
    }
}

}  // namespace
}  // namespace sorvain::cli
