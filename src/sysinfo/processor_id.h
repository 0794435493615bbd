// The processor id of the identity report (Windows only).
#pragma once

#include "text/text.h"

// The processor id WMI gives (the first processor's), "" when none. Looked up
// once on a thread of its own while the calling (main) thread goes on
// carrying out the lines the workers send it; kept once found.
Text get_processor_id();

// Frees the id kept (the end of the process; a test's fresh start).
void release_processor_id_cache();
