// The collectors of the computer information box (Windows only).
#pragma once

#include "sysinfo/sysinfo_core.h"
#include "text/text.h"

// Each reads its part of the facts into `facts` and appends its lines, one
// line as soon as its value is known.
void collect_processor_info(ComputerFacts& facts);
void collect_drive_and_memory_info(ComputerFacts& facts);
void collect_host_info(ComputerFacts& facts);
