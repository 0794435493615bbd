// The computer's identity in an unattended run's file (Windows only).
#pragma once

#include "text/text.h"

// The SMBIOS system UUID that WMI gives, else Windows' MachineGuid, as
// machine_id_from takes them; "" when neither is a real one. Asks WMI, so
// COM must be initialised on the calling thread.
Text read_machine_id();

// read_machine_id on a thread of its own, started at once, while the calling
// (main) thread goes on; get_machine_id waits for it, carrying out the
// messages other threads and programs send meanwhile, and keeps what it
// found. Main thread.
void begin_machine_id_lookup();
Text get_machine_id();
