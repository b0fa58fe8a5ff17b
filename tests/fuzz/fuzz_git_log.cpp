// Fuzz target: the changelog's readers of git's output, the five-line record layout
// (read_log_layout) and git's default date form (read_git_date), on the whole text and on
// every date the layout gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "camcore/changelog.hpp"
#include "fuzz_support.hpp"

namespace {

// True when part's characters lie inside whole's buffer, so a record field is a view into the
// input; an empty part passes wherever it points.
bool within(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void check_date(std::string_view text) {
    const auto date = camcore::read_git_date(text);
    if (!date) return;
    // A date that is read must have a four-digit year, a month from 1 to 12 and a day that exists
    // in that month; February 29 counts only in leap years, so 2000 has one and 1900 does not.
    FUZZ_CHECK(date->year >= 1000 && date->year <= 9999);
    FUZZ_CHECK(date->month >= 1 && date->month <= 12);
    FUZZ_CHECK(date->day >= 1 && date->day <= 31);
    const bool leap = (date->year % 4 == 0 && date->year % 100 != 0) || date->year % 400 == 0;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    FUZZ_CHECK(date->day <= kDays[date->month - 1] + (date->month == 2 && leap ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const camcore::LogLayout layout = camcore::read_log_layout(text);
    // When a bad line is reported, no records come with it and its text points into the input;
    // otherwise the text must not end inside an entry.
    if (layout.bad_line != 0) {
        FUZZ_CHECK(layout.records.empty());
        FUZZ_CHECK(within(layout.bad_text, text));
    } else {
        FUZZ_CHECK(!layout.ends_inside_entry);
    }
    for (const camcore::LogRecord& r : layout.records) {
        FUZZ_CHECK(within(r.commit, text) && within(r.message, text) && within(r.date, text));
        FUZZ_CHECK(r.date.find('\n') == std::string_view::npos);
        check_date(r.date);
    }
    // The whole input is also read as one date, so read_git_date meets any text at all, not only
    // the date fields the layout gives.
    check_date(text);
    return 0;
}
