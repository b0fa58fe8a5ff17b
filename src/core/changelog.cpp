#include "camcore/changelog.hpp"

#include <array>

namespace camcore {

namespace {

struct LineForm {
    std::string_view prefix;
    std::string_view suffix;
    std::string_view LogRecord::* field;  // null: the line is fixed text
};

constexpr std::array<LineForm, 5> kEntry = {{
    {"{", "", nullptr},
    {"  \"commit\": \"", "\",", &LogRecord::commit},
    {"  \"message\": \"", "\",", &LogRecord::message},
    {"  \"date\": \"", "\"", &LogRecord::date},
    {"},", "", nullptr},
}};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

LogLayout read_log_layout(std::string_view text) {
    LogLayout out;
    LogRecord record{};
    std::size_t line_no = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
        const LineForm& form = kEntry[line_no % kEntry.size()];
        ++line_no;
        bool fits;
        if (form.field == nullptr) {
            fits = line == form.prefix;
        } else {
            fits = line.size() >= form.prefix.size() + form.suffix.size() && starts_with(line, form.prefix) &&
                   ends_with(line, form.suffix);
            if (fits)
                record.*
                    form.field = line.substr(form.prefix.size(), line.size() - form.prefix.size() - form.suffix.size());
        }
        if (!fits) {
            out.bad_line = line_no;
            out.bad_text = line;
            out.records.clear();
            return out;
        }
        if (line_no % kEntry.size() == 0) out.records.push_back(record);
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    if (line_no % kEntry.size() != 0) {
        out.bad_line = line_no - line_no % kEntry.size() + 1;
        out.ends_inside_entry = true;
        out.records.clear();
    }
    return out;
}

namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A small cursor over the date text; every reader answers false when it is not sure.
struct Cursor {
    std::string_view s;
    std::size_t i = 0;

    // One of `names` (three ASCII letters, any case); its index.
    template <std::size_t N>
    bool name(const std::array<std::string_view, N>& names, int& index) {
        if (s.size() - i < 3) return false;
        char low[3];
        for (int k = 0; k < 3; ++k) low[k] = ascii_lower(s[i + k]);
        for (std::size_t n = 0; n < N; ++n) {
            if (std::string_view(low, 3) == names[n]) {
                index = static_cast<int>(n);
                i += 3;
                return true;
            }
        }
        return false;
    }

    // One or more ASCII blanks.
    bool blanks() {
        const std::size_t start = i;
        while (i < s.size() && s[i] == ' ') ++i;
        return i > start;
    }

    // A run of `min_len` to `max_len` ASCII digits, not followed by another digit.
    bool digits(std::size_t min_len, std::size_t max_len, int& value, std::size_t& len) {
        std::size_t j = i;
        while (j < s.size() && is_digit(s[j])) ++j;
        len = j - i;
        if (len < min_len || len > max_len) return false;
        value = 0;
        for (; i < j; ++i) value = value * 10 + (s[i] - '0');
        return true;
    }

    bool literal(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

}  // namespace

std::optional<CalendarDate> read_git_date(std::string_view text) {
    Cursor c{text};
    int weekday, month, day, hour, minute, second, year, offset;
    std::size_t len;
    if (!c.name(kWeekdays, weekday) || !c.blanks()) return std::nullopt;
    if (!c.name(kMonths, month) || !c.blanks()) return std::nullopt;
    // A two-digit day starting with 0 must not be 00; the day is checked against its month below.
    if (!c.digits(1, 2, day, len) || day < 1 || day > 31 || !c.blanks()) return std::nullopt;
    if (!c.digits(1, 2, hour, len) || hour > 23 || !c.literal(':')) return std::nullopt;
    if (!c.digits(1, 2, minute, len) || minute > 59 || !c.literal(':')) return std::nullopt;
    // 60 and 61 parse but no datetime holds them: left to the runtime's own error.
    if (!c.digits(1, 2, second, len) || second > 59 || !c.blanks()) return std::nullopt;
    // Years before 1000 are written without leading zeros by some platforms' strftime.
    if (!c.digits(4, 4, year, len) || year < 1000 || !c.blanks()) return std::nullopt;
    if (!(c.literal('+') || c.literal('-'))) return std::nullopt;
    // Hours and minutes of the offset; an offset of a day or more is no valid time zone.
    if (!c.digits(4, 4, offset, len) || offset / 100 > 23 || offset % 100 > 59) return std::nullopt;
    if (c.i != text.size()) return std::nullopt;
    ++month;
    if (day > days_in_month(year, month)) return std::nullopt;
    (void)weekday;  // read, not compared with the date
    return CalendarDate{year, month, day};
}

}  // namespace camcore
