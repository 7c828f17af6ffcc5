#pragma once

#include <json/json.h>

#include <initializer_list>
#include <string>

namespace sorvain {

// Reading a JSON file the user wrote (a regions file, a protocol) against its form: each check
// throws JsonRefusal with the reason, naming where in the file, and the file's reader catches
// it and refuses the file whole. Names taken from the file are shown as printable text only.
struct JsonRefusal {
    std::string text;
};

[[noreturn]] void Refuse(std::string text);
// Refuses an object with a member not among known.
void OnlyMembers(const Json::Value& object, const std::string& where,
                 std::initializer_list<const char*> known);
const Json::Value& Member(const Json::Value& object, const char* name, const std::string& where);
const Json::Value& Object(const Json::Value& value, const std::string& what);
const Json::Value& Array(const Json::Value& value, const std::string& what);
int Integer(const Json::Value& value, const std::string& what, int low, int high);

// The JSON reader's first complaint, "* Line L, Column C\n  What.\n", as "line L, column C: what".
std::string JsonReaderError(const std::string& errors);

}  // namespace sorvain
