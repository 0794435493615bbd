// The computer's identity: the board's UUID through WMI, else the GUID
// Windows made when it was installed.
#include "sysinfo/machine_id.h"

#include "platform/win/lookup.h"
#include "sysinfo/sysinfo_core.h"
#include "sysinfo/sysinfo_win.h"
#include "sysinfo/wmi.h"

Text read_machine_id() {
  const Text board = clean_outside_text(variant_to_text(query_wmi_product_uuid().variant), kNoCeiling);
  if (const Text id = machine_id_from(board, Text()); !id.empty()) return id;
  // The 64-bit registry's value also for the 32-bit program on 64-bit
  // Windows (32-bit Windows ignores the flag): WOW64 keeps no copy of it.
  const Text guid = read_registry_text(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\MachineGuid",
                                       KEY_WOW64_64KEY);
  return machine_id_from(Text(), guid);
}

namespace {
// Process-wide (main thread): looked up once, as an unattended run starts.
BackgroundLookup g_machine_id(read_machine_id);
}  // namespace

void begin_machine_id_lookup() { g_machine_id.begin(); }

Text get_machine_id() { return g_machine_id.get(); }
