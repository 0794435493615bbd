// The Windows queries behind the computer information lines: CPUID and the
// time-stamp counter, drives and memory, host name, registry, machine type
// and the browser command.
#include <winsock2.h>

#include "sysinfo/sysinfo_win.h"

#include <shlwapi.h>

#include <cpuid.h>
#include <x86intrin.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/win/bound_function.h"
#include "platform/win/wide.h"
#include "sysinfo/script_host.h"
#include "sysinfo/wmi.h"

// ---- Processor -----------------------------------------------------------------

namespace {

struct Registers {
  unsigned a = 0, b = 0, c = 0, d = 0;
};

Registers cpuid(unsigned leaf) {
  Registers r;
  __cpuid(leaf, r.a, r.b, r.c, r.d);
  return r;
}

Text register_bytes(unsigned value) {
  Text text(4, '\0');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

}  // namespace

void query_cpu_info(CPUInfo& info) {
  Registers leaf0 = cpuid(0);
  Text vendor = register_bytes(leaf0.b) + register_bytes(leaf0.d) + register_bytes(leaf0.c);
  info.manufacturer = manufacturer_for_vendor(vendor);
}

int64_t measure_cpu_clock_mhz() {
  LARGE_INTEGER frequency;
  frequency.QuadPart = 0;
  QueryPerformanceFrequency(&frequency);
  int64_t start_ticks = static_cast<int64_t>(__rdtsc());
  LARGE_INTEGER count;
  count.QuadPart = 0;
  QueryPerformanceCounter(&count);
  int64_t target =
      static_cast<int64_t>(static_cast<double>(count.QuadPart) + static_cast<double>(frequency.QuadPart));
  // A tight loop, so the tick interval ends as close to the target as the
  // counter allows.
  do {
    QueryPerformanceCounter(&count);
  } while (count.QuadPart < target);
  int64_t end_ticks = static_cast<int64_t>(__rdtsc());
  return mhz_from_ticks(start_ticks, end_ticks);
}

int32_t cpu_data_width() {
  BOOL wow64 = 0;
  IsWow64Process(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)), &wow64);
  return data_width(sizeof(void*) == 8, (wow64 & 1) != 0);
}

Text number_of_processors_text() {
  // The wide form, turned into the program's code page: the value as the
  // environment holds it, whatever the system's ANSI code page.
  const wchar_t* name = L"NUMBER_OF_PROCESSORS";
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return Text();
  std::vector<wchar_t> buffer(size + 1);
  DWORD length = GetEnvironmentVariableW(name, buffer.data(), size + 1);
  if (length == 0 || length > size) return Text();
  return clean_outside_text(from_wide(buffer.data(), static_cast<int>(length)), kProcessorCountCeiling);
}

// ---- Drives and memory ---------------------------------------------------------

namespace {

// The root of a drive letter, upper-cased, as "X:\".
Text drive_root(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return Text(1, letter) + ":\\";
}

uint32_t system_logical_drives() { return GetLogicalDrives(); }
unsigned system_drive_type(const char* root) { return GetDriveTypeA(root); }

}  // namespace

int64_t disk_total_kb(char letter) {
  ULARGE_INTEGER available, total, free;
  if (!GetDiskFreeSpaceExA(drive_root(letter).c_str(), &available, &total, &free)) return -1;
  return static_cast<int64_t>(total.QuadPart >> 10);
}

int64_t disk_free_kb(char letter) {
  ULARGE_INTEGER available, total, free;
  if (!GetDiskFreeSpaceExA(drive_root(letter).c_str(), &available, &total, &free)) return -1;
  return static_cast<int64_t>(available.QuadPart >> 10);
}

const DriveQueries system_drive_queries = {system_logical_drives, system_drive_type, disk_total_kb,
                                           disk_free_kb};

int32_t physical_memory_mb() {
  // Every supported Windows has GlobalMemoryStatusEx.
  uint64_t bytes = 0;
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) bytes = status.ullTotalPhys;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes >> 20));
}

// ---- Host ------------------------------------------------------------------------

namespace {
// Process-wide: whether Windows Sockets has been started (by the first host
// name that found it not started), to be ended with the process.
std::atomic<bool> g_sockets_started{false};

// GetHostNameW, which ws2_32.dll has from Windows 8 on; process-wide, bound
// once (an export stays where it is while its module is loaded).
using GetHostNameWFunction = int(WSAAPI*)(PWSTR, int);
const BoundFunction<GetHostNameWFunction> get_host_name_w{L"ws2_32.dll", "GetHostNameW"};
}  // namespace

void end_sockets() {
  if (g_sockets_started.exchange(false)) WSACleanup();
}

Text host_name() {
  // Windows Sockets is started once per process (a start that failed is
  // tried again by the next host name); the end of the process cleans it up.
  if (!g_sockets_started.load()) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) == 0) g_sockets_started.store(true);
  }
  // The largest name the sockets interface hands out fits in 256 characters,
  // so names of any length come back whole. The name crosses into the
  // program's code page through UTF-16, as every text from Windows does:
  // GetHostNameW where ws2_32.dll has it (Windows 8 on), else the ANSI name
  // read in the system's ANSI code page.
  if (const auto get_name = get_host_name_w.get()) {
    wchar_t wide[256] = {};
    if (get_name(wide, 256) != 0) return Text();
    wide[255] = L'\0';
    return clean_outside_text(from_wide(std::wstring(wide)), kHostNameCeiling);
  }
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer) != 0) return Text();
  buffer[sizeof buffer - 1] = '\0';
  return clean_outside_text(from_code_page(buffer, CP_ACP), kHostNameCeiling);
}

Text machine_type_name() {
  // The script host first, as always; WMI directly when it gives no value
  // (no script control in a 64-bit process, no VBScript).
  const double number = evaluate_script_number(chassis_type_script, chassis_type_function);
  return machine_type_for_code(chassis_code(number, wmi_queries.get().chassis_types));
}

namespace {

// `text` with the environment's variables in it expanded, as Windows expands a
// REG_EXPAND_SZ value: a name the environment lacks (or "%1") stays as it is.
std::wstring with_variables_expanded(const std::wstring& text) {
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  std::vector<wchar_t> expanded(needed + 1, L'\0');
  if (needed != 0 && ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed + 1) != 0) {
    return expanded.data();
  }
  return text;
}

}  // namespace

Text read_registry_text(HKEY root, const Text& path, REGSAM view) {
  size_t last = path.rfind('\\');
  Text key = last == Text::npos ? Text() : path.substr(0, last);
  Text value_name = last == Text::npos ? path : path.substr(last + 1);
  // The key name goes to the system unchanged; under HKEY_CLASSES_ROOT the
  // system itself passes over one leading backslash.
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, to_wide(key).c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return Text();
  std::wstring name = to_wide(value_name);
  DWORD type = 0;
  DWORD size = 0;
  Text result;
  LONG status = RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    DWORD capacity = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    status = RegQueryValueExW(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                              &capacity);
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      std::wstring stored(data.data());  // up to the first terminating zero
      if (type == REG_EXPAND_SZ) stored = with_variables_expanded(stored);
      // One line, but whole: the browser's shortening must see all of it.
      result = clean_outside_text(from_wide(stored), kNoCeiling);
    }
  }
  RegCloseKey(handle);
  return result;
}

// ---- Browser -------------------------------------------------------------------

namespace {

// ASSOCF_IS_PROTOCOL (Windows 8 on): the name is a protocol, and the answer
// follows the user's choice for it. MinGW's shlwapi.h shows it only to
// programs that target Windows 8.
constexpr ASSOCF assoc_is_protocol = 0x00001000;

// Process-wide, bound once, as every function bound at run time.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
const BoundFunction<RtlGetVersionFunction> rtl_get_version{L"ntdll.dll", "RtlGetVersion"};

// Whether this Windows is 6.2 (Windows 8) or later, as the system itself says:
// RtlGetVersion answers the true version whatever the manifest lists
// (GetVersionEx answers at most what the manifest names).
bool windows_8_or_later() {
  const auto get_version = rtl_get_version.get();
  if (get_version == nullptr) return false;
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (get_version(&version) != 0) return false;
  return version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2);
}

// The command the shell runs for "http" "open", following the user's choice;
// "" where the shell gives none (before Windows 8, a failed call, no text).
// Its variables are expanded as the registry read expands an expandable
// value: the shell may hand a REG_EXPAND_SZ command over as it is stored.
Text shell_browser_command() {
  if (!windows_8_or_later()) return Text();
  const ASSOCF flags = assoc_is_protocol | ASSOCF_NOTRUNCATE;
  // A buffer that holds any usual command; a longer one is not cut
  // (ASSOCF_NOTRUNCATE) but asked again with the length the shell names.
  std::vector<wchar_t> buffer(1024, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const HRESULT hr = AssocQueryStringW(flags, ASSOCSTR_COMMAND, L"http", L"open", buffer.data(), &length);
    if (hr == S_OK) {
      buffer.back() = L'\0';
      // One line, but whole: the browser's shortening must see all of it.
      return clean_outside_text(from_wide(with_variables_expanded(buffer.data())), kNoCeiling);
    }
    const bool too_small = hr == E_POINTER || hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (!too_small || length <= buffer.size()) break;
    buffer.assign(length + 1, L'\0');
  }
  return Text();
}

Text registry_text_at(RegistryRoot root, const Text& path) {
  return read_registry_text(root == RegistryRoot::current_user ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT, path);
}

}  // namespace

const BrowserQueries system_browser_queries = {shell_browser_command, registry_text_at};

Replaceable<BrowserQueries> browser_queries(system_browser_queries);
