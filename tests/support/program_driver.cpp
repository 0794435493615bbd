#include "program_driver.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>

namespace support {

namespace {
constexpr UINT kCodePage = 936;
constexpr int kPollMs = 25;
constexpr UINT kSendTimeoutMs = 10000;
}  // namespace

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
  // (<chrono> cannot be compiled with the GBK execution character set.)
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
}

std::wstring wide(const Text& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

Text narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  Text out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kCodePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

Program::Program(HANDLE process, DWORD pid, DWORD main_thread_id)
    : process_(process), pid_(pid), main_thread_id_(main_thread_id) {}

namespace {
// Ends the processes that `parent` started and left behind, such as the COM
// server that a WMI query starts: they would keep the test's output open.
void end_children(DWORD parent) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent || entry.th32ProcessID == parent) continue;
    if (HANDLE child = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(child, 0);
      WaitForSingleObject(child, 5000);
      CloseHandle(child);
    }
  }
  CloseHandle(snapshot);
}
}  // namespace

Program::~Program() {
  if (running()) {
    TerminateProcess(process_, 0xDEAD);
    WaitForSingleObject(process_, 5000);
  }
  end_children(pid_);
  CloseHandle(process_);
}

bool Program::running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

DWORD Program::exit_code() const {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_, &code);
  return code;
}

BOOL create_process(const wchar_t* path, wchar_t* command_line, BOOL inherit_handles, DWORD flags,
                    void* environment, const wchar_t* folder, STARTUPINFOW& startup,
                    PROCESS_INFORMATION& process) {
  BOOL created = FALSE;
  DWORD error = ERROR_SUCCESS;
  wait_until(
      [&] {
        created = CreateProcessW(path, command_line, nullptr, nullptr, inherit_handles, flags, environment,
                                 folder, &startup, &process);
        error = created ? ERROR_SUCCESS : GetLastError();
        return created || error != ERROR_INTERNAL_ERROR;
      },
      10000);
  SetLastError(error);
  return created;
}

bool start_process(const std::wstring& path, const std::wstring& arguments, const wchar_t* environment,
                   const wchar_t* folder, PROCESS_INFORMATION& process) {
  std::wstring command_line = L"\"" + path + L"\"";
  if (!arguments.empty()) command_line += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  process = PROCESS_INFORMATION{};
  if (!create_process(path.c_str(), command_line.data(), FALSE,
                      environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0,
                      const_cast<wchar_t*>(environment), folder, startup, process)) {
    return false;
  }
  CloseHandle(process.hThread);
  process.hThread = nullptr;
  return true;
}

std::unique_ptr<Program> start_program(const std::wstring& path, const std::wstring& arguments,
                                       const wchar_t* environment, const wchar_t* folder) {
  PROCESS_INFORMATION info = {};
  if (!start_process(path, arguments, environment, folder, info)) return nullptr;
  return std::make_unique<Program>(info.hProcess, info.dwProcessId, info.dwThreadId);
}

std::wstring own_path() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length < MAX_PATH ? length : 0);
}

namespace {

struct TopSearch {
  DWORD pid;
  const wchar_t* window_class;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_top(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<TopSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (std::wcscmp(name, search->window_class) == 0) search->found.push_back(hwnd);
  return TRUE;
}

struct ChildSearch {
  int id;
  HWND found;
};

BOOL CALLBACK find_child(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<ChildSearch*>(param);
  if (GetDlgCtrlID(hwnd) != search->id) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

std::vector<HWND> top_windows(DWORD pid, const wchar_t* window_class) {
  TopSearch search{pid, window_class, {}};
  EnumWindows(collect_top, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND find_control(HWND window, int id) {
  ChildSearch search{id, nullptr};
  EnumChildWindows(window, find_child, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring text_of(HWND hwnd, UINT timeout_ms) {
  // Not SMTO_ABORTIFHUNG: a window found while its program is still starting
  // belongs to a thread that has not looked at its queue for a while on a
  // busy machine, which counts as hung after five seconds, and the send would
  // give up at once. A program that really hangs still gives "" once the
  // timeout has passed.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, timeout_ms, &length)) return L"";
  // The length and the text are two messages, and a run adds lines between
  // them: the buffer has room to spare, and a text that fills it is read
  // again with a larger one, so what comes back is the whole text at one
  // moment, never one cut short in the middle of a line.
  size_t room = static_cast<size_t>(length) + 256;
  for (;;) {
    std::wstring buffer(room + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_NORMAL, timeout_ms, &got)) {
      return L"";
    }
    if (got < room) {
      buffer.resize(static_cast<size_t>(got));
      return buffer;
    }
    room *= 2;
  }
}

void click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

namespace {
BOOL CALLBACK collect_children(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

bool is_class(HWND hwnd, const wchar_t* name) {
  wchar_t found[64] = {};
  GetClassNameW(hwnd, found, 64);
  return _wcsicmp(found, name) == 0;
}
}  // namespace

namespace {
MessageBoxSeen read_message_box(HWND box) {
  MessageBoxSeen seen;
  seen.hwnd = box;
  seen.caption = narrow(text_of(box, kSendTimeoutMs));
  // The message is the box's text label: a static control that is not the icon.
  std::vector<HWND> children;
  EnumChildWindows(box, collect_children, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    if (!is_class(child, L"STATIC")) continue;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
    Text text = narrow(text_of(child, kSendTimeoutMs));
    if (text.size() > seen.text.size()) seen.text = text;
  }
  return seen;
}
}  // namespace

std::optional<MessageBoxSeen> wait_message_box(DWORD pid, int timeout_ms) {
  // A box can be found a moment before its caption and message can be read
  // (on a busy machine): it is read again until both are there or the time
  // is up, and then given as it was last read.
  std::optional<MessageBoxSeen> seen;
  wait_until(
      [&] {
        const std::vector<HWND> found = top_windows(pid, L"#32770");
        if (found.empty()) return false;
        seen = read_message_box(found.front());
        return !seen->caption.empty() && !seen->text.empty();
      },
      timeout_ms);
  return seen;
}

void answer_message_box(HWND box, int button_id) {
  if (HWND button = GetDlgItem(box, button_id)) {
    PostMessageW(button, BM_CLICK, 0, 0);
  } else {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button_id, BN_CLICKED), 0);
  }
}

std::vector<UINT> outside_message_numbers() {
  std::vector<UINT> numbers;
  for (UINT n = 0; n < 16; ++n) {
    numbers.push_back(WM_APP + n);
    numbers.push_back(WM_USER + n);
  }
  numbers.push_back(WM_DESTROY);
  numbers.push_back(WM_NCDESTROY);
  return numbers;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                      nullptr);
  return bytes;
}

}  // namespace support
