/*
 * Offers each argument to the common option parser and stops at the first wrong or unknown one,
 * returning the options read so far together with the error text.
 */
#include "gui/GuiOptions.h"

namespace sorvain {

GuiOptionsResult ParseGuiOptions(const std::vector<std::string>& args) {
    GuiOptionsResult result;
    for (size_t i = 0; i < args.size(); ++i) {
        switch (TakeCommonOption(args, i, result.options, result.error)) {
            case OptionTaken::Yes:
                continue;
            case OptionTaken::Wrong:
                return result;
            case OptionTaken::No:
                result.error = "unknown option or command: " + args[i];
                return result;
        }
    }
    return result;
}

}  // namespace sorvain
