/*
 * Converts moments to Gregorian fields and back through the C library's time_t calls, carrying the
 * fraction of a second separately because struct tm holds whole seconds.
 */
#include "DateHelpers.h"

#include "Dispatch/Clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace ns {

Date dateNow() { return Date::fromUnix(dispatch::wallNow()); }

DateComponents gregorianComponents(Date date, bool local)
{
    const double unix = date.unixSeconds();
    // Floor, not truncation, keeps the fraction non-negative before 1970: -0.25 gives whole -1 and
    // second 59.75.
    const double whole = std::floor(unix);
    const auto t = static_cast<std::time_t>(whole);
    std::tm tm {};
    if (local)
        ::localtime_r(&t, &tm);
    else
        ::gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec + (unix - whole)};
}

Date dateFromComponents(const DateComponents& c)
{
    std::tm tm {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    // timegm normalises out-of-range fields, so month 13 becomes next January; seconds are added
    // afterwards to keep their fraction.
    const double whole = static_cast<double>(::timegm(&tm));
    return Date::fromUnix(whole + c.second);
}

std::string iso8601(Date date)
{
    const DateComponents c = gregorianComponents(date);
    char buf[48];
    // The cast drops the fraction: 59.9 prints as 59, with no carry into the minute.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                  static_cast<int>(c.second));
    return buf;
}

} // namespace ns
