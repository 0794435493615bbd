// The clock: current_datetime reads the local date and time in whole seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The clock in days since 1899-12-30, in UTC, whole seconds.
double utc_now_days() { return 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0; }

TEST(CurrentDateTime, IsTheClockInLocalTimeInWholeSeconds) {
  const double before = utc_now_days();
  const DateTime now = current_datetime();
  const double after = utc_now_days();

  // Whole seconds: the time of day is a whole number of seconds.
  const double seconds_of_day = (now - std::floor(now)) * 86400.0;
  EXPECT_NEAR(seconds_of_day, std::round(seconds_of_day), 1e-4);

  // Local time differs from UTC by the zone's offset, a whole number of
  // quarter hours of at most 14 hours, whatever zone this machine is in.
  const double offset_low = (now - after) * 86400.0;
  const double offset_high = (now - before) * 86400.0;
  const double offset = std::round(offset_high / 900.0) * 900.0;
  EXPECT_GE(offset, offset_low - 0.01) << "offset between " << offset_low << " and " << offset_high;
  EXPECT_LE(offset, offset_high + 0.01) << "offset between " << offset_low << " and " << offset_high;
  EXPECT_LE(std::fabs(offset), 14 * 3600.0);
}

#ifdef _WIN32
// current_datetime reads the local time from Windows: it agrees with
// GetLocalTime within a second.
TEST(CurrentDateTime, AgreesWithGetLocalTime) {
  auto local_now = [] {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return datetime_from_fields(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  };
  const DateTime before = local_now();
  const DateTime now = current_datetime();
  const DateTime after = local_now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  EXPECT_LE((after - before) * 86400.0, 1.0 + 1e-6);
}
#endif

#ifndef _WIN32
TEST(CurrentDateTime, MatchesTheClockInUtcZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  const double before = utc_now_days();
  const DateTime now = current_datetime();
  const double after = utc_now_days();
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_GE(now, before - 1e-9);
  EXPECT_LE(now, after + 1e-9);
}
#endif

}  // namespace
