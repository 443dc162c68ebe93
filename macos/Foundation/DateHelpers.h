#pragma once
// Calendar arithmetic on ns::Date (declared with the property-list values): the Gregorian
// fields of a moment and an ISO 8601 rendering.

#include "Value.h"

#include <string>

namespace ns {

// The current moment by the process's wall clock (the test clock's, while one is installed).
Date dateNow();

struct DateComponents {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
};

// Gregorian fields in UTC, or in the process's local time zone (the platform's
// Calendar.current) when `local` is true.
DateComponents gregorianComponents(Date date, bool local = false);
Date dateFromComponents(const DateComponents& c);  // UTC
// "2001-01-01T00:00:00Z", whole seconds (the property-list form).
std::string iso8601(Date date);

} // namespace ns
