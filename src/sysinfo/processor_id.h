// The processor id of the identity report (Windows only).
#pragma once

#include "text/text.h"

// The processor id WMI gives (the first processor's), "" when none. Looked up
// once on a thread of its own while the calling (main) thread goes on
// carrying out the lines the workers send it; kept once found. A lookup
// already under way (begin_processor_id_lookup, or a call this one came in
// the middle of) is waited for rather than made again. Main thread.
Text get_processor_id();

// Starts the lookup on its thread and returns at once, unless the id is known
// or being looked up: a later get_processor_id then finds it ready, or waits
// only for the rest. Main thread.
void begin_processor_id_lookup();

// Frees the id kept (the end of the process; a test's fresh start).
void release_processor_id_cache();
