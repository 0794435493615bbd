/*
 * Drives the program under test from outside for the end-to-end tests. It starts the program from
 * the build folder with a filtered environment, optionally capturing its output through a pipe,
 * finds its windows, and reads their text, geometry and style. Questions that only the program's
 * own thread can answer (a control's font, what its text needs, a WM_DPICHANGED) go through probe:
 * a shared block named after the program's process id, a WH_CALLWNDPROC hook on the program's main
 * thread, and a registered message whose wParam is a request number the hook writes back once it
 * has answered. Input helpers post or send to that main thread, and most waits poll with
 * wait_until until a deadline.
 */
#include "harness.h"

#include "program_driver.h"

#include "font_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#ifndef QUELMO_E2E_BIN_DIR
#error "QUELMO_E2E_BIN_DIR (the build folder) must be defined"
#endif

namespace e2e {

namespace {

// Bounds each cross-process send (text reads and probe messages), so a hung program ends the send
// instead of blocking the test.
constexpr UINT kSendTimeoutMs = 10000;

// The build folder as Wine sees it: the root of the Unix file system is Z:.
std::wstring build_folder() {
  // For example a build folder of /build/bin becomes Z:\build\bin.
  std::wstring path = L"Z:" + wide(QUELMO_E2E_BIN_DIR);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring upper(std::wstring s) {
  // Used for case-insensitive comparisons, since environment variable names are compared that way.
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

// This process's environment without QUELMO_SEAM_*, plus `extra`, whose
// variables replace those of the same name (the first of two would win).
std::wstring environment_block(const Environment& extra) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings ended by an empty one, so each step skips a
    // string and its null.
    for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
      std::wstring entry = p;
      // Seam variables inherited from this process are dropped, so the program sees only the seams
      // that `extra` sets.
      if (upper(entry).rfind(L"QUELMO_SEAM_", 0) == 0) continue;
      bool replaced = false;
      for (const auto& added : extra)
        replaced = replaced || upper(entry).rfind(upper(wide(added.first + "=")), 0) == 0;
      if (replaced) continue;
      entries.push_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  // The extra variables go after the inherited ones; a name given twice in extra is appended
  // twice.
  for (const auto& [name, value] : extra) entries.push_back(wide(name) + L"=" + wide(value));
  std::wstring out;
  for (const std::wstring& e : entries) {
    out += e;
    out.push_back(L'\0');
  }
  // The extra null after the last entry's own null ends the block.
  out.push_back(L'\0');
  return out;
}

bool open_clipboard() {
  // Opening is retried until the deadline because another process may be holding the clipboard.
  return wait_until([] { return OpenClipboard(nullptr) != FALSE; });
}

}  // namespace

std::wstring program_path(Variant variant) {
  // The seams variant is a separate executable in the same folder.
  return build_folder() + (variant == Variant::seams ? L"\\quelmo-eval-seams.exe" : L"\\quelmo-eval.exe");
}

std::unique_ptr<Program> start_program(const Environment& environment, Variant variant) {
  return start_executable(program_path(variant), L"", environment);
}

std::unique_ptr<Program> start_executable(const std::wstring& path, const std::wstring& arguments,
                                          const Environment& environment) {
  const std::wstring env = environment_block(environment);
  std::unique_ptr<Program> started =
      support::start_program(path, arguments, env.c_str(), build_folder().c_str());
  // GetLastError is read straight after the failed start, before anything else can change it.
  if (started == nullptr)
    ADD_FAILURE() << "cannot start " << narrow(path) << " (error " << GetLastError() << ")";
  return started;
}

ProgramWithOutput::~ProgramWithOutput() {
  program.reset();
  if (output != nullptr) CloseHandle(output);
}

std::string ProgramWithOutput::read_output() {
  std::string bytes;
  DWORD available = 0;
  // Reads only what is already in the pipe and never blocks: it stops when nothing is available, a
  // read fails, or there is no pipe.
  while (output != nullptr && PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr) &&
         available > 0) {
    std::string chunk(available, '\0');
    DWORD got = 0;
    if (!ReadFile(output, chunk.data(), available, &got, nullptr) || got == 0) break;
    bytes.append(chunk.data(), got);
  }
  return bytes;
}

void start_program_with_output(ProgramWithOutput& started, const std::wstring& arguments,
                               const Environment& environment, Variant variant) {
  // The handles are inheritable so the child can receive the write end; the pipe asks for a buffer
  // of 1 MiB.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 20)) {
    ADD_FAILURE() << "no pipe (error " << GetLastError() << ")";
    return;
  }
  // The read end is made non-inheritable, so only the write end passes to the child.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const std::wstring path = program_path(variant);
  // The path is quoted so that a space in the build folder does not split it.
  std::wstring command_line = L"\"" + path + L"\"";
  if (!arguments.empty()) command_line += L" " + arguments;
  const std::wstring env = environment_block(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info{};
  // The environment block is wide, hence CREATE_UNICODE_ENVIRONMENT; handles are inherited so the
  // child gets the pipe as its stdout and stderr.
  const BOOL created =
      support::create_process(path.c_str(), command_line.data(), TRUE, CREATE_UNICODE_ENVIRONMENT,
                              const_cast<wchar_t*>(env.c_str()), build_folder().c_str(), startup, info);
  // This process's copy of the write end is closed whether or not the start succeeded; after a
  // start, the child holds the only copy.
  CloseHandle(write_end);
  if (!created) {
    ADD_FAILURE() << "cannot start " << narrow(path) << " (error " << GetLastError() << ")";
    CloseHandle(read_end);
    return;
  }
  // Only the process handle is kept, owned from here on by Program together with the ids.
  CloseHandle(info.hThread);
  started.output = read_end;
  started.program = std::make_unique<Program>(info.hProcess, info.dwProcessId, info.dwThreadId);
}

std::wstring fresh_temp_path(const char* stem) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  // The process id and the counter keep paths apart across calls and across concurrent test
  // processes, for example run-1234-1.log for stem "run"; a leftover file of that name is deleted.
  static int counter = 0;
  std::wstring path = std::wstring(folder) + wide(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) +
                      L"-" + std::to_wstring(++counter) + L".log";
  DeleteFileW(path.c_str());
  return path;
}

Text read_file(const std::wstring& path) {
  // Write sharing lets a file still open for writing by the program be read; a missing file gives
  // empty text, like an empty file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  Text content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

std::vector<HWND> top_windows(const Program& program, const wchar_t* window_class, const Text* title) {
  std::vector<HWND> found;
  for (HWND hwnd : support::top_windows(program.pid(), window_class)) {
    // A null title accepts every window of the class.
    if (title == nullptr || window_text(hwnd) == *title) found.push_back(hwnd);
  }
  return found;
}

namespace {
HWND wait_top_window(const Program& program, const wchar_t* window_class, int timeout_ms) {
  HWND found = nullptr;
  wait_until(
      [&] {
        std::vector<HWND> all = top_windows(program, window_class);
        if (all.empty()) return false;
        // The first window found is taken; several windows of the class are not told apart.
        found = all.front();
        return true;
      },
      timeout_ms);
  return found;
}
}  // namespace

HWND wait_main_window(const Program& program, int timeout_ms) {
  return wait_top_window(program, L"QuelmoMainWindow", timeout_ms);
}

HWND wait_about_window(const Program& program, int timeout_ms) {
  return wait_top_window(program, L"QuelmoAboutWindow", timeout_ms);
}

HWND find_control(HWND window, int id) { return support::find_control(window, id); }

Text window_text(HWND hwnd) { return narrow(support::text_of(hwnd, kSendTimeoutMs)); }

RECT window_rect(HWND hwnd) {
  RECT rect = {};
  GetWindowRect(hwnd, &rect);
  return rect;
}

RECT rect_in_parent(HWND control) {
  RECT rect = window_rect(control);
  // A null source maps from screen coordinates into the parent's client coordinates; the rectangle
  // is passed as its two corner points.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LONG style_of(HWND hwnd) { return GetWindowLongW(hwnd, GWL_STYLE); }
LONG ex_style_of(HWND hwnd) { return GetWindowLongW(hwnd, GWL_EXSTYLE); }

std::wstring class_of(HWND hwnd) {
  wchar_t name[256] = {};
  // A failed call gives 0, and so an empty name.
  const int n = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0);
}

namespace {

// Carries out one probe request in the program (font_probe.h): `fill` writes
// the request into the shared block, the probe message goes to `target`, and
// `read` takes the answer. False (and a test failure) when it was not answered.
bool probe(const Program& program, HWND target, const std::function<void(font_probe::Report&)>& fill,
           const std::function<void(const font_probe::Report&)>& read, int timeout_ms) {
  // Loaded once into this test process, only to get the hook procedure and the module handle that
  // SetWindowsHookExW needs; installing the hook makes Windows load the library into the program.
  static const HMODULE library = LoadLibraryW(font_probe::kLibrary);
  if (library == nullptr) {
    ADD_FAILURE() << "cannot load the font probe library, error " << GetLastError();
    return false;
  }
  const auto hook_procedure = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(library, font_probe::kHookProcedure)));
  static const UINT message = RegisterWindowMessageW(font_probe::kMessage);
  // Request numbers start at 1 and rise on every probe, so a freshly zeroed request field never
  // matches a pending request.
  static LONG last_request = 0;
  if (hook_procedure == nullptr || message == 0) {
    ADD_FAILURE() << "the font probe library has no hook procedure";
    return false;
  }

  const std::wstring name = font_probe::block_name(program.pid());
  // A block backed by the paging file, named after the program's process id so the hook finds it
  // with OpenFileMappingW; it exists only while this handle is open.
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    sizeof(font_probe::Report), name.c_str());
  auto* report = block != nullptr ? static_cast<font_probe::Report*>(MapViewOfFile(
                                        block, FILE_MAP_WRITE, 0, 0, sizeof(font_probe::Report)))
                                  : nullptr;
  // Only the program's main thread is hooked, so the target must be a window of that thread.
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, hook_procedure, library, program.main_thread_id());
  bool answered = false;
  if (report == nullptr || hook == nullptr) {
    ADD_FAILURE() << "font probe: no shared block or no hook, error " << GetLastError();
  } else {
    // Zeroing clears any earlier answer and sets request to 0 before fill writes the new request.
    ZeroMemory(report, sizeof(*report));
    fill(*report);
    const LONG request = ++last_request;
    // The hook runs in the program's thread before the window sees the
    // message, so the answer is there when the send returns; sent again until
    // the deadline in case the first one came too early for the hook (the
    // request is carried out once: a repeat finds it answered).
    answered = wait_until(
        [&] {
          // Checked before each send, so a retry after a late answer does not send the message
          // again.
          if (InterlockedCompareExchange(&report->request, 0, 0) == request) return true;
          DWORD_PTR ignored = 0;
          SendMessageTimeoutW(target, message, static_cast<WPARAM>(request), 0, SMTO_ABORTIFHUNG,
                              kSendTimeoutMs, &ignored);
          return InterlockedCompareExchange(&report->request, 0, 0) == request;
        },
        timeout_ms);
    if (!answered) {
      ADD_FAILURE() << "font probe: the window did not answer";
    } else {
      read(*report);
    }
  }
  // Each resource is released only if it was obtained, since any of the three steps above may have
  // failed.
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  if (report != nullptr) UnmapViewOfFile(report);
  if (block != nullptr) CloseHandle(block);
  return answered;
}

std::optional<ControlFont> font_of(const font_probe::Report& report) {
  ControlFont font;
  font.has_font = report.has_font != FALSE;
  font.is_default_gui_font = report.is_default_gui_font != FALSE;
  // No font at all is an answer; a font that could not be described is a failure.
  if (font.has_font && report.described == FALSE) {
    ADD_FAILURE() << "font probe: the control's font could not be described";
    return std::nullopt;
  }
  font.font = report.font;
  return font;
}

}  // namespace

std::optional<ControlFont> control_font(const Program& program, HWND control, int timeout_ms) {
  std::optional<ControlFont> result;
  probe(
      program, control, [](font_probe::Report& r) { r.kind = font_probe::font; },
      [&](const font_probe::Report& r) { result = font_of(r); }, timeout_ms);
  return result;
}

std::optional<ControlText> control_text(const Program& program, HWND control, UINT format,
                                        const std::wstring& sample, int timeout_ms) {
  // The sample must leave room for a terminating null, so at most kSampleLength - 1 characters
  // fit.
  if (sample.size() >= static_cast<size_t>(font_probe::kSampleLength)) {
    ADD_FAILURE() << "font probe: the sample is too long";
    return std::nullopt;
  }
  std::optional<ControlText> result;
  probe(
      program, control,
      [&](font_probe::Report& r) {
        r.kind = font_probe::text;
        r.format = format;
        // copy writes no terminator; the block was zeroed before fill, so the null after the
        // sample is already there.
        sample.copy(r.sample, sample.size());
      },
      [&](const font_probe::Report& r) {
        const std::optional<ControlFont> font = font_of(r);
        if (!font.has_value()) return;
        ControlText text;
        text.font = *font;
        text.needs = r.needs;
        text.characters = r.characters;
        text.missing = r.missing;
        text.missing_text = r.missing_text;
        text.face_used = r.face_used;
        result = text;
      },
      timeout_ms);
  return result;
}

bool send_dpi_changed(const Program& program, HWND window, UINT dpi, const RECT& suggested, int timeout_ms) {
  return probe(
      program, window,
      [&](font_probe::Report& r) {
        r.kind = font_probe::dpi_changed;
        r.dpi = dpi;
        r.suggested = suggested;
      },
      [](const font_probe::Report&) {}, timeout_ms);
}

void click(HWND button) { support::click(button); }

bool while_main_thread_held(const Program& program, const std::function<void()>& post) {
  // Suspending the thread needs THREAD_SUSPEND_RESUME, and reading its context needs
  // THREAD_GET_CONTEXT.
  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, program.main_thread_id());
  if (thread == nullptr) return false;
  // SuspendThread returns (DWORD)-1 on failure; in that case post is not called.
  const bool held = SuspendThread(thread) != static_cast<DWORD>(-1);
  if (held) {
    // A suspension takes effect a little later; reading the thread's context
    // waits until it has.
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(thread, &context);
    // Whatever post sends to the program's queue waits there while the thread is suspended and is
    // handled only after the resume.
    post();
    ResumeThread(thread);
  }
  CloseHandle(thread);
  return held;
}

HWND focused_control(const Program& program) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(program.main_thread_id(), &info)) return nullptr;
  return info.hwndFocus;
}

void press_key(const Program& program, UINT virtual_key) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(program.main_thread_id(), &info);
  // Keys go to the focused control, else to the active window, else to the thread itself as a
  // thread message with no window.
  HWND target = info.hwndFocus != nullptr ? info.hwndFocus : info.hwndActive;
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC)) << 16;
  if (target != nullptr) {
    PostMessageW(target, WM_KEYDOWN, virtual_key, 1 | scan);
    // The key-up lParam holds a repeat count of 1, the scan code in bits 16 to 23, the previous
    // key state in bit 30 and the transition flag in bit 31.
    PostMessageW(target, WM_KEYUP, virtual_key, 1 | scan | (1 << 30) | (1u << 31));
  } else {
    PostThreadMessageW(program.main_thread_id(), WM_KEYDOWN, virtual_key, 1 | scan);
  }
}

bool set_focus(const Program& program, HWND control, int timeout_ms) {
  // The control's window first becomes the active one, as a user's click on
  // its caption would make it; then the focus moves to the control. Under
  // Wine either step can be lost when the program is busy, so both are tried
  // again until the deadline.
  HWND root = GetAncestor(control, GA_ROOT);
  auto active = [&] {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(program.main_thread_id(), &info) && info.hwndActive == root;
  };
  const DWORD self = GetCurrentThreadId();
  const DWORD start = GetTickCount();
  // The first half of the timeout goes to activation and SetFocus, and the second half to the
  // click fallback for text boxes.
  const int half = timeout_ms / 2;
  while (GetTickCount() - start < static_cast<DWORD>(half)) {
    if (!active()) SetForegroundWindow(root);
    // Attaching this thread's input to the program's main thread lets SetFocus here act on a
    // window of that thread; the two are detached right after.
    if (AttachThreadInput(self, program.main_thread_id(), TRUE)) {
      SetFocus(control);
      AttachThreadInput(self, program.main_thread_id(), FALSE);
    }
    // Each round waits up to 250 ms for the focus to arrive before trying both steps again.
    if (wait_until([&] { return focused_control(program) == control; }, 250)) return true;
  }
  // A text box also takes the focus when clicked; a button would be pressed.
  if (class_of(control) != L"Edit") return false;
  // The click lands at (4, 4) in the control's client coordinates, inside the box.
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  return wait_until([&] { return focused_control(program) == control; }, half);
}

std::optional<MessageBoxSeen> wait_message_box(const Program& program, int timeout_ms) {
  return support::wait_message_box(program.pid(), timeout_ms);
}

// #32770 is the dialog class a message box uses, so any open dialog of the program counts here.
bool message_box_open(const Program& program) { return !top_windows(program, L"#32770").empty(); }

bool wait_gone(HWND hwnd, int timeout_ms) {
  return wait_until([&] { return !IsWindow(hwnd); }, timeout_ms);
}

bool wait_exit(Program& program, int timeout_ms) {
  return wait_until([&] { return !program.running(); }, timeout_ms);
}

std::optional<Text> clipboard_text() {
  if (!open_clipboard()) return std::nullopt;
  std::optional<Text> out;
  // An absent CF_TEXT format gives nullopt, and the clipboard is still closed.
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      out = Text(bytes);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return out;
}

std::optional<std::wstring> clipboard_unicode_text() {
  if (!open_clipboard()) return std::nullopt;
  std::optional<std::wstring> out;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      out = std::wstring(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return out;
}

bool clear_clipboard() {
  if (!open_clipboard()) return false;
  const bool emptied = EmptyClipboard() != FALSE;
  CloseClipboard();
  return emptied;
}

namespace {
BOOL CALLBACK collect_child(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}
}  // namespace

std::vector<HWND> descendants(HWND window) {
  std::vector<HWND> found;
  // EnumChildWindows visits every descendant, not only the direct children.
  EnumChildWindows(window, collect_child, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool classic_control(HWND hwnd) {
  wchar_t name[256] = {};
  if (GetClassNameW(hwnd, name, 256) == 0) return false;
  // This test program carries no manifest, so its class of that name is the
  // system's classic one; a control drawn with a visual style belongs to
  // another class (common controls 6) of the same name.
  WNDCLASSEXW classic{};
  classic.cbSize = sizeof classic;
  // With a null instance, GetClassInfoExW finds the system's class of that name and returns its
  // atom, or 0 if there is none.
  const ATOM classic_atom = static_cast<ATOM>(GetClassInfoExW(nullptr, name, &classic));
  return classic_atom != 0 && static_cast<ATOM>(GetClassLongPtrW(hwnd, GCW_ATOM)) == classic_atom;
}

namespace {
// The pixels of `width` x `height` at (x, y) on the screen, or of `icon`
// drawn on the message box's background, as 32-bit values.
std::vector<DWORD> pixels(int x, int y, int width, int height, HICON icon) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 is the top row, as on the screen.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (icon != nullptr) {
    RECT all{0, 0, width, height};
    // The icon is drawn on the button-face colour, the message box's background, so its
    // transparent parts match what the screen shows.
    FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  } else {
    BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
  }
  GdiFlush();
  // GdiFlush first, so the drawing is finished before the width x height 32-bit values are copied
  // out.
  std::vector<DWORD> result(static_cast<const DWORD*>(bits),
                            static_cast<const DWORD*>(bits) + width * height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return result;
}
}  // namespace

LPCWSTR message_box_icon(HWND box) {
  // The box's icon is a static control of SS_ICON style; what it shows on the
  // screen is compared with each standard icon drawn here (an icon handle of
  // another process cannot be read).
  HWND icon_control = nullptr;
  for (HWND child : descendants(box)) {
    // If there are several SS_ICON children, the last one found is used.
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon_control = child;
  }
  if (icon_control == nullptr) return nullptr;
  const int size = GetSystemMetrics(SM_CXICON);
  LPCWSTR found = nullptr;
  // Retried until the deadline, since the icon may not be painted yet when the box first appears.
  wait_until([&] {
    RECT r{};
    GetWindowRect(icon_control, &r);
    const std::vector<DWORD> shown = pixels(r.left, r.top, size, size, nullptr);
    for (LPCWSTR id : {IDI_WARNING, IDI_INFORMATION, IDI_ERROR, IDI_QUESTION}) {
      const std::vector<DWORD> standard = pixels(0, 0, size, size, LoadIconW(nullptr, id));
      size_t differing = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        // Only the colour bytes are compared; the top byte is ignored.
        if ((shown[i] & 0xFFFFFF) != (standard[i] & 0xFFFFFF)) ++differing;
      }
      // For a 32 x 32 icon of 1024 pixels, 51 differing pixels still match (1020 < 1024), but 52
      // do not (1040).
      if (differing * 20 < shown.size()) {  // fewer than 5 % of the pixels differ
        found = id;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<int> message_box_buttons(HWND box) {
  std::vector<int> ids;
  wchar_t name[32] = {};
  for (HWND child : descendants(box)) {
    GetClassNameW(child, name, 32);
    // Only visible Button children count; a hidden button's id is left out.
    if (_wcsicmp(name, L"Button") == 0 && IsWindowVisible(child)) ids.push_back(GetDlgCtrlID(child));
  }
  return ids;
}

}  // namespace e2e
