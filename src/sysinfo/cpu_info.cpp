/*
 * Maps a CPUID vendor string to a manufacturer name by searching a fixed table in order, whole
 * string against whole string.
 */
#include "sysinfo/cpu_info.h"

Text manufacturer_for_vendor(const Text& vendor) {
  struct Row {
    const char* vendor;
    const char* manufacturer;
  };
  static const Row rows[] = {
      {"GenuineIntel", "Intel Corporation"},
      {"UMC UMC UMC ", "United Microelectronics Corp."},
      {"AuthenticAMD", "Advanced Micro Devices"},
      {"AMD ISBETTER", "Advanced Micro Devices"},
      {"CyrixInstead", "Cyrix Corp., VIA Inc."},
      {"NexGenDriven", "NexGen Inc., Advanced Micro Devices"},
      {"CentaurHauls", "IDT\\Centaur, Via Inc."},
      {"RiseRiseRise", "Rise"},
      {"GenuineTMx86", "Transmeta"},
      {"TransmetaCPU", "Transmeta"},
      {"Geode By NSC", "National Semiconductor"},
  };
  for (const Row& row : rows) {
    // Only an exact match returns, so a differently cased or shorter string falls through to the
    // default. Two rows can share one manufacturer.
    if (vendor == row.vendor) return row.manufacturer;
  }
  return "Unknown Manufacturer";
}
