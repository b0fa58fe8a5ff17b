/*
 * Tests the changelog readers. read_log_layout splits text made of fixed-layout entries into
 * commit, message and date values, and read_git_date turns a git-style date into year, month and
 * day. Well-formed entries must give back their values as raw text. Malformed text must give no
 * records, the first line that does not fit, that line's text, and whether the text stopped inside
 * an entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camcore/changelog.hpp"

using camcore::read_git_date;
using camcore::read_log_layout;

namespace {

// Each entry spans five lines: "{", three `"key": "value"` lines ending in `,` but for the date,
// and "},". Values are pasted in unescaped.
std::string entry(const std::string& hash, const std::string& subject, const std::string& date) {
    return "{\n  \"commit\": \"" + hash + "\",\n  \"message\": \"" + subject + "\",\n  \"date\": \"" + date + "\"\n},";
}

TEST(LogLayout, ValuesAreTheRawTextBetweenPrefixAndSuffix) {
    // The message holds a quote, a backslash, a CR, the bytes of U+2028 and a trailing `",`, so
    // its value must run to the line's final suffix rather than to the first quote.
    const std::string text = entry("h1", "a \"q\" \\n \r \xe2\x80\xa8 \",", "d1") + "\n" + entry("h2", "", "d2");
    const auto layout = read_log_layout(text);
    ASSERT_EQ(layout.bad_line, 0u);
    ASSERT_EQ(layout.records.size(), 2u);
    EXPECT_EQ(layout.records[0].commit, "h1");
    EXPECT_EQ(layout.records[0].message, "a \"q\" \\n \r \xe2\x80\xa8 \",");
    EXPECT_EQ(layout.records[0].date, "d1");
    EXPECT_EQ(layout.records[1].message, "");
    EXPECT_EQ(layout.records[1].date, "d2");
}

TEST(LogLayout, FirstLineThatDoesNotFit) {
    struct Case {
        std::string text;
        std::size_t line;
        bool ends_inside;
        std::string bad;
    };
    const std::string one = entry("h", "m", "d");
    const std::vector<Case> cases = {
        {one + "\n", 6, false, ""},                                     // a line feed after the last entry
        {one + "\n{\n  \"commit\": \"h\",", 6, true, ""},               // cut after a whole line
        {"{\n  \"commit\": \"h\"\n", 2, false, "  \"commit\": \"h\""},  // suffix missing
        {"{\n  \"commit\": \"h\",\n  \"message\": \"m\",\n  \"date\": \"\n},", 4, false, "  \"date\": \""},
        {" {", 1, false, " {"},
        {one.substr(0, one.size() - 1), 5, false, "}"},
    };
    for (const Case& c : cases) {
        const auto layout = read_log_layout(c.text);
        EXPECT_EQ(layout.bad_line, c.line) << c.text;
        EXPECT_EQ(layout.ends_inside_entry, c.ends_inside) << c.text;
        EXPECT_EQ(layout.bad_text, c.bad) << c.text;
        EXPECT_TRUE(layout.records.empty());
    }
}

TEST(GitDate, SureForms) {
    struct Case {
        const char* text;
        int y, m, d;
    };
    // Names in any case, one-digit times, a double space before a one-digit day, a leap day, year
    // 1000 and offset +2359 are all accepted.
    for (const Case& c : std::vector<Case>{{"Tue Mar 5 14:03:12 2024 +0100", 2024, 3, 5},
                                           {"tue mar  5 4:3:2 2024 -0800", 2024, 3, 5},
                                           {"SUN DEC 31 23:59:59 2023 -0800", 2023, 12, 31},
                                           {"Wed Feb 29 00:00:00 2000 +2359", 2000, 2, 29},
                                           {"Mon Jan 01 00:00:00 1000 +0000", 1000, 1, 1}}) {
        const auto d = read_git_date(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->year, c.y);
        EXPECT_EQ(d->month, c.m);
        EXPECT_EQ(d->day, c.d);
    }
}

TEST(GitDate, LeavesEverythingElseToTheRuntime) {
    // Each of these breaks one rule: offset form, separator, a field out of range, a leap day in a
    // common year, day width, extra or missing text.
    for (const char* text :
         {"Tue Mar 5 14:03:12 2024 +01:00", "Tue Mar 5 14:03:12 2024 Z", "Tue\tMar 5 14:03:12 2024 +0100",
          "Tue Mar 5 14:03:60 2024 +0100", "Tue Mar 5 24:03:12 2024 +0100", "Tue Mar 5 14:03:12 0999 +0100",
          "Tue Mar 5 14:03:12 2024 +2400", "Tue Mar 5 14:03:12 2024 +0160", "Thu Feb 29 12:00:00 2023 +0000",
          "Tue Mar 0 14:03:12 2024 +0100", "Tue Mar 00 14:03:12 2024 +0100", "Tue Mar 123 14:03:12 2024 +0100",
          "Tue Mar 5 14:03:12 2024 +0100 ", "Tuesday Mar 5 14:03:12 2024 +0100", "Tue Mar 5 14:03:12 2024", "Tu", ""}) {
        EXPECT_FALSE(read_git_date(text).has_value()) << text;
    }
}

}  // namespace
