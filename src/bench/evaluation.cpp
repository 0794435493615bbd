// The evaluation run, its staged workers and their report-in, the three
// arithmetic stages, the sort stage and the score.
//
// A run is a chain: each stage's last reporting worker (its finisher) writes
// the stage's lines and launches the next stage while it holds the evaluation
// lock; the logarithm stage's finisher runs the sort and writes the score.
#include "bench/evaluation.h"

#include <cmath>
#include <random>
#include <vector>

#include "bench/stages.h"
#include "text/text.h"

namespace {

constexpr int32_t kThreadsPerStage = 64;
constexpr int32_t kRandomHigh = 1048576;

// Barriers that make the optimiser treat a value, or everything behind a
// pointer, as read and changed right here. They emit no instruction; they
// only keep every iteration of the workload from being folded, hoisted or
// dropped.
inline void opaque(double& value) {
#if defined(__i386__) || defined(__x86_64__)
  asm volatile("" : "+x"(value));  // stays in its SSE register
#else
  asm volatile("" : "+m"(value));
#endif
}

inline void memory_used(const void* pointer) { asm volatile("" : : "r"(pointer) : "memory"); }

struct StageInfo {
  const char* title;
  const char* average_label;
  const char* total_label;
  int32_t total_decimals;
  const char* end_line;
};

const StageInfo& info(Stage stage) {
  static const StageInfo stages[] = {
      {"循环加法开始测试.....\r\n", "单线程加法平均耗时：", "加法总耗时：", 2, "加法测试结束...\r\n"},
      {"循环乘法开始测试.....\r\n", "单线程乘法平均耗时：", "乘法总耗时：", 1, "乘法测试结束...\r\n"},
      {"循环对数运算开始测试.....\r\n", "单线程对数运算平均耗时：", "对数运算总耗时：", 1,
       "对数运算测试结束...\r\n"},
  };
  return stages[static_cast<int>(stage)];
}

std::minstd_rand& generator() {
  thread_local std::minstd_rand instance;
  return instance;
}

}  // namespace

// ---- sizes -----------------------------------------------------------------

const StageSizes kProgramStageSizes = {8000, 7000, 6000, 21000};
// Process-wide: the one table a test may put smaller sizes into.
Replaceable<StageSizes> stage_sizes(kProgramStageSizes);

int32_t stage_loop_count(Stage stage) {
  const StageSizes& sizes = stage_sizes.get();
  switch (stage) {
    case Stage::addition:
      return sizes.addition_loops;
    case Stage::multiplication:
      return sizes.multiplication_loops;
    case Stage::logarithm:
      break;
  }
  return sizes.logarithm_loops;
}

int32_t sort_element_count() { return stage_sizes.get().sort_elements; }

// ---- arithmetic ------------------------------------------------------------

int32_t ticks_between(int32_t from, int32_t to) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

float add_ms(float sum, int32_t ms) {
  return static_cast<float>(static_cast<double>(sum) + static_cast<double>(ms));
}

float final_score(float stage_sum_ms, int32_t sort_ms) {
  float score = add_ms(stage_sum_ms, sort_ms);
  score = static_cast<float>(static_cast<double>(score) / 4);
  score = static_cast<float>(round_to_decimals(static_cast<double>(score) / 1000, 3));
  return score;
}

// ---- lines -----------------------------------------------------------------

Text launch_line(Stage stage, int32_t thread_count, int32_t loop_count) {
  return int_to_text(thread_count) + "线程、两层" + int_to_text(loop_count) + info(stage).title;
}

Text average_text(float thread_ms_total, int32_t thread_count) {
  // A stage none of whose workers could be started has no average: show 0.
  const double average = thread_count > 0 ? static_cast<double>(thread_ms_total) / 1000 / thread_count : 0.0;
  return real_to_text(round_to_decimals(average, 3));
}

Text average_line(Stage stage, float thread_ms_total, int32_t thread_count) {
  return info(stage).average_label + average_text(thread_ms_total, thread_count) + " 秒\r\n";
}

Text total_text(Stage stage, int32_t elapsed_ms) {
  const double seconds = static_cast<double>(elapsed_ms) / 1000;
  return real_to_text(round_to_decimals(seconds, info(stage).total_decimals));
}

Text total_line(Stage stage, int32_t elapsed_ms) {
  return info(stage).total_label + total_text(stage, elapsed_ms) + " 秒\r\n";
}

Text end_line(Stage stage) { return info(stage).end_line; }

Text sort_start_line(int32_t elements) { return int_to_text(elements) + "元素数组排序开始.....\r\n"; }

Text sort_time_text(int32_t sort_ms) {
  return real_to_text(round_to_decimals(static_cast<double>(sort_ms) / 1000, 1));
}

Text sort_time_line(int32_t sort_ms) { return "排序运算总耗时：" + sort_time_text(sort_ms) + " 秒\r\n"; }

Text sort_end_line() { return "排序运算测试结束...\r\n\r\n"; }

Text score_text(float score) { return single_to_text(score); }

Text score_line(float score) {
  return "您的计算机评分： " + score_text(score) + "（分数越低测试性能越高）\r\n";
}

// ---- workloads -------------------------------------------------------------
// Each outer pass first looks whether the evaluation has been stopped: one
// relaxed load per pass of thousands of iterations, outside the timed body.

void run_addition_loops(const StageBlock& block, const std::atomic<bool>& stopped) {
  double value = 1234567890.123;
  for (int32_t i = 1; i <= block.loop_count; ++i) {
    if (stopped.load(std::memory_order_relaxed)) return;
    for (int32_t j = 1; j <= block.loop_count; ++j) {
      opaque(value);
      value = value + value;
      opaque(value);
      value = 1234567890.12345;
    }
  }
}

void run_multiplication_loops(const StageBlock& block, const std::atomic<bool>& stopped) {
  double value = 1234567890.1234;
  for (int32_t i = 1; i <= block.loop_count; ++i) {
    if (stopped.load(std::memory_order_relaxed)) return;
    for (int32_t j = 1; j <= block.loop_count; ++j) {
      opaque(value);
      value = value * value;
      opaque(value);
      value = 1234567890.1234;
    }
  }
}

#if defined(_WIN32)
// The import table's slot for msvcrt.dll's `log` (the import library names it
// __imp_log, with the extra leading underscore of 32-bit C symbols there).
// Calling through it never reaches the statically linked replacement that
// the toolchain's own library would otherwise put behind `log`.
#if defined(__i386__)
extern "C" LogarithmFunction platform_log_slot __asm__("__imp__log");
#else
extern "C" LogarithmFunction platform_log_slot __asm__("__imp_log");
#endif
LogarithmFunction logarithm_function() { return platform_log_slot; }
#else
namespace {
double c_library_log(double x) { return std::log(x); }
}  // namespace
LogarithmFunction logarithm_function() { return c_library_log; }
#endif

void run_logarithm_loops(const StageBlock& block, const std::atomic<bool>& stopped) {
  const LogarithmFunction natural_log = logarithm_function();
  for (int32_t i = 1; i <= block.loop_count; ++i) {
    if (stopped.load(std::memory_order_relaxed)) return;
    for (int32_t j = 1; j <= block.loop_count; ++j) {
      double argument = 123456789.8765;
      opaque(argument);
      double result = natural_log(argument);
      opaque(result);
    }
  }
}

// ---- random fill and sort ----------------------------------------------------

void seed_random(int32_t seed) { generator().seed(static_cast<uint32_t>(seed)); }

int32_t random_between(int32_t low, int32_t high) {
  if (high <= low) return low;
  using Engine = std::minstd_rand;
  const uint64_t outputs = uint64_t{Engine::max()} - Engine::min() + 1;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
  if (span >= outputs) return static_cast<int32_t>(low + static_cast<int64_t>(generator()() - Engine::min()));
  const uint64_t limit = outputs - outputs % span;
  uint64_t draw;
  do {
    draw = generator()() - Engine::min();
  } while (draw >= limit);
  return static_cast<int32_t>(low + static_cast<int64_t>(draw % span));
}

void fill_random(std::span<int32_t> array) {
  int32_t* const values = array.data();
  const auto count = static_cast<int32_t>(array.size());
  for (int32_t i = 0; i < count; ++i) values[i] = random_between(0, kRandomHigh);
  memory_used(values);
}

void exchange_sort(std::span<int32_t> array, const std::atomic<bool>& stopped) {
  // The same loops over the same pointer and 32-bit count as ever: the
  // measured compare-and-exchange stays as it is. Each outer pass first looks
  // whether the evaluation has been stopped, as the stages' loops do; a
  // stopped sort leaves the array part-sorted and its caller writes nothing.
  int32_t* const values = array.data();
  const auto count = static_cast<int32_t>(array.size());
  memory_used(values);
  for (int32_t i = 0; i < count; ++i) {
    if (stopped.load(std::memory_order_relaxed)) break;
    for (int32_t j = 0; j < count; ++j) {
      if (values[i] < values[j]) {
        const int32_t held = values[i];
        values[i] = values[j];
        values[j] = held;
      }
    }
  }
  memory_used(values);
}

// ---- the run ---------------------------------------------------------------

Evaluation::Evaluation()
    : starts_{{this, Stage::addition}, {this, Stage::multiplication}, {this, Stage::logarithm}} {}

void Evaluation::observe(RunObserver* observer) { observer_ = observer; }

Evaluation::Reading Evaluation::read_processor_times() {
  Reading reading;
  reading.read = processor_clock.get().read(reading.times);
  return reading;
}

int32_t Evaluation::share_between(const Reading& from, const Reading& to) {
  return from.read && to.read ? others_percent(from.times, to.times) : -1;
}

ProcessorUse Evaluation::use_between(const Reading& from, const Reading& to, int32_t threads) {
  return from.read && to.read ? processor_use(from.times, to.times, threads) : ProcessorUse{};
}

StageBlock& Evaluation::block_of(Stage stage) {
  switch (stage) {
    case Stage::addition:
      return state_.addition;
    case Stage::multiplication:
      return state_.multiplication;
    case Stage::logarithm:
      break;
  }
  return state_.logarithm;
}

int32_t& Evaluation::done_of(Stage stage) { return done_[static_cast<int>(stage)]; }

int32_t Evaluation::reported(Stage stage) const { return done_[static_cast<int>(stage)]; }

void Evaluation::write(Section section, const Text& line) {
  {
    LockGuard hold(text_lock_);
    (section == Section::computer ? computer_text_ : performance_text_) += line;
  }
  if (observer_ != nullptr) observer_->texts_changed();
}

uint32_t Evaluation::run_number() const {
  LockGuard hold(text_lock_);
  return run_number_;
}

bool Evaluation::finished(uint32_t run) const {
  LockGuard hold(text_lock_);
  return run != 0 && finished_run_ == run;
}

TextsAdded Evaluation::text_since(TextsSeen& seen) const {
  LockGuard hold(text_lock_);
  TextsAdded added;
  if (seen.run != run_number_) {
    added.new_run = true;
    seen = TextsSeen{run_number_, 0, 0};
  }
  // A text only grows within a run.
  if (seen.computer < computer_text_.size()) added.computer = computer_text_.substr(seen.computer);
  if (seen.performance < performance_text_.size())
    added.performance = performance_text_.substr(seen.performance);
  seen.computer = computer_text_.size();
  seen.performance = performance_text_.size();
  return added;
}

Text Evaluation::text(Section section) const {
  LockGuard hold(text_lock_);
  return section == Section::computer ? computer_text_ : performance_text_;
}

RunRecord Evaluation::record() const {
  LockGuard hold(text_lock_);
  return RunRecord{facts_, state_, computer_text_, performance_text_};
}

// The finisher's part, with the evaluation lock held.
void Evaluation::complete_stage(Stage stage) {
  const StageInfo& s = info(stage);
  StageBlock& block = block_of(stage);

  write(Section::performance, average_line(stage, block.thread_ms_total, block.thread_count));
  block.elapsed_ms = ticks_between(block.start_tick, tick_count());
  const Reading done = read_processor_times();
  const Reading& from = stage_from_[static_cast<int>(stage)];
  block.others_percent = share_between(from, done);
  used_[static_cast<int>(stage)] = use_between(from, done, block.thread_count);
  block.lost_percent = lost_percent(used_[static_cast<int>(stage)]);
  write(Section::performance, total_line(stage, block.elapsed_ms));
  if (stage != Stage::logarithm) {
    state_.score = add_ms(state_.score, ticks_between(block.start_tick, tick_count()));
    write(Section::performance, s.end_line);
    // The hand-over to the next stage.
    if (stage == Stage::addition) {
      launch_multiplication_stage();
    } else {
      launch_logarithm_stage();
    }
  } else {
    write(Section::performance, s.end_line);
    state_.score = add_ms(state_.score, ticks_between(block.start_tick, tick_count()));
    run_sort_stage();
  }
}

void Evaluation::report_in(Stage stage, int32_t elapsed_ms) {
  // Once the evaluation is stopped, nothing is counted or written any more.
  if (stopped()) return;
  LockGuard guard(lock_);
  if (stopped()) return;

  StageBlock& block = block_of(stage);
  block.thread_ms_total = add_ms(block.thread_ms_total, elapsed_ms);
  int32_t& done = done_of(stage);
  done += 1;
  if (done >= block.thread_count) complete_stage(stage);
}

void Evaluation::worker(Stage stage) {
  const int32_t start = tick_count();
  const StageBlock& block = block_of(stage);
  switch (stage) {
    case Stage::addition:
      run_addition_loops(block, stopped_);
      break;
    case Stage::multiplication:
      run_multiplication_loops(block, stopped_);
      break;
    case Stage::logarithm:
      run_logarithm_loops(block, stopped_);
      break;
  }
  report_in(stage, ticks_between(start, tick_count()));
}

void Evaluation::worker_entry(void* start) {
  const WorkerStart& s = *static_cast<const WorkerStart*>(start);
  s.run->worker(s.stage);
}

void Evaluation::launch_stage(Stage stage) {
  StageBlock& block = block_of(stage);
  stage_from_[static_cast<int>(stage)] = read_processor_times();
  block.start_tick = tick_count();
  block.thread_count = kThreadsPerStage;
  block.loop_count = stage_loop_count(stage);
  block.elapsed_ms = 0;
  write(Section::performance, launch_line(stage, block.thread_count, block.loop_count));

  const int32_t wanted = block.thread_count;
  int32_t started = 0;
  WorkerStart* const start = &starts_[static_cast<int>(stage)];
  for (int32_t i = 0; i < wanted && !stopped(); ++i) {
    if (start_thread(worker_entry, start)) ++started;
  }
  if (started == wanted || stopped()) return;

  // Some workers could not be started: the stage finishes with those that did.
  // Until thread_count is lowered no report can make a finisher (fewer than
  // thread_count workers exist), so the lock is held at most briefly by
  // workers counting in, and the main thread may wait for it here. The lock is
  // recursive, so a finisher that launched this stage enters it again. If
  // every started worker has already reported (or none started), this thread
  // completes the stage itself.
  LockGuard guard(lock_);
  if (stopped()) return;
  block.thread_count = started;
  if (done_of(stage) >= block.thread_count) complete_stage(stage);
}

void Evaluation::reset_evaluation() {
  {
    LockGuard hold(text_lock_);
    computer_text_.clear();
    performance_text_.clear();
    ++run_number_;
    if (run_number_ == 0) ++run_number_;  // 0 names no run
  }
  {
    // Runs never overlap (the start button is disabled during one), so no
    // worker of the previous run is still counting.
    LockGuard guard(lock_);
    done_[0] = done_[1] = done_[2] = 0;
    state_.score = 0;
    state_.sort_elements = 0;
    state_.sort_ms = 0;
    state_.sort_others_percent = -1;
    state_.others_percent = -1;
    state_.addition.others_percent = -1;
    state_.multiplication.others_percent = -1;
    state_.logarithm.others_percent = -1;
    state_.sort_lost_percent = -1;
    state_.lost_percent = -1;
    state_.addition.lost_percent = -1;
    state_.multiplication.lost_percent = -1;
    state_.logarithm.lost_percent = -1;
    used_[0] = used_[1] = used_[2] = ProcessorUse{};
    state_.addition.thread_ms_total = 0;
    state_.multiplication.thread_ms_total = 0;
    state_.logarithm.thread_ms_total = 0;
  }
  facts_ = ComputerFacts{};
  in_progress_.store(true);
  if (observer_ != nullptr) observer_->texts_changed();
}

void Evaluation::stop_evaluation() { stopped_.store(true, std::memory_order_seq_cst); }

void Evaluation::launch_addition_stage() { launch_stage(Stage::addition); }
void Evaluation::launch_multiplication_stage() { launch_stage(Stage::multiplication); }
void Evaluation::launch_logarithm_stage() { launch_stage(Stage::logarithm); }

void Evaluation::run_sort_stage() {
  const int32_t count = sort_element_count();
  state_.sort_elements = count;
  std::vector<int32_t> values(static_cast<size_t>(count), 0);
  write(Section::performance, sort_start_line(count));

  const Reading sort_start = read_processor_times();
  const int32_t start = tick_count();
  seed_random(start);
  fill_random(values);
  exchange_sort(values, stopped_);
  state_.sort_ms = ticks_between(start, tick_count());
  const Reading sort_end = read_processor_times();
  state_.sort_others_percent = share_between(sort_start, sort_end);
  state_.others_percent = share_between(stage_from_[static_cast<int>(Stage::addition)], sort_end);
  // The sort runs on one thread: it could have had one processor.
  const ProcessorUse sort_use = use_between(sort_start, sort_end, 1);
  state_.sort_lost_percent = lost_percent(sort_use);
  state_.lost_percent = lost_percent(used_[0] + used_[1] + used_[2] + sort_use);
  // A run stopped meanwhile (Exit, Esc, the window closed) has no score and
  // never ends as a finished one.
  if (stopped()) return;

  write(Section::performance, sort_time_line(state_.sort_ms));
  write(Section::performance, sort_end_line());
  state_.score = final_score(state_.score, state_.sort_ms);
  // The score line and the run's end in one step: whoever reads the line
  // finds the run finished (an unattended run's window holds still from
  // here on), and a new run may start.
  {
    LockGuard hold(text_lock_);
    performance_text_ += score_line(state_.score);
    finished_run_ = run_number_;
  }
  in_progress_.store(false);
  if (observer_ != nullptr) observer_->texts_changed();
  if (stopped()) return;
  if (observer_ != nullptr) observer_->run_ended();
}
