// The collectors of the computer information box, the processor id of the
// clipboard report (Windows only).
#pragma once

#include "sysinfo/sysinfo_core.h"
#include "text/text.h"

// Each reads its part of the facts into `facts` and appends its lines, one
// line as soon as its value is known.
void collect_processor_info(ComputerFacts& facts);
void collect_drive_and_memory_info(ComputerFacts& facts);
void collect_host_info(ComputerFacts& facts);

// The processor id WMI gives (the first processor's), "" when none. Looked up
// once on a thread of its own while the calling (main) thread goes on
// carrying out the lines the workers send it; kept once found.
Text get_processor_id();

// The processor id WMI gave, kept after the first copy that found one.
extern Text processor_id_cache;
void release_processor_id_cache();  // end of process

// The end of Windows Sockets, started by the host name query (nothing when
// it was never started). End of process.
void end_sockets();
