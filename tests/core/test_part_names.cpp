/*
 * Checks part_name_problem, which returns an empty string for a name that can stand as one folder
 * name and a fixed reason text otherwise. Dots, colons, spaces and non-ASCII bytes pass wherever
 * they sit, unless the whole name is "." or "..". Empty names, slashes of either kind and NUL are
 * refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "camcore/part_names.hpp"

using camcore::part_name_problem;

TEST(PartNames, OneComponentNamesPass) {
    // Dots that are not the whole name, as in "...", "a..b" or "x.", are accepted; only exactly
    // "." or ".." is refused.
    for (const std::string name : {"000", "cam A", "  blanks around  ", ".hidden", "...", "a..b", "x.", "..x",
                                   "C:", "Nocken \xc3\xa4\xc3\xb6", "\xe5\x87\xb8\xe8\xbd\xae", "name:with:colons"}) {
        EXPECT_EQ(part_name_problem(name), "") << name;
    }
}

TEST(PartNames, PathsAndSpecialNamesAreRefusedWithAReason) {
    struct Case {
        std::string name;
        const char* reason;
    };
    // The NUL case builds its string with an explicit length of 3, because a plain literal would
    // end at the NUL and test only "a".
    for (const Case& c : std::initializer_list<Case>{
             {"", "a part name cannot be empty"},
             {".", "\".\" cannot name a part"},
             {"..", "\"..\" cannot name a part"},
             {"../x", "a part name cannot contain \"/\": it must be a single folder name"},
             {"/abs/x", "a part name cannot contain \"/\": it must be a single folder name"},
             {"a/b", "a part name cannot contain \"/\": it must be a single folder name"},
             {"x/", "a part name cannot contain \"/\": it must be a single folder name"},
             {"a\\b", "a part name cannot contain \"\\\": it must be a single folder name"},
             {"..\\x", "a part name cannot contain \"\\\": it must be a single folder name"},
             {std::string("a\0b", 3), "a part name cannot contain a NUL character"},
         }) {
        EXPECT_EQ(part_name_problem(c.name), c.reason) << c.name;
    }
}
