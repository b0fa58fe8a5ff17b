// Text work of the changelog: reading the fixed record layout that the history reader asks git
// for, and git's default date form.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace camcore {

// How long the history reader waits for git, in seconds. A repository whose configuration,
// HEAD or packed refs is a FIFO holds git forever; at the limit git and every process it
// started are ended and the reading counts as failed.
constexpr int kGitTimeLimitSeconds = 60;

// One commit of the log text: views into the text that was read.
struct LogRecord {
    std::string_view commit;
    std::string_view message;
    std::string_view date;
};

// The log text holds one five-line entry per commit, entries separated by one line feed and no
// line feed after the last:
//
//     {
//       "commit": "<hash>",
//       "message": "<subject>",
//       "date": "<date>"
//     },
//
// Each value is the raw text between its line's fixed prefix and suffix; nothing is unescaped,
// so any character but a line feed may stand in a value. Lines end at line feeds only.
struct LogLayout {
    std::vector<LogRecord> records;
    // 0 when the whole text fits. Otherwise the 1-based number of the first line that does not
    // fit, or, when the text ends inside an entry, the line where that entry starts.
    std::size_t bad_line = 0;
    bool ends_inside_entry = false;
    std::string_view bad_text;  // the line that does not fit (empty when the text ended early)
};

LogLayout read_log_layout(std::string_view text);

struct CalendarDate {
    int year;
    int month;
    int day;
};

// Reads git's default date form, "Tue Mar 5 14:03:12 2024 +0100": English abbreviated weekday
// and month names in any letter case, blanks between the fields, day, hour, minute and second
// in one or two digits, a four-digit year and a four-digit offset. Answers only where the
// answer is certain to be that of the runtime's strptime with "%a %b %d %H:%M:%S %Y %z" (the
// weekday is read but not compared with the date) and the date is written the same by
// strftime("%Y-%m-%d"); anything else (other digits or blanks, leap seconds, years before
// 1000, a colon in the offset, an impossible date) gives nothing, and the caller asks strptime.
std::optional<CalendarDate> read_git_date(std::string_view text);

}  // namespace camcore
