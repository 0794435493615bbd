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

// What the program did not get of what its threads could have had: the wall
// time times the smaller of its threads and its processors, against its own
// processor time.
struct LostRow {
  const char* name;
  uint64_t wall, own;  // passed between the readings (100 ns units)
  uint32_t processors;
  int32_t threads;
  int32_t percent;
};

const LostRow kLostRows[] = {
    {"one thread, a whole processor", 1000, 1000, 2, 1, 0},
    {"one thread beside a busy program on two processors", 1000, 980, 2, 1, 2},
    {"one thread, half the time", 1000, 500, 2, 1, 50},
    {"64 threads on two processors, all of both", 1000, 2000, 2, 64, 0},
    {"64 threads on two processors, one and a half", 1000, 1500, 2, 64, 25},
    {"64 threads, one processor the process may use", 1000, 900, 1, 64, 10},
    {"two threads on eight processors", 1000, 1000, 8, 2, 50},
    {"rounded to the nearest, up at one half", 1000, 995, 1, 1, 1},
    {"rounded to the nearest, down below one half", 1000, 996, 1, 1, 0},
    {"own time read above what could be had", 1000, 1016, 1, 1, 0},
    {"nothing got", 1000, 0, 4, 64, 100},
    {"no wall time passed", 0, 0, 2, 64, -1},
    {"no processor known", 1000, 1000, 0, 64, -1},
    {"no thread", 1000, 1000, 2, 0, -1},
};

TEST(LostShare, FromTwoReadings) {
  for (const LostRow& row : kLostRows) {
    const ProcessorTimes from = {5000, 100, 777, 123456789, row.processors};
    const ProcessorTimes to = {9000, 900, 777 + row.own, 123456789 + row.wall, row.processors};
    EXPECT_EQ(lost_percent(processor_use(from, to, row.threads)), row.percent) << row.name;
  }
}

TEST(LostShare, StagesTogetherWeighByWhatEachCouldHave) {
  // A long stage on two processors that got everything, and a short
  // one-thread stage that got half.
  const ProcessorUse stages = processor_use({0, 0, 0, 0, 2}, {0, 0, 2000, 1000, 2}, 64) +
                              processor_use({0, 0, 0, 0, 2}, {0, 0, 100, 200, 2}, 1);
  EXPECT_EQ(lost_percent(stages), 5);  // 100 of 2200
  // One stage that could not be told makes the whole unknown.
  EXPECT_EQ(lost_percent(stages + ProcessorUse{}), -1);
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
