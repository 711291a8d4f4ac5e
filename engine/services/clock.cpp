/*
 * Converts between calendar times and Unix seconds, formats and parses local times, and hands out
 * the clock in use. Calendar arithmetic is done here without the C library, while the zone's
 * offset for a given moment comes from localtime_r or mktime. A LocalTime carries its own offset,
 * so turning it back into seconds needs no zone lookup.
 */
#include "engine/services/clock.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace engine::services {
namespace {

Clock* installed = nullptr;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
    // shifted first: -1 must fall in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves day 0 to 1970-01-01. That date has era 4, yoe 369 and doe 135080, and 584388 +
    // 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table directly, so it must already be known to be 1 to 12.
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// `count` decimal digits at `at`.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
    // The caller must have checked the length, as the indexing here does not. Signs and spaces
    // fail, since only 0 to 9 pass.
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

LocalTime fromTm(const std::tm& tm) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int>(tm.tm_gmtoff / 60)};
}

}  // namespace

std::int64_t toUnixSeconds(const LocalTime& t) {
    const std::int64_t days = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    // The offset is subtracted to reach UTC: 14:05 at +60 minutes is 13:05Z.
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second - std::int64_t{t.utcOffsetMinutes} * 60;
}

LocalTime localTimeAt(std::int64_t unixSeconds) {
    const auto when = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&when, &tm);
    return fromTm(tm);
}

std::string isoLocal(const LocalTime& t) {
    // The sign is printed separately, so the parts must be positive: -210 becomes "-03:30", where
    // dividing it directly would give two negative numbers.
    const int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::optional<LocalTime> parseLocalMinute(std::string_view s) {
    LocalTime t;
    // The length is tested first, which makes every fixed index below valid.
    if (s.size() != 16 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':') return std::nullopt;
    if (!digits(s, 0, 4, t.year) || !digits(s, 5, 2, t.month) || !digits(s, 8, 2, t.day) ||
        !digits(s, 11, 2, t.hour) || !digits(s, 14, 2, t.minute))
        return std::nullopt;
    // This has to come before mktime, which would accept 30 February and quietly turn it into a
    // day in March.
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59)
        return std::nullopt;
    // The machine's offset on that date: mktime reads the wall time in the
    // local zone, daylight saving decided by the zone itself.
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_isdst = -1;
    if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return std::nullopt;
    // Only the offset is taken from mktime's result; the date and time stay as parsed, even if
    // mktime adjusted its own copy.
    t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
    return t;
}

LocalTime SystemClock::localNow() {
    return localTimeAt(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
}

Clock& clock() {
    static SystemClock system;
    return installed ? *installed : system;
}

void setClock(Clock* c) { installed = c; }

}  // namespace engine::services
