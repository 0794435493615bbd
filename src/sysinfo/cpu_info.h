#pragma once

#include "text/text.h"

// Processor facts filled by query_cpu_info: the manufacturer, which the
// processor line shows. (The clock and the data width have queries of their
// own; nothing else about the processor is read.)
struct CPUInfo {
  Text manufacturer;
};

// The process-wide processor record: made at start-up, filled by the
// processor collector, freed at the end of the process.
extern CPUInfo* cpu_info;
void create_cpu_info();
void release_cpu_info();

// The manufacturer for a 12-byte CPUID vendor string, "Unknown Manufacturer"
// for anything not in the table (exact bytes, letter case included).
Text manufacturer_for_vendor(const Text& vendor);
