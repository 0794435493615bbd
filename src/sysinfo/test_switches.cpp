/*
 * Holds both test switches as file-local flags, false until set; each getter returns the last
 * value set.
 */
#include "sysinfo/test_switches.h"

namespace sysinfo_test {
namespace {
bool g_no_wmi = false;
bool g_no_shell_assoc = false;
}  // namespace

void set_no_wmi(bool on) { g_no_wmi = on; }
bool no_wmi() { return g_no_wmi; }

void set_no_shell_assoc(bool on) { g_no_shell_assoc = on; }
bool no_shell_assoc() { return g_no_shell_assoc; }

}  // namespace sysinfo_test
