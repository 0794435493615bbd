// The seam build of the program (quelmo-eval-seams.exe, driven only by the
// end-to-end tests): its start switches test seams on from QUELMO_SEAM_*
// environment variables, then runs the program as shipped.
//   QUELMO_SEAM_LOOPS="a,m,l,s"      loop counts and sort size (0 keeps a value)
//   QUELMO_SEAM_SCRIPT_CLASS=<name>  the script host creates this class
//   QUELMO_SEAM_SCRIPT_LOG=<path>    each script function evaluated is appended
//   QUELMO_SEAM_SHELL_LOG=<path>     the blog address is appended instead of opened
//   QUELMO_SEAM_APPEND_LOG=<path>    the time each worker's line took to be shown (ms) is appended
//   QUELMO_SEAM_FAIL_MAIN_WINDOW=1   the main window's first control has a class
//                                    that does not exist, so the window cannot be made
//   QUELMO_SEAM_CLOSE_WHILE_MADE=1   the main window is asked to close while it is
//                                    being made, as another program may ask
//   QUELMO_SEAM_NO_WMI=1             WMI gives nothing (the machine facts' fallback)
//   QUELMO_SEAM_WMI_OUT_OF_MEMORY=1  asking WMI runs out of memory (a fatal stop)
//   QUELMO_SEAM_NO_SHELL_ASSOC=1     the shell gives no browser command, as on Windows 7
//   QUELMO_SEAM_SLOW_PROCESSOR_ID=<ms> WMI's processor id takes that long to come
//                                    (with a script host that gives none: QUELMO_SEAM_SCRIPT_CLASS)
//   QUELMO_SEAM_PROCESSOR_ID_AFTER_SCORE=<ms> WMI's processor id comes that long after
//                                    the run's score is written (likewise)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench/stages.h"
#include "platform/win/wide.h"
#include "sysinfo/sysinfo_win.h"
#include "sysinfo/script_host.h"
#include "sysinfo/wmi.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/scaffold.h"

namespace {

// The program's parts as the variables make them: the shipped program's but
// where a variable asks for another.
ProgramParts g_parts{};

std::wstring g_script_log;
std::wstring g_shell_log;
std::wstring g_append_log;

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

// The variable's value, or false when it is not set.
bool read_variable(const wchar_t* name, std::wstring& value) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return false;
  value.assign(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), needed);
  value.resize(got < needed ? got : 0);
  return true;
}

// "a,m,l,s": four whole numbers; a missing or unreadable one keeps the
// program's own size.
StageSizes g_sizes = kProgramStageSizes;

void apply_loops(const Text& spec) {
  int32_t* const sizes[4] = {&g_sizes.addition_loops, &g_sizes.multiplication_loops, &g_sizes.logarithm_loops,
                             &g_sizes.sort_elements};
  const char* p = spec.c_str();
  for (int i = 0; i < 4 && *p != '\0'; ++i) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end != p && value > 0) *sizes[i] = static_cast<int32_t>(value);
    p = end;
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  stage_sizes.replace(&g_sizes);
}

void append_to_file(const std::wstring& path, const Text& bytes) {
  std::lock_guard<std::mutex> hold(log_mutex());
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// Script functions evaluated in a control of the class QUELMO_SEAM_SCRIPT_CLASS
// names (the script control where it names none), each one appended to the
// QUELMO_SEAM_SCRIPT_LOG file (where it names one) before it is evaluated.
Text g_script_class = kScriptControlClass;

void log_script_evaluation(const Text& function_name) {
  if (!g_script_log.empty()) append_to_file(g_script_log, function_name + "\r\n");
}
Text seam_script_text(const Text& script, const Text& function_name) {
  log_script_evaluation(function_name);
  return script_function_text(g_script_class, script, function_name);
}
double seam_script_number(const Text& script, const Text& function_name) {
  log_script_evaluation(function_name);
  return script_function_number(g_script_class, script, function_name);
}
const ScriptEvaluation kSeamScriptEvaluation = {seam_script_text, seam_script_number};

// The blog address appended to the QUELMO_SEAM_SHELL_LOG file instead of opened.
void log_shell_open(const Text& address) { append_to_file(g_shell_log, address + "\r\n"); }
const ShellOpener kLoggingShell = {log_shell_open};

// The run's lines as the main window takes them in, each one written from
// another thread than the main one timed from the worker's call to its
// return (the workers wait that long for their line to be shown), the time
// logged in milliseconds (where QUELMO_SEAM_APPEND_LOG names a file); and the
// moment the run tells of its end.
DWORD g_main_thread = 0;
HANDLE g_run_scored = nullptr;  // set once the run has told of its end

class TimedObserver final : public RunObserver {
 public:
  explicit TimedObserver(RunObserver& window) : window_(window) {}
  void texts_changed() override {
    LARGE_INTEGER start{}, end{}, frequency{};
    QueryPerformanceCounter(&start);
    window_.texts_changed();
    if (g_append_log.empty() || GetCurrentThreadId() == g_main_thread) return;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    char line[32];
    std::snprintf(line, sizeof line, "%.3f\r\n",
                  static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                      static_cast<double>(frequency.QuadPart));
    append_to_file(g_append_log, line);
  }
  void run_ended() override {
    if (g_run_scored != nullptr) SetEvent(g_run_scored);
    window_.run_ended();
  }

 private:
  RunObserver& window_;
};

RunObserver& timed_observer(MainWindow& window) {
  static TimedObserver timed(window);
  return timed;
}

// The main window with its first control of a class that does not exist, so
// that the window cannot be made.
std::vector<ControlSpec> g_failing_controls;
WindowDefinition g_failing_main_window;

void make_main_window_fail() {
  const WindowDefinition& own = *g_parts.main_window;
  g_failing_controls.assign(own.controls.begin(), own.controls.end());
  if (g_failing_controls.empty()) return;
  g_failing_controls[0].window_class = L"QuelmoNoSuchClass";
  g_failing_main_window = own;
  g_failing_main_window.controls = g_failing_controls;
  g_parts.main_window = &g_failing_main_window;
}

// The main window sent a close while it is being made, as another program's
// close may come when the program has just started.
const WindowDefinition* g_own_main_window = nullptr;
WindowDefinition g_closing_main_window;

bool created_with_a_close(Window& window, const void* data) {
  SendMessageW(window.hwnd, WM_CLOSE, 0, 0);
  return g_own_main_window->created(window, data);
}

void ask_main_window_to_close_while_made() {
  g_own_main_window = g_parts.main_window;
  g_closing_main_window = *g_own_main_window;
  g_closing_main_window.created = created_with_a_close;
  g_parts.main_window = &g_closing_main_window;
}

// WMI that gives nothing: no enclosure and no processor, as where it cannot
// be reached.
std::vector<WmiValue> no_chassis_types() { return {}; }
WmiValue no_processor_id() { return WmiValue{}; }
const WmiQueries kNoWmi = {no_chassis_types, no_processor_id};

// WMI whose processor id takes a while, as on a busy or remote-managed
// computer: what happens while the program waits for it.
DWORD g_processor_id_delay = 0;
WmiValue slow_processor_id() {
  Sleep(g_processor_id_delay);
  return query_wmi_processor_id();
}
const WmiQueries kSlowProcessorId = {query_wmi_chassis_types, slow_processor_id};

// WMI whose processor id comes a while after the run's score, however early
// it was asked for: what happens while the end of a run waits for it.
WmiValue processor_id_after_score() {
  WaitForSingleObject(g_run_scored, INFINITE);
  Sleep(g_processor_id_delay);
  return query_wmi_processor_id();
}
const WmiQueries kProcessorIdAfterScore = {query_wmi_chassis_types, processor_id_after_score};

// WMI whose answers cannot be held: each question runs out of memory.
std::vector<WmiValue> chassis_types_out_of_memory() { throw std::bad_alloc(); }
WmiValue processor_id_out_of_memory() { throw std::bad_alloc(); }
const WmiQueries kWmiOutOfMemory = {chassis_types_out_of_memory, processor_id_out_of_memory};

// A shell that gives no browser command, as on Windows 7; the registry as ever.
Text no_shell_command() { return Text(); }
Text system_registry_text(RegistryRoot root, const Text& path) {
  return system_browser_queries.registry_text(root, path);
}
const BrowserQueries kNoShellAnswer = {no_shell_command, system_registry_text};

void install_seams_from_environment() {
  g_parts = shipped_program_parts();
  std::wstring value;
  if (read_variable(L"QUELMO_SEAM_LOOPS", value)) apply_loops(from_wide(value));
  if (read_variable(L"QUELMO_SEAM_SCRIPT_CLASS", value) && !value.empty()) g_script_class = from_wide(value);
  if (read_variable(L"QUELMO_SEAM_SCRIPT_LOG", value)) g_script_log = value;
  if (g_script_class != kScriptControlClass || !g_script_log.empty()) {
    script_evaluation.replace(&kSeamScriptEvaluation);
  }
  if (read_variable(L"QUELMO_SEAM_SHELL_LOG", value) && !value.empty()) {
    g_shell_log = value;
    shell_opener.replace(&kLoggingShell);
  }
  if (read_variable(L"QUELMO_SEAM_APPEND_LOG", value) && !value.empty()) {
    g_append_log = value;
    g_main_thread = GetCurrentThreadId();
    g_parts.observer_for = timed_observer;
  }
  if (read_variable(L"QUELMO_SEAM_PROCESSOR_ID_AFTER_SCORE", value) && !value.empty()) {
    g_processor_id_delay = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
    g_run_scored = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_parts.observer_for = timed_observer;
    wmi_queries.replace(&kProcessorIdAfterScore);
  }
  if (read_variable(L"QUELMO_SEAM_FAIL_MAIN_WINDOW", value) && value == L"1") make_main_window_fail();
  if (read_variable(L"QUELMO_SEAM_CLOSE_WHILE_MADE", value) && value == L"1")
    ask_main_window_to_close_while_made();
  if (read_variable(L"QUELMO_SEAM_NO_WMI", value) && value == L"1") wmi_queries.replace(&kNoWmi);
  if (read_variable(L"QUELMO_SEAM_SLOW_PROCESSOR_ID", value) && !value.empty()) {
    g_processor_id_delay = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
    wmi_queries.replace(&kSlowProcessorId);
  }
  if (read_variable(L"QUELMO_SEAM_WMI_OUT_OF_MEMORY", value) && value == L"1") {
    wmi_queries.replace(&kWmiOutOfMemory);
  }
  if (read_variable(L"QUELMO_SEAM_NO_SHELL_ASSOC", value) && value == L"1") {
    browser_queries.replace(&kNoShellAnswer);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  install_seams_from_environment();
  end_process(program_main(g_parts));
}
