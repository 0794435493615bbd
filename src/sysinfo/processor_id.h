// The processor id of the identity report (Windows only).
#pragma once

#include "text/text.h"

// The processor id WMI gives (the first processor's), "" when none. Looked up
// once on a thread of its own while the calling (main) thread goes on
// carrying out the lines the workers send it; kept once found.
Text get_processor_id();

// The processor id WMI gave, kept after the first copy that found one.
extern Text processor_id_cache;
void release_processor_id_cache();  // end of process
