/*
 * Checks a parsed JSON value against the form expected of it: each check either lets the value
 * through or throws a JsonRefusal, so callers can nest the checks without testing results. Member
 * and OnlyMembers look inside an object, so Object has to pass first. JsonReaderError stands
 * apart: it rewords the parser's error text and refuses nothing.
 */
#include "sensor/JsonForm.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "protocol/PrintableText.h"

namespace sorvain {

void Refuse(std::string text) {
    throw JsonRefusal{std::move(text)};
}

void OnlyMembers(const Json::Value& object, const std::string& where,
                 std::initializer_list<const char*> known) {
    for (const std::string& name : object.getMemberNames())
        if (std::none_of(known.begin(), known.end(), [&name](const char* k) { return name == k; }))
            Refuse(where + " has a member \"" + PrintableText(name, 64) + "\" that is not known");
}

const Json::Value& Member(const Json::Value& object, const char* name, const std::string& where) {
    // find gives null only for an absent member; one present with the value null passes here and
    // is left to the type checks.
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr)
        Refuse(where + " has no member \"" + name + "\"");
    return *member;
}

const Json::Value& Object(const Json::Value& value, const std::string& what) {
    if (!value.isObject())
        Refuse(what + " must be an object");
    return value;
}

const Json::Value& Array(const Json::Value& value, const std::string& what) {
    if (!value.isArray())
        Refuse(what + " must be a list");
    return value;
}

int Integer(const Json::Value& value, const std::string& what, int low, int high) {
    // isInt has to come first, since asInt throws an error of its own on a value it cannot
    // convert. Both ends are allowed: for 1 to 4, 4 passes and 5 is refused.
    if (!value.isInt() || value.asInt() < low || value.asInt() > high)
        Refuse(what + " must be a whole number from " + std::to_string(low) + " to " +
               std::to_string(high));
    return value.asInt();
}

std::string JsonReaderError(const std::string& errors) {
    std::string where = errors.substr(0, errors.find('\n'));
    std::string what = errors.size() > where.size() ? errors.substr(where.size() + 1) : "";
    what = what.substr(0, what.find('\n'));
    auto trim = [](std::string& text, const char* chars) {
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
