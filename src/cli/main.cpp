/*
 * Turns the arguments after the program name into options and picks the ending: mistakes go to
 * stderr with the usage text, help or version to stdout, and otherwise Run's result is the exit
 * status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "cli/ExitStatus.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sorvain::cli::ParseResult parsed = sorvain::cli::ParseOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "sorvain-cli: %s\n%s", parsed.error.c_str(), sorvain::cli::kUsage);
        return sorvain::cli::kUsageError;
    }
    if (parsed.options->help || parsed.options->version) {
        // Help wins when both are asked for.
        std::fputs(parsed.options->help ? sorvain::cli::kUsage
                                        : (sorvain::VersionText("sorvain-cli") + "\n").c_str(),
                   stdout);
        return 0;
    }
    return sorvain::cli::Run(*parsed.options);
}
