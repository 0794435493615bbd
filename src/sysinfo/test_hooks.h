// Test switches of the computer information. The program never sets them; the
// Windows tests and the seam build of the program (quelmo-eval-seams.exe) do,
// before anything runs. All are off unless set.
#pragma once

#include "text/text.h"

namespace sysinfo_test {

// The class the script host creates instead of the script control ("": the
// normal one).
void set_script_class(const Text& name);
Text script_class_name(const Text& normal);

// Told the name of each script function the bridge evaluates.
using ScriptObserver = void (*)(const Text& function_name);
void set_script_observer(ScriptObserver observer);
void note_script_evaluation(const Text& function_name);

// The tables of WMI's answers and of the browser command's sources are put in
// place with wmi_queries.replace (sysinfo/wmi.h) and browser_queries.replace
// (sysinfo/sysinfo_win.h).

}  // namespace sysinfo_test
