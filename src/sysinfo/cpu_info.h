#pragma once

#include "text/text.h"

// Processor facts filled by query_cpu_info: the manufacturer, which the
// processor line shows. (The clock and the data width have queries of their
// own; nothing else about the processor is read.)
struct CPUInfo {
  Text manufacturer;
};

// The manufacturer for a 12-byte CPUID vendor string, "Unknown Manufacturer"
// for anything not in the table (exact bytes, letter case included).
Text manufacturer_for_vendor(const Text& vendor);
