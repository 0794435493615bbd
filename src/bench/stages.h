// The pieces of the evaluation that others call directly: the workers' loops
// (the loop benchmark, the tests), the line texts and the texts of their
// figures (the JSON of an unattended run), the sort, and the stage sizes
// (which the tests and the seam build replace).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "bench/evaluation.h"
#include "platform/replaceable.h"
#include "text/text.h"

// The timed loops of one worker: two nested loops of block.loop_count
// iterations each around the stage's operation. Every iteration really runs,
// at any optimisation level. Once `stopped` is set (the evaluation's stop
// flag) they return at the start of their next outer pass.
void run_addition_loops(const StageBlock& block, const std::atomic<bool>& stopped);
void run_multiplication_loops(const StageBlock& block, const std::atomic<bool>& stopped);
void run_logarithm_loops(const StageBlock& block, const std::atomic<bool>& stopped);

// The natural logarithm the logarithm loops call. On Windows it is the C
// runtime's own `log`, exported by msvcrt.dll and bound through the import
// table when the program loads: the logarithm that Windows provides on the
// machine being rated, not a copy compiled into the program. Natively (the
// unit tests) it is the C library's.
using LogarithmFunction = double (*)(double);
LogarithmFunction logarithm_function();

// Milliseconds from `from` to `to` on the tick counter, modulo 2^32, so a wrap
// of the counter in between still gives the right time.
int32_t ticks_between(int32_t from, int32_t to);

// The report lines of a stage's completion and of the sort stage, and the
// texts of their figures, which the lines are made of.
Text average_text(float thread_ms_total, int32_t thread_count);  // seconds, 3 decimals
Text total_text(Stage stage, int32_t elapsed_ms);                // seconds, the stage's decimals
Text sort_time_text(int32_t sort_ms);                            // seconds, 1 decimal
Text score_text(float score);                                    // 6 significant digits
Text launch_line(Stage stage, int32_t thread_count, int32_t loop_count);
Text average_line(Stage stage, float thread_ms_total, int32_t thread_count);
Text total_line(Stage stage, int32_t elapsed_ms);
Text end_line(Stage stage);
Text sort_start_line(int32_t elements);
Text sort_time_line(int32_t sort_ms);
Text sort_end_line();
Text score_line(float score);

// `ms` added to a single-precision sum, the addition made in double precision.
float add_ms(float sum, int32_t ms);
// The score in seconds from the three stages' sum (ms) and the sort time.
float final_score(float stage_sum_ms, int32_t sort_ms);

// The sort stage's generator: a Park-Miller minimal standard generator
// (std::minstd_rand) seeded with the tick value; random_between maps its
// output onto low..high, both included, without bias by rejecting the draws
// above the largest whole multiple of the range. Per thread.
void seed_random(int32_t seed);
int32_t random_between(int32_t low, int32_t high);

// Fills every element with random_between(0, 1048576), then sorts them with
// the exchange sort over all ordered pairs (i, j): exchange when a[i] < a[j].
// The array ends in ascending order, unless `stopped` is set meanwhile: the
// sort then returns at the start of its next outer pass.
void fill_random(std::span<int32_t> values);
void exchange_sort(std::span<int32_t> values, const std::atomic<bool>& stopped);

// The sizes of the stages: the program's own, unless a test has put a table
// of its own in place (small runs for the tests and the seam build).
struct StageSizes {
  int32_t addition_loops;
  int32_t multiplication_loops;
  int32_t logarithm_loops;
  int32_t sort_elements;
};
extern const StageSizes kProgramStageSizes;
extern Replaceable<StageSizes> stage_sizes;

// The sizes the stages use now.
int32_t stage_loop_count(Stage stage);
int32_t sort_element_count();
