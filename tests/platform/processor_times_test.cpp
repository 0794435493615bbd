// The share of the computer's processor time that other programs took, from
// two readings of the system's and the process's times.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

struct ShareRow {
  const char* name;
  ProcessorTimes from, to;  // computer total, computer busy, own (100 ns units)
  int32_t percent;
};

const ShareRow kRows[] = {
    {"idle but for this program", {0, 0, 0}, {1000, 400, 400}, 0},
    {"everything idle", {5000, 100, 50}, {6000, 100, 50}, 0},
    {"other programs alone", {0, 0, 0}, {1000, 1000, 0}, 100},
    {"half others, a quarter own", {100, 0, 0}, {1100, 750, 250}, 50},
    {"rounded to the nearest, up at one half", {0, 0, 0}, {1000, 5, 0}, 1},
    {"rounded to the nearest, down below one half", {0, 0, 0}, {1000, 4, 0}, 0},
    {"own time read above the busy time", {0, 0, 0}, {1000, 300, 320}, 0},
    {"busy time read above the total", {0, 0, 0}, {1000, 1010, 0}, 100},
    {"large counters, hours on many processors",
     {1ull << 50, 1ull << 49, 1ull << 40},
     {(1ull << 50) + 36000000000ull * 64, (1ull << 49) + 36000000000ull * 16, 1ull << 40},
     25},
    {"no time passed on the computer's clock", {1000, 500, 100}, {1000, 600, 100}, -1},
    {"a clock that went back", {2000, 500, 100}, {1000, 600, 100}, -1},
};

TEST(OthersShare, FromTwoReadings) {
  for (const ShareRow& row : kRows) EXPECT_EQ(others_percent(row.from, row.to), row.percent) << row.name;
}

bool fixed_reading(ProcessorTimes& times) {
  times = ProcessorTimes{7, 3, 1};
  return true;
}

TEST(OthersShare, TheClockInPlaceIsRead) {
  static const ProcessorClock fixed = {fixed_reading};
  processor_clock.replace(&fixed);
  ProcessorTimes times;
  EXPECT_TRUE(processor_clock.get().read(times));
  EXPECT_EQ(times.computer_total, 7u);
  processor_clock.replace(nullptr);
}

}  // namespace
