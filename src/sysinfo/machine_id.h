// The computer's identity in an unattended run's file (Windows only).
#pragma once

#include "text/text.h"

// The SMBIOS system UUID that WMI gives, else Windows' MachineGuid, as
// machine_id_from takes them; "" when neither is a real one. Asks WMI, so
// COM must be initialised on the calling thread.
Text read_machine_id();
