/*
 * Converts between calendar fields and a day count, working in whole days from 1970-01-01 and
 * shifting by kEpochOffset at the edges. The encoders check their fields and throw, while decoding
 * accepts the value as it is. Now and UtcToLocal get broken-down local time from the C library
 * under gZoneLock and pass its date through EncodeDate. UtcOffsetMinutes goes the other way,
 * decoding first and then asking the library about the result.
 */
#include "platform/sys/DateTime.h"

#include <sys/time.h>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/sys/SysUtils.h"

namespace qel {
namespace {

constexpr const char* kEncodeError = "Invalid argument to date encode";
// Day number of 1899-12-30 counted from 1970-01-01.
constexpr long kEpochOffset = -25569;

// The C library reads the time zone under a lock of its own that thread
// checkers cannot see; the engine's few zone look-ups share this one.
std::mutex gZoneLock;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day comes last and January and February belong to
    // the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + long(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 cannot overshoot at the end
    // of a leap year or century.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long yy = long(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
    // The month is tested before DaysInMonth, which uses it as a table index.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw EConvertError(kEncodeError);
    return double(DaysFromCivil(year, unsigned(month), unsigned(day)) - kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || milliSecond < 0 ||
        milliSecond > 999)
        throw EConvertError(kEncodeError);
    return (double(hour) * 3600000.0 + minute * 60000.0 + second * 1000.0 + milliSecond) / 86400000.0;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    TDateTimeParts p;
    // Rounding down keeps the time of day positive before the epoch: -0.25 is 18:00 on 1899-12-29.
    double days = std::floor(value);
    long long ms = std::llround((value - days) * 86400000.0);
    // Rounding can reach a full 24 hours just before midnight; that becomes 0:00 of the next day.
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    CivilFromDays(long(days) + kEpochOffset, p.Year, p.Month, p.Day);
    p.Hour = int(ms / 3600000);
    p.Minute = int(ms / 60000 % 60);
    p.Second = int(ms / 1000 % 60);
    p.MilliSecond = int(ms % 1000);
    return p;
}

int UtcOffsetMinutes(TDateTime local) {
    TDateTimeParts p = DecodeDateTime(local);
    std::tm t{};
    t.tm_year = p.Year - 1900;
    t.tm_mon = p.Month - 1;
    t.tm_mday = p.Day;
    t.tm_hour = p.Hour;
    t.tm_min = p.Minute;
    t.tm_sec = p.Second;
    // A negative flag makes mktime work out itself whether summer time applies.
    t.tm_isdst = -1;
    std::lock_guard<std::mutex> lock(gZoneLock);
    time_t secs = mktime(&t);
    std::tm back{};
    if (!localtime_r(&secs, &back)) return 0;
    return int(back.tm_gmtoff / 60);
}

TDateTime UtcToLocal(TDateTime utc) {
    double seconds = (utc + kEpochOffset) * 86400.0;
    // Rounding down keeps the fraction non-negative for instants before 1970 too.
    double whole = std::floor(seconds);
    double fraction = seconds - whole;
    time_t secs = time_t(whole);
    std::tm local{};
    std::unique_lock<std::mutex> lock(gZoneLock);
    if (!localtime_r(&secs, &local)) return utc;
    lock.unlock();
    // The time is summed here rather than through EncodeTime, which would cut it to whole
    // milliseconds.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           (local.tm_hour * 3600.0 + local.tm_min * 60.0 + std::min(local.tm_sec, 59) + fraction) / 86400.0;
}

TDateTime Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    time_t secs = tv.tv_sec;
    {
        std::lock_guard<std::mutex> lock(gZoneLock);
        localtime_r(&secs, &local);
    }
    // A leap second may be reported as 60, which EncodeTime would reject, so it counts as 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(tv.tv_usec / 1000));
}

}  // namespace qel
