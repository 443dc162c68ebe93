/*
 * Checks error descriptions and POSIX code mapping, log capture through sinks, and conversion
 * between reference-date seconds and calendar fields. Each test stands alone, and a sink captures
 * lines only during its own lifetime.
 */
#include "Foundation/DateHelpers.h"
#include "Foundation/Error.h"
#include "Foundation/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(Error, LocalizedDescriptionFallsBackToThePlatformText)
{
    const ns::Error plain(ns::URLErrorDomain, ns::URLError::notConnectedToInternet);
    // With no description given, the text is built from the domain and code.
    EXPECT_EQ(plain.localizedDescription(), "The operation couldn\u2019t be completed. (NSURLErrorDomain error -1009.)");
    const auto under = std::make_shared<const ns::Error>(ns::Error::posix(ENOENT));
    const ns::Error wrapped(ns::CocoaErrorDomain, 4, "The file is missing.", under);
    EXPECT_EQ(wrapped.localizedDescription(), "The file is missing.");
    ASSERT_TRUE(wrapped.underlying);
    EXPECT_EQ(wrapped.underlying->domain, ns::POSIXErrorDomain);
    EXPECT_EQ(wrapped.underlying->code, ENOENT);
}

TEST(Error, UnknownPOSIXCodesBecomeEIO)
{
    EXPECT_EQ(ns::Error::posix(EACCES).code, EACCES);
    // Zero, negative and out-of-range numbers name no system error, so they all become EIO, while
    // a known code such as EACCES is kept.
    EXPECT_EQ(ns::Error::posix(0).code, EIO);
    EXPECT_EQ(ns::Error::posix(-3).code, EIO);
    EXPECT_EQ(ns::Error::posix(99999).code, EIO);
}

TEST(Log, SinksSeeEveryLineFromAnyThread)
{
    ns::LogSink sink;
    sink.setEchoesToStandardError(false);
    ns::log("[corvane-settings] one");
    std::thread([] { ns::log("[corvane-settings] two"); }).join();
    EXPECT_EQ(sink.lines(), (std::vector<std::string>{"[corvane-settings] one", "[corvane-settings] two"}));
    EXPECT_EQ(sink.count("[corvane-settings]"), 2u);
    sink.clear();
    EXPECT_FALSE(sink.contains("one"));
    {
        ns::LogSink inner;
        inner.setEchoesToStandardError(false);
        ns::log("both");
        EXPECT_TRUE(inner.contains("both"));
    }
    // An inner sink does not take lines away from an outer one: both record the same line.
    EXPECT_TRUE(sink.contains("both"));
}

TEST(Date, ReferenceDateArithmeticAndCalendarFields)
{
    EXPECT_EQ(ns::iso8601(ns::Date{0}), "2001-01-01T00:00:00Z");
    EXPECT_EQ(ns::iso8601(ns::Date{-1}), "2000-12-31T23:59:59Z");
    EXPECT_EQ(ns::Date::fromUnix(978307200.0 + 5).secondsSinceReferenceDate, 5);
    // 2001 has 365 days, so 366 days after its first day is 2 January 2002; the remaining 3661.5
    // seconds are 01:01:01.5. Converting back must give the same date, fraction included.
    const auto c = ns::gregorianComponents(ns::Date{86400.0 * 366 + 3661.5});
    EXPECT_EQ(c.year, 2002);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 2);
    EXPECT_EQ(c.hour, 1);
    EXPECT_EQ(c.minute, 1);
    EXPECT_DOUBLE_EQ(c.second, 1.5);
    EXPECT_EQ(ns::dateFromComponents(c), (ns::Date{86400.0 * 366 + 3661.5}));
}
