// SPDX-License-Identifier: ISC
//
// check's warnings about a source of slashes only, literal quotes and the
// wrong separator, and add saying on standard error what check would say
// of the elements it adds, and only of those.

#include "map_tool.hpp"

#include <gtest/gtest.h>

namespace {

// Splitting at "=" parts a quoted value: in "'/nx/x=/nx/a'" the replacement gets the opening quote
// and the source the closing one, so each side warns. A ";" or "," counts as a separator only
// before a "/", which is why "/nx/a,b" is clean. When such a separator makes the value
// undecodable, the status is 2 and a hint follows the error. For add, the new value is the result
// on standard output, so its warnings go to standard error and the status stays 0; they number
// elements as in the new value, so the pair added after "/nx/x=//" is element 2.
INSTANTIATE_TEST_SUITE_P(
    CheckWarnings, MapTool,
    testing::Values(
        Case{"source of one slash",
             {.args = {"check"}, .map = "/x=/"},
             {"element 1 \"/x=/\": the source prefix is \"/\": it matches "
              "every absolute name\n",
              "", 1}},
        Case{"source of two slashes",
             {.args = {"check"}, .map = "/x=//"},
             {"element 1 \"/x=//\": the source prefix is \"//\": it matches "
              "every absolute name\n",
              "", 1}},
        Case{"quotes the shell did not take",
             {.args = {"check"}, .map = "'/nx/x=/nx/a'"},
             {"element 1 \"'/nx/x=/nx/a'\": the replacement prefix begins or "
              "ends with a quote, which is part of the name: quoted twice?\n"
              "element 1 \"'/nx/x=/nx/a'\": the source prefix begins or ends "
              "with a quote, which is part of the name: quoted twice?\n",
              "", 1}},
        Case{"double quote",
             {.args = {"check"}, .map = "/nx/x=/nx/a\""},
             {"element 1 \"/nx/x=/nx/a\\\"\": the source prefix begins or ends "
              "with a quote, which is part of the name: quoted twice?\n",
              "", 1}},
        Case{"semicolon as a separator",
             {.args = {"check"}, .map = "/nx/x=/nx/a;/nx/b"},
             {"element 1 \"/nx/x=/nx/a;/nx/b\": the source prefix holds \";\" "
              "before a \"/\": elements are separated by \":\"\n",
              "", 1}},
        Case{"comma as a separator",
             {.args = {"check"}, .map = "/nx/x,/nx/y=/nx/a"},
             {"element 1 \"/nx/x,/nx/y=/nx/a\": the replacement prefix holds "
              "\",\" before a \"/\": elements are separated by \":\"\n",
              "", 1}},
        Case{"a comma inside a name is fine",
             {.args = {"check"}, .map = "/nx/x=/nx/a,b"},
             {"", "", 0}},
        Case{"refused for a semicolon",
             {.args = {"check"}, .map = "/nx/x=/nx/a;/nx/y=/nx/b"},
             {"",
              "invalid BUILD_PATH_PREFIX_MAP: element 1 "
              "\"/nx/x=/nx/a;/nx/y=/nx/b\": more than one \"=\"\n"
              "dirwarp-map: check: the value decodes with \";\" or \",\" "
              "taken as separators: elements are separated by \":\"\n",
              2}},
        Case{"add warns about what it adds",
             {.args = {"add", "/nx/y", "/"}, .map = "/nx/x=//"},
             {"/nx/x=//:/nx/y=/\n",
              "dirwarp-map: warning: element 2 \"/nx/y=/\": the source prefix "
              "is \"/\": it matches every absolute name\n",
              0}},
        Case{"add is silent about what was there",
             {.args = {"add", "/nx/y", "/nx/b"}, .map = "/nx/x=//"},
             {"/nx/x=//:/nx/y=/nx/b\n", "", 0}},
        Case{"add warns about each pair",
             {.args = {"add", "--empty", "/nx/y", "'/nx/b'", "/nx/z",
                       "/nx/c;/d"}},
             {"/nx/y='/nx/b':/nx/z=/nx/c;/d\n",
              "dirwarp-map: warning: element 1 \"/nx/y='/nx/b'\": the source "
              "prefix begins or ends with a quote, which is part of the name: "
              "quoted twice?\n"
              "dirwarp-map: warning: element 1 \"/nx/y='/nx/b'\": the source "
              "prefix is not absolute\n"
              "dirwarp-map: warning: element 2 \"/nx/z=/nx/c;/d\": the source "
              "prefix holds \";\" before a \"/\": elements are separated by "
              "\":\"\n",
              0}}),
    case_name<testing::TestParamInfo<Case>>);

} // namespace
