#include "sysinfo/test_hooks.h"

namespace sysinfo_test {
namespace {
bool g_no_wmi = false;
bool g_no_shell_assoc = false;
Text g_script_class;
ScriptObserver g_script_observer = nullptr;
}  // namespace

void set_script_class(const Text& name) { g_script_class = name; }
Text script_class_name(const Text& normal) { return g_script_class.empty() ? normal : g_script_class; }

void set_script_observer(ScriptObserver observer) { g_script_observer = observer; }
void note_script_evaluation(const Text& function_name) {
  if (g_script_observer != nullptr) g_script_observer(function_name);
}

void set_no_wmi(bool on) { g_no_wmi = on; }
bool no_wmi() { return g_no_wmi; }

void set_no_shell_assoc(bool on) { g_no_shell_assoc = on; }
bool no_shell_assoc() { return g_no_shell_assoc; }

}  // namespace sysinfo_test
