// The processor id of the identity report: looked up once, kept once found.
#include "sysinfo/processor_id.h"

#include <objbase.h>

#include "platform/win/waits.h"
#include "sysinfo/script_host.h"
#include "sysinfo/sysinfo_core.h"
#include "sysinfo/wmi.h"

namespace {
// Process-wide: the id is looked up once for every Copy and report, and kept
// once found.
Text processor_id_cache;
}  // namespace

void release_processor_id_cache() { free_text(processor_id_cache); }

namespace {

// The lookup itself, on a thread of its own: a COM apartment of its own, so
// the main thread can go on writing the workers' lines while WMI answers.
DWORD WINAPI look_up_processor_id(void* result) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The script host first, WMI directly when it gives no id.
  *static_cast<Text*>(result) = processor_id(evaluate_script_text(processor_id_script, processor_id_function),
                                             wmi_queries.get().processor_id);
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace

Text get_processor_id() {
  if (processor_id_cache.empty()) {
    // An empty answer is asked again next time.
    Text found;
    HANDLE thread = CreateThread(nullptr, 0, look_up_processor_id, &found, 0, nullptr);
    if (thread != nullptr) {
      wait_serving_sent_messages(INFINITE, thread);
      CloseHandle(thread);
    } else {
      look_up_processor_id(&found);  // no thread to be had: here, then
    }
    processor_id_cache = clean_outside_text(found, kProcessorIdCeiling);
  }
  return processor_id_cache;
}
