/*
 * Rewords the first two lines of the parser's error text, the place and the reason, into one line
 * that can follow a file name or stand in a message.
 */
#include "sensor/JsonReaderError.h"

#include <cctype>

namespace sorvain {

std::string JsonReaderError(const std::string& errors) {
    std::string where = errors.substr(0, errors.find('\n'));
    std::string what = errors.size() > where.size() ? errors.substr(where.size() + 1) : "";
    what = what.substr(0, what.find('\n'));
    auto trim = [](std::string& text, const char* chars) {
        // If text holds nothing but chars, this erase empties it, and below npos + 1 wraps to 0,
        // which is harmless on an empty string.
        text.erase(0, text.find_first_not_of(chars));
        text.erase(text.find_last_not_of(chars) + 1);
    };
    trim(where, "* ");
    trim(what, " .");
    if (!where.empty())
        where[0] = 'l';
    const size_t column = where.find("Column");
    if (column != std::string::npos)
        where[column] = 'c';
    if (!what.empty())
        what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    return where + ": " + what;
}

}  // namespace sorvain
