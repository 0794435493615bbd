/*
 * Keeps the script-class override and the evaluation observer in file-local globals, each empty or
 * null until its setter runs, and reads them back in the functions below.
 */
#include "sysinfo/test_hooks.h"

namespace sysinfo_test {
namespace {
Text g_script_class;
ScriptObserver g_script_observer = nullptr;
}  // namespace

void set_script_class(const Text& name) { g_script_class = name; }
// An empty override yields `normal` unchanged.
Text script_class_name(const Text& normal) { return g_script_class.empty() ? normal : g_script_class; }

void set_script_observer(ScriptObserver observer) { g_script_observer = observer; }
void note_script_evaluation(const Text& function_name) {
  if (g_script_observer != nullptr) g_script_observer(function_name);
}

}  // namespace sysinfo_test
