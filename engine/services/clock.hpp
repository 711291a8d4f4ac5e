#pragma once
// The local time of day, for everything that reads the hour (the reminder's
// delay rules). The desktop reads the system's clock; --now fixes it for a run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::services {

struct LocalTime {
    int year = 1970, month = 1, day = 1;  // month and day from 1
    int hour = 0, minute = 0, second = 0;
    int utcOffsetMinutes = 0;  // east of UTC is positive
    bool operator==(const LocalTime&) const = default;
};

// Seconds since 1970-01-01T00:00Z of that moment.
std::int64_t toUnixSeconds(const LocalTime& t);
// That moment in the machine's time zone.
LocalTime localTimeAt(std::int64_t unixSeconds);
// "2026-12-24T14:05:00+01:00".
std::string isoLocal(const LocalTime& t);
// "YYYY-MM-DDTHH:MM", a real date and time, with the machine's UTC offset for
// that date; nothing for anything else.
std::optional<LocalTime> parseLocalMinute(std::string_view text);

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime localNow() = 0;
};

class SystemClock final : public Clock {
public:
    LocalTime localNow() override;
};

// Always the same moment: --now and tests.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalTime now) : now(now) {}
    LocalTime localNow() override { return now; }
    LocalTime now;
};

// The clock the game uses: the one installed, else the system's.
Clock& clock();
void setClock(Clock* clock);

}  // namespace engine::services
