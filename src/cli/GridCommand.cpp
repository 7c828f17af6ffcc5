/*
 * Turns the words after `regions grid` into a GridCommand and writes the regions file it
 * describes. ParseGridCommand checks each option by itself, then whether the needed ones were
 * given; whether the grid fits together is settled in RunGridCommand, where LayRegionGrid and
 * RegionSetProblem see the values as a whole. SaveRegionsFile is called only after both have
 * passed, so a refused grid writes nothing.
 */
#include "cli/GridCommand.h"
#include "cli/ExitStatus.h"

#include <cstdio>

#include "acquisition/RegionsFile.h"
#include "frontend/CommonOptions.h"

namespace sorvain::cli {
namespace {

// "A,B" with both whole numbers from low to high.
std::optional<RegionPixel> Pair(std::string_view text, int low, int high) {
    // Only the first comma splits: "2,3" gives 2 and 3, while "2,3,4" leaves "3,4" for the second
    // number, which IntegerIn refuses, as it does the space in "2, 3".
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto a = IntegerIn(text.substr(0, comma), low, high);
    const auto b = IntegerIn(text.substr(comma + 1), low, high);
    if (!a || !b)
        return std::nullopt;
    return RegionPixel{static_cast<int>(*a), static_cast<int>(*b)};
}

}  // namespace

std::optional<GridCommand> ParseGridCommand(const std::vector<std::string>& args, size_t from,
                                            std::string& error) {
    if (from >= args.size() || args[from] != "grid") {
        error = "regions takes grid";
        return std::nullopt;
    }
    GridCommand c;
    bool rows = false, cols = false, origin = false, pitch = false, size = false;
    for (size_t i = from + 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value whatever the option is, and moves i past it; v is
        // empty when the option stands last. In "--rows --cols" the value of --rows is thus
        // "--cols", which IntegerIn refuses.
        const std::optional<std::string> v =
            i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::nullopt;
        auto wrong = [&error](const std::string& text) -> std::optional<GridCommand> {
            error = text;
            return std::nullopt;
        };
        if (a == "--chips") {
            // Clearing first makes the list replace the chips held so far, so the last --chips
            // counts.
            c.grid.chips.clear();
            std::string_view list = v ? std::string_view(*v) : std::string_view();
            while (!list.empty()) {
                // For "1,2" the first pass takes "1" and leaves "2"; with no comma, npos makes
                // substr take the rest and the list ends. In "1,,2" the empty middle piece is
                // refused.
                const size_t comma = list.find(',');
                const auto chip = IntegerIn(list.substr(0, comma), 1, 4);
                if (!chip)
                    return wrong("--chips takes chips from 1 to 4, such as 1,2");
                c.grid.chips.push_back(static_cast<int>(*chip));
                list =
                    comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
            if (c.grid.chips.empty())
                return wrong("--chips takes chips from 1 to 4, such as 1,2");
        } else if (a == "--rows" || a == "--cols") {
            const auto n = v ? IntegerIn(*v, 1, 24) : std::nullopt;
            if (!n)
                return wrong(a + " takes a number from 1 to 24");
            (a == "--rows" ? c.grid.rows : c.grid.cols) = static_cast<int>(*n);
            (a == "--rows" ? rows : cols) = true;
        } else if (a == "--origin" || a == "--pitch" || a == "--size") {
            // An origin may be 0, but a pitch or size must be at least 1, so "--pitch 0,4" is
            // refused here.
            const auto p = v ? Pair(*v, a == "--origin" ? 0 : 1, 24) : std::nullopt;
            if (!p)
                return wrong(a + " takes ROWS,COLS in pixels, such as 2,3");
            if (a == "--origin") {
                c.grid.origin = *p;
                origin = true;
            } else if (a == "--pitch") {
                c.grid.pitch = *p;
                pitch = true;
            } else {
                c.grid.size = *p;
                size = true;
            }
        } else if (a == "--shape") {
            if (!v || (*v != "rect" && *v != "circle"))
                return wrong("--shape takes rect or circle");
            c.grid.circle = *v == "circle";
        } else if (a == "--frame-size") {
            if (!v || (*v != "12" && *v != "24"))
                return wrong("--frame-size takes 12 or 24");
            c.frameSize = *v == "12" ? 12 : 24;
        } else if (a == "--f0-frames") {
            const auto n = v ? IntegerIn(*v, 1, kMaxF0Frames) : std::nullopt;
            if (!n)
                return wrong("--f0-frames takes a number from 1 to " +
                             std::to_string(kMaxF0Frames));
            c.f0Frames = static_cast<int>(*n);
        } else if (a == "--out") {
            if (!v || v->empty())
                return wrong("--out takes a file name");
            c.out = *v;
        } else {
            return wrong("unknown option for regions grid: " + a);
        }
    }
    // The flags tell a given option from a default left in c, which the values alone can't show.
    if (!rows || !cols || !origin || !size || c.out.empty()) {
        error = "regions grid needs --rows, --cols, --origin, --size and --out";
        return std::nullopt;
    }
    // One row and one column make a single region, which has no neighbour to be spaced from.
    if ((c.grid.rows > 1 || c.grid.cols > 1) && !pitch) {
        error = "regions grid needs --pitch for more than one region";
        return std::nullopt;
    }
    return c;
}

int RunGridCommand(const GridCommand& command) {
    std::string problem;
    RegionSet set;
    set.frameSize = command.frameSize;
    set.f0Frames = command.f0Frames;
    set.regions = LayRegionGrid(command.grid, command.frameSize, problem);
    // A grid that could not be laid keeps its own reason; the set is checked only when there is
    // none.
    if (problem.empty())
        problem = RegionSetProblem(set);
    if (!problem.empty()) {
        std::fprintf(stderr, "sorvain-cli: the grid cannot be laid: %s\n", problem.c_str());
        return kUsageError;
    }
    if (const std::string error = SaveRegionsFile(set, command.out); !error.empty()) {
        std::fprintf(stderr, "sorvain-cli: %s\n", error.c_str());
        return kUncleanRun;
    }
    return 0;
}

}  // namespace sorvain::cli
