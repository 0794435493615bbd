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

// Process-wide (main thread): the lookup under way (nullptr: none) and where
// its thread puts the answer, read once the thread has ended; one lookup
// serves the start of a run, a Copy and the end of the run alike.
HANDLE g_lookup = nullptr;
Text g_found;

}  // namespace

void begin_processor_id_lookup() {
  if (!processor_id_cache.empty() || g_lookup != nullptr) return;
  g_found = Text();
  g_lookup = CreateThread(nullptr, 0, look_up_processor_id, &g_found, 0, nullptr);
}

Text get_processor_id() {
  if (!processor_id_cache.empty()) return processor_id_cache;
  begin_processor_id_lookup();
  if (g_lookup == nullptr) {
    // No thread to be had: here, then.
    Text found;
    look_up_processor_id(&found);
    processor_id_cache = clean_outside_text(found, kProcessorIdCeiling);
    return processor_id_cache;
  }
  // A handle of this wait's own: a call made while this one serves a sent
  // message (a Copy inside the end of a run) waits for the same lookup and,
  // back first, closes the lookup's handle.
  HANDLE mine = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), g_lookup, GetCurrentProcess(), &mine, SYNCHRONIZE, FALSE, 0)) {
    mine = nullptr;
  }
  wait_serving_sent_messages(INFINITE, mine != nullptr ? mine : g_lookup);
  if (mine != nullptr) CloseHandle(mine);
  // The first wait back takes the answer; an empty one is asked again next time.
  if (g_lookup != nullptr && WaitForSingleObject(g_lookup, 0) == WAIT_OBJECT_0) {
    CloseHandle(g_lookup);
    g_lookup = nullptr;
    processor_id_cache = clean_outside_text(g_found, kProcessorIdCeiling);
  }
  return processor_id_cache;
}
