// The processor id of the identity report: looked up once, kept once found.
#include "sysinfo/processor_id.h"

#include "platform/win/lookup.h"
#include "sysinfo/script_host.h"
#include "sysinfo/sysinfo_core.h"
#include "sysinfo/wmi.h"

namespace {

// The script host first, WMI directly when it gives no id.
Text look_up_processor_id() {
  return clean_outside_text(processor_id(evaluate_script_text(processor_id_script, processor_id_function),
                                         wmi_queries.get().processor_id),
                            kProcessorIdCeiling);
}

// Process-wide (main thread): one lookup serves the start of a run, a Copy
// and the end of the run alike, and every Copy and report after it.
BackgroundLookup g_processor_id(look_up_processor_id);

}  // namespace

void begin_processor_id_lookup() { g_processor_id.begin(); }

Text get_processor_id() { return g_processor_id.get(); }

void release_processor_id_cache() { g_processor_id.release(); }
