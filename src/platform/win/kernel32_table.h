// The five kernel32 functions the program calls through its own table. Each
// entry is bound by name on its first call; a missing function is fatal
// (message naming kernel32.dll and the function, then exit code -1).
#pragma once

#include <windows.h>

namespace k32 {
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
DWORD GetLogicalDrives();
UINT GetDriveTypeA(const char* root);
}  // namespace k32

// Test seam of the table: the entry of this name is treated as missing (""
// : none). The program never sets it; the seam build and the tests do.
namespace platform_test {
void set_missing_kernel32_function(const char* name);
}  // namespace platform_test
