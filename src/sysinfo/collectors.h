// The collectors of the computer information (Windows only).
#pragma once

#include <functional>

#include "sysinfo/sysinfo_core.h"
#include "text/text.h"

// Where a collector's lines go, one line at a time.
using LineSink = std::function<void(const Text& line)>;

// Each reads its part of the facts into `facts` and hands each of its lines
// to `line` as soon as its value is known.
void collect_processor_info(ComputerFacts& facts, const LineSink& line);
void collect_drive_and_memory_info(ComputerFacts& facts, const LineSink& line);
void collect_host_info(ComputerFacts& facts, const LineSink& line);
