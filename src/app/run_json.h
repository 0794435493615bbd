// The result of an unattended evaluation as one JSON object: the computer's
// facts, each stage's figures and the score, rendered from the run's record
// (the values both boxes' lines were made from), each number written as the
// very text its line shows.
#pragma once

#include <string>

#include "bench/evaluation.h"
#include "text/text.h"

// What the file says beside the run's record.
struct RunContext {
  Text time;          // local time with its offset, as iso_local_time gives it
  Text processor_id;  // "" when none was found (null in the file)
  Text machine_id;    // read_machine_id's: "" when none was found (null in the file)
  Text version;       // "1.0"
  Text form;          // "win32" or "win64"
  Text build;         // the commit the program was built from, or "unknown"
};

// The object as UTF-8 text. `to_utf8` turns the program's code page 936
// texts into UTF-8.
std::string run_json(const RunRecord& run, const RunContext& context,
                     std::string (*to_utf8)(const Text& text));

// "2026-12-11T18:57:48+08:00": a local time of day and its offset from UTC in
// minutes, east positive ("+00:00" at UTC).
Text iso_local_time(int year, int month, int day, int hour, int minute, int second, int offset_minutes);
