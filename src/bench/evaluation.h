// A performance evaluation run: one object that owns what a run measured, the
// facts its collectors read, the two texts its lines make up, whether it is in
// progress, its stop flag and its lock; and the observer it tells of what
// happens.
//
// A run is a chain: each stage's last reporting worker (its finisher) writes
// the stage's lines and launches the next stage while it holds the
// evaluation's lock; the logarithm stage's finisher runs the sort and writes
// the score.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "sysinfo/sysinfo_core.h"
#include "text/text.h"

struct StageBlock {
  int32_t start_tick;
  int32_t thread_count;
  int32_t loop_count;
  float thread_ms_total;   // each addition made in double precision
  int32_t elapsed_ms;      // the stage's time as its total line shows it
  int32_t others_percent;  // the share of the computer's processor time other programs took meanwhile (-1:
                           // unknown)
  int32_t lost_percent;    // the share of the processor time its threads could have had that the program
                           // did not get (-1: unknown)
};

// What a run measured: the figures its performance lines were made of.
struct EvaluationState {
  float score;  // ms sum during a run, the score in seconds after the sort stage
  StageBlock addition;
  StageBlock multiplication;
  StageBlock logarithm;
  int32_t sort_elements;
  int32_t sort_ms;
  int32_t sort_others_percent;  // as a stage's, during the sort (-1: unknown)
  int32_t others_percent;       // from the first stage's launch to the sort's end (-1: unknown)
  int32_t sort_lost_percent;    // as a stage's, during the sort (one thread)
  int32_t lost_percent;         // of the four stages together (-1: unknown)
};

// The run's two texts: the computer information and the performance lines.
enum class Section { computer, performance };

// What a run tells whoever watches it (the main window; a test's recorder).
// Each is called on the thread where it happens, and returns once the
// observer has taken it in: a worker that wrote a line waits until then.
class RunObserver {
 public:
  // The run's texts have changed: lines added at the end of either, or both
  // emptied as a new run starts. Evaluation::text_since says what changed.
  virtual void texts_changed() = 0;
  // The run has ended: its score line is written. On the thread that wrote it.
  virtual void run_ended() = 0;

 protected:
  ~RunObserver() = default;
};

// What a reader of the texts has taken so far: the run and the length of each
// text it has seen.
struct TextsSeen {
  uint32_t run = 0;
  size_t computer = 0;
  size_t performance = 0;
};

// What was written since a TextsSeen.
struct TextsAdded {
  bool new_run = false;  // a new run has begun since: what was seen is gone
  Text computer;
  Text performance;
};

// A finished run as its files show it: the facts and figures its lines were
// made of, and the lines themselves.
struct RunRecord {
  ComputerFacts computer;
  EvaluationState evaluation;
  Text computer_text;
  Text performance_text;
};

enum class Stage { addition, multiplication, logarithm };

class Evaluation {
 public:
  Evaluation();
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  // Who is told (nullptr: nobody). Before a run starts.
  void observe(RunObserver* observer);

  // Main thread: empties both texts, zeroes the per-run figures and counters;
  // the run is in progress from here.
  void reset_evaluation();
  // The stages. A finisher calls the next one; the start of a run calls the first.
  void launch_addition_stage();
  void launch_multiplication_stage();
  void launch_logarithm_stage();
  void run_sort_stage();

  // Ends the evaluation for good (the main window has gone, or the process is
  // ending): from here on no stage launches workers, the workers leave their
  // loops at their next pass and none of them reports in, so none touches the
  // lock or a text again. Any thread.
  void stop_evaluation();
  bool stopped() const { return stopped_.load(std::memory_order_seq_cst); }
  // The flag itself, for a loop that looks at it once per pass: a relaxed
  // load is one plain read, which leaves the loop's own work as it is.
  const std::atomic<bool>& stop_flag() const { return stopped_; }

  // True from reset_evaluation until the score line of that run is written.
  bool in_progress() const { return in_progress_.load(); }
  // Whether run number `run` has written its score line.
  bool finished(uint32_t run) const;

  // Adds `line` at the end of a text and tells the observer. Any thread.
  void write(Section section, const Text& line);
  // The run's number (counts the resets) and what was written since `seen`,
  // which is brought up to date. Any thread.
  uint32_t run_number() const;
  TextsAdded text_since(TextsSeen& seen) const;
  Text text(Section section) const;

  // The facts the collectors read; written on the main thread at the start.
  ComputerFacts& facts() { return facts_; }
  // The figures, as they stand. The workers' finisher writes them holding
  // the evaluation's lock, and writes the run's lines (telling the observer)
  // while it holds it: read them once the run has ended, or from the
  // observer's texts_changed on the thread that writes the line.
  const EvaluationState& figures() const { return state_; }
  // The whole record, taken at once: call it once the run has ended.
  RunRecord record() const;
  // How many workers of a stage have reported in this run.
  int32_t reported(Stage stage) const;

  // The pieces a stage's worker runs (see bench/stages.h).
  void worker(Stage stage);

 private:
  struct WorkerStart {
    Evaluation* run;
    Stage stage;
  };
  // A reading of the processor times, and whether there was one.
  struct Reading {
    bool read = false;
    ProcessorTimes times;
  };
  static Reading read_processor_times();
  static int32_t share_between(const Reading& from, const Reading& to);
  static ProcessorUse use_between(const Reading& from, const Reading& to, int32_t threads);

  void launch_stage(Stage stage);
  void complete_stage(Stage stage);
  void report_in(Stage stage, int32_t elapsed_ms);
  StageBlock& block_of(Stage stage);
  int32_t& done_of(Stage stage);
  static void worker_entry(void* start);

  RunObserver* observer_ = nullptr;
  RecursiveLock lock_;  // the evaluation's lock: the counters and time sums
  EvaluationState state_{};
  int32_t done_[3] = {0, 0, 0};
  WorkerStart starts_[3];
  Reading stage_from_[3];  // each stage's reading at its launch
  ProcessorUse used_[3];   // what each finished stage could have had and got
  ComputerFacts facts_;
  std::atomic<bool> in_progress_{false};
  std::atomic<bool> stopped_{false};
  // The texts and the run number, under their own lock: a reader (the
  // window, on its own thread) never waits for the evaluation's lock.
  mutable RecursiveLock text_lock_;
  uint32_t run_number_ = 0;
  uint32_t finished_run_ = 0;  // the number of the last run that wrote its score
  Text computer_text_;
  Text performance_text_;
};

// Windows: the start of a run on the main thread: the texts emptied, the
// computer information collected and the first stage launched. The run goes
// on in the stages' workers; the observer hears when it is over.
void start_evaluation(Evaluation& run);
