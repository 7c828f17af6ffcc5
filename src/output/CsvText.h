#pragma once

#include <string>
#include <vector>

namespace sorvain {

// A field holding text: quoted, with its quotes doubled, when it holds a comma or a quote.
inline std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Each line as a '#' line of a data file.
inline std::string CommentLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += "# " + line + "\n";
    return out;
}

}  // namespace sorvain
