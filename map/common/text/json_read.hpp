// SPDX-License-Identifier: ISC
//
// json_read.hpp - one JSON text read back into values: what the tools read
// of their own JSON (baselines, the reports scan writes), so it takes the
// strings json_string writes, a stray byte's lone surrogate included.

#ifndef DIRWARP_TOOL_COMMON_TEXT_JSON_READ_HPP
#define DIRWARP_TOOL_COMMON_TEXT_JSON_READ_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool {

struct JsonValue {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    bool boolean = false;
    // A number that is a whole one from 0 to 2^64 - 1; others are read but
    // have no value here.
    std::optional<uint64_t> number;
    std::string string; // bytes, as json_string took them
    std::vector<JsonValue> items;
    // An object's members, names and values in step, in the text's order.
    std::vector<std::string> names;
    std::vector<JsonValue> values;

    // The member named key of an object, or nullptr.
    [[nodiscard]] const JsonValue *get(std::string_view key) const;
};

// The value text holds, with nothing but white space around it; nullopt
// with what is wrong in error.  Nesting deeper than 64 is refused, so no
// input makes the reader recurse without bound.
//   R"({"a":[1,"\udce9"]})" => an object whose "a" holds 1 and "\xe9"
//   "[1,]"                  => nullopt, "unexpected ']' at byte 4"
std::optional<JsonValue> json_read(std::string_view text, std::string &error);

} // namespace dirwarp::tool

#endif
