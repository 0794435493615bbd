// Each result says how busy the rest of the computer was while it was
// measured: two unattended runs, one with the computer otherwise quiet and
// one beside a program that keeps every processor busy; the share of the
// computer's processor time that other programs took is low in the first
// and high in the second, and so is the share of what the run's threads
// could have had that they did not get. A third run beside one busy thread:
// the sort, on one thread of its own, still gets a whole processor, which
// the second share says and the first does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"
#include "targets.h"

using namespace e2e;

namespace {

// Over half a second in every stage on an idle computer: in a stage of a
// tenth of a second, the moments where the run itself leaves the processors
// idle (its workers starting, a line waiting for the main thread) are a good
// part of what it could have had. The sort, on one thread, takes some thirty
// times as long beside the busy program.
const char kSizes[] = "8000,8000,2000,20000";

uint64_t hundred_ns(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The computer's busy and whole processor time so far.
struct ComputerTimes {
  uint64_t busy = 0, total = 0;
};
ComputerTimes computer_times() {
  FILETIME idle{}, kernel{}, user{};
  GetSystemTimes(&idle, &kernel, &user);
  const uint64_t total = hundred_ns(kernel) + hundred_ns(user);
  return ComputerTimes{total - hundred_ns(idle), total};
}

// The share of the computer's processor time spent over one second while
// nothing of this test runs: how busy the rest of the computer is now (a
// measurement over a fixed span, not a wait for anything).
int background_percent() {
  const ComputerTimes from = computer_times();
  Sleep(1000);
  const ComputerTimes to = computer_times();
  if (to.total <= from.total) return 100;
  return static_cast<int>(((to.busy - from.busy) * 100 + (to.total - from.total) / 2) /
                          (to.total - from.total));
}

nlohmann::json unattended_run(const TargetFolder& folder, const wchar_t* name) {
  const std::wstring json = folder / name;
  ProgramWithOutput p;
  start_program_with_output(p, L"/json " + quoted(json), {{"QUELMO_SEAM_LOOPS", kSizes}});
  if (p.program == nullptr) return nullptr;
  EXPECT_TRUE(wait_exit(*p.program, 300000));
  EXPECT_EQ(p.program->exit_code(), 0u) << p.read_output();
  return nlohmann::json::parse(read_file(json), nullptr, false);
}

// Every share a whole percent from 0 to 100.
void expect_shares(const nlohmann::json& j, const char* which) {
  SCOPED_TRACE(which);
  ASSERT_FALSE(j.is_discarded());
  for (const char* name : {"others_percent", "lost_percent"}) {
    for (const char* stage : {"addition", "multiplication", "logarithm", "sort"}) {
      const nlohmann::json& share = j["stages"][stage][name];
      ASSERT_TRUE(share.is_number_integer()) << stage << " " << name << ": " << share;
      EXPECT_GE(share.get<int>(), 0) << stage << " " << name;
      EXPECT_LE(share.get<int>(), 100) << stage << " " << name;
    }
    ASSERT_TRUE(j[name].is_number_integer()) << name << ": " << j[name];
  }
}

// A program beside the run that keeps every processor busy: as many
// spinning threads as the run has workers, so that the computer's time is
// shared about evenly between the two.
class BusyNeighbour {
 public:
  explicit BusyNeighbour(int threads = 64) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] {
        volatile unsigned long long n = 0;
        while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
      });
    }
  }
  ~BusyNeighbour() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TEST(OthersShare, LowWhenAloneHighBesideABusyProgram) {
  TargetFolder folder;
  // How busy the rest of the computer is just before and just after the run
  // alone: a test that starts beside it while it runs shows in the second.
  const int background_before = background_percent();
  const nlohmann::json alone = unattended_run(folder, L"alone.json");
  const int background_after = background_percent();
  const int background = std::max(background_before, background_after);
  expect_shares(alone, "alone");
  nlohmann::json beside;
  {
    BusyNeighbour busy;
    beside = unattended_run(folder, L"beside.json");
  }
  expect_shares(beside, "beside a busy program");
  if (testing::Test::HasFatalFailure()) return;

  nlohmann::json beside_one;
  {
    BusyNeighbour one(1);
    beside_one = unattended_run(folder, L"beside_one.json");
  }
  // And just after the run beside one busy thread (its thread has ended).
  const int background_last = background_percent();
  expect_shares(beside_one, "beside one busy thread");
  if (testing::Test::HasFatalFailure()) return;

  std::printf("the computer busy before and after the run alone, after the last run: %d %%, %d %%, %d %%\n",
              background_before, background_after, background_last);
  std::printf(
      "whole run / addition, multiplication, logarithm, sort: time s, others_percent, lost_percent\n");
  const auto share = [](const nlohmann::json& value) { return value.get<int>(); };
  const std::pair<const char*, const nlohmann::json*> runs[] = {
      {"alone", &alone}, {"beside a busy program", &beside}, {"beside one busy thread", &beside_one}};
  for (const auto& [name, j] : runs) {
    const nlohmann::json& stages = (*j)["stages"];
    std::printf("  %s: %d %d /", name, share((*j)["others_percent"]), share((*j)["lost_percent"]));
    for (const char* stage : {"addition", "multiplication", "logarithm", "sort"}) {
      std::printf(" %.2f %d %d", stages[stage]["total_s"].get<double>(),
                  share(stages[stage]["others_percent"]), share(stages[stage]["lost_percent"]));
    }
    std::printf("\n");
  }
  // The busy program takes about half the computer while the stages' 64
  // workers run, and nearly all the rest while the sort runs on one thread;
  // the run gets as much less than it could have had.
  EXPECT_GE(share(beside["others_percent"]), 50);
  EXPECT_GE(share(beside["stages"]["sort"]["others_percent"]), 70);
  EXPECT_GT(share(beside["others_percent"]), share(alone["others_percent"]));
  EXPECT_GE(share(beside["lost_percent"]), 30);
  EXPECT_GE(share(beside["stages"]["sort"]["lost_percent"]), 70);
  EXPECT_GT(share(beside["lost_percent"]), share(alone["lost_percent"]));
  // The tests beside this one may keep the computer busy too; where it was
  // quiet, the run alone says so, and the sort beside one busy thread, with
  // a processor of its own, is told from one that waited for a processor.
  if (background <= 5) {
    EXPECT_LE(share(alone["others_percent"]), 20);
    EXPECT_LE(share(alone["lost_percent"]), 20);
  }
  if (std::max(background, background_last) <= 5) {
    EXPECT_LE(share(beside_one["stages"]["sort"]["lost_percent"]), 25);
    EXPECT_GE(share(beside_one["stages"]["sort"]["others_percent"]), 30);
  }
}

}  // namespace
