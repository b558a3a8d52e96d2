// Date-time values as a day count: whole days since 1899-12-30, the fraction
// is the time of day. Always local time, in the system's time zone (TZ).
#pragma once

namespace qel {

using TDateTime = double;

struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// The current local date and time.
TDateTime Now();

// Raises EConvertError "Invalid argument to date encode" for an impossible date.
TDateTime EncodeDate(int year, int month, int day);
// Raises EConvertError for an hour above 23 or minute/second above 59.
TDateTime EncodeTime(int hour, int minute, int second, int milliSecond);
// Minutes east of UTC of the system's time zone at a local time (+480 in
// China); a local time a clock change skips or repeats takes the offset the
// C library gives it.
int UtcOffsetMinutes(TDateTime local);
// The local time of an instant given as UTC.
TDateTime UtcToLocal(TDateTime utc);

// Splits a value into calendar fields (rounded to the millisecond).
TDateTimeParts DecodeDateTime(TDateTime value);

}  // namespace qel
