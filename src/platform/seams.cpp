/*
 * Keeps the seam switches as plain globals that the setters overwrite and the getters read back;
 * an empty script class means the caller's normal one, and a null observer leaves evaluations
 * unreported.
 */
#include "platform/seams.h"

namespace seams {
namespace {
Text g_missing_kernel32_function;
Text g_script_class;
ScriptObserver g_script_observer = nullptr;
}  // namespace

void set_missing_kernel32_function(const Text& name) { g_missing_kernel32_function = name; }
const Text& missing_kernel32_function() { return g_missing_kernel32_function; }

void set_script_class(const Text& name) { g_script_class = name; }
Text script_class_name(const Text& normal) { return g_script_class.empty() ? normal : g_script_class; }

void set_script_observer(ScriptObserver observer) { g_script_observer = observer; }
void note_script_evaluation(const Text& function_name) {
  if (g_script_observer != nullptr) g_script_observer(function_name);
}

}  // namespace seams
