// Test switches of the computer information. The program never sets them; the
// Windows tests and the seam build of the program (quelmo-eval-seams.exe) do,
// before anything runs. All are off unless set.
#pragma once

namespace sysinfo_test {

// WMI gives nothing: no enclosure and no processor, as where it cannot be
// reached.
void set_no_wmi(bool on);
bool no_wmi();

// The shell gives no browser command, as on Windows 7.
void set_no_shell_assoc(bool on);
bool no_shell_assoc();

}  // namespace sysinfo_test
