// The Windows queries behind the computer information lines and the clipboard
// report.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/replaceable.h"
#include "sysinfo/cpu_info.h"
#include "sysinfo/sysinfo_core.h"
#include "text/text.h"

// Processor.
void query_cpu_info(CPUInfo& info);  // CPUID
int64_t measure_cpu_clock_mhz();     // time-stamp counter over one second
int32_t cpu_data_width();            // 64 under WOW64, else 32
Text number_of_processors_text();    // NUMBER_OF_PROCESSORS as the environment holds it, as one line

// Drives and memory.
int64_t disk_total_kb(char letter);  // -1 when the query fails
int64_t disk_free_kb(char letter);   // space available to this user; -1 on failure
int32_t physical_memory_mb();
extern const DriveQueries system_drive_queries;

// Host.
Text host_name();  // as one line (clean_outside_text)
Text machine_type_name();
// The text value at `path` under `root`: the part after the last backslash
// names the value (empty: the default value), the part before it the key.
// REG_SZ as stored, REG_EXPAND_SZ expanded, anything else the empty text;
// control bytes become "?" (clean_outside_text, no ceiling). `view` may add
// KEY_WOW64_64KEY to read the 64-bit registry from the 32-bit program.
Text read_registry_text(HKEY root, const Text& path, REGSAM view = 0);
// The browser command's sources on this system: the shell (AssocQueryStringW
// from Windows 8 on) and the registry.
extern const BrowserQueries system_browser_queries;
// The table in place: browser_queries.get(); a test puts another there with
// browser_queries.replace(&table) (nullptr: the system's again).
extern Replaceable<BrowserQueries> browser_queries;

// The end of Windows Sockets, started by the host name query (nothing when
// it was never started). End of process.
void end_sockets();
