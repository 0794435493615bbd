// The core of driving the program from outside, shared by the end-to-end
// harness, the platform test and the developer tools (the run command's
// driver, the program benchmark): start a process, wait for something with a
// deadline, find its windows and controls, read their texts, press buttons,
// answer its message boxes. Free of GoogleTest: the harness adds the test
// failures on top (tests/e2e/harness.h).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace support {

// Polls `condition` every few milliseconds until it holds or `timeout_ms`
// has passed; whether it held.
bool wait_until(const std::function<bool()>& condition, int timeout_ms);

// Code page 936 <-> UTF-16.
std::wstring wide(const Text& text);
Text narrow(const std::wstring& text);
// UTF-16 as UTF-8, as the program writes its files and messages.
std::string utf8(const std::wstring& text);

// A running process that this one started. Destroying it ends the process if
// it still runs, and any process it started and left running (the COM server
// of a WMI query, for one).
class Program {
 public:
  Program(HANDLE process, DWORD pid, DWORD main_thread_id);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  DWORD pid() const { return pid_; }
  DWORD main_thread_id() const { return main_thread_id_; }
  HANDLE process() const { return process_; }
  bool running() const;
  // The exit code once the process has ended (STILL_ACTIVE before). A fatal
  // stop's -1 reads as 0xFFFFFFFF.
  DWORD exit_code() const;

 private:
  HANDLE process_;
  DWORD pid_;
  DWORD main_thread_id_;
};

// CreateProcessW, started again for up to ten seconds while it fails with
// ERROR_INTERNAL_ERROR: Wine fails a start so now and then (the new process
// could not be set up at that moment; the next try succeeds). Any other
// outcome is CreateProcessW's own.
BOOL create_process(const wchar_t* path, wchar_t* command_line, BOOL inherit_handles, DWORD flags,
                    void* environment, const wchar_t* folder, STARTUPINFOW& startup,
                    PROCESS_INFORMATION& process);

// Starts `path` with `arguments` (may be empty), in `folder` (nullptr: this
// one) with the UTF-16 `environment` block (nullptr: this one's). The thread
// handle is closed; the caller owns the process handle. False on failure.
bool start_process(const std::wstring& path, const std::wstring& arguments, const wchar_t* environment,
                   const wchar_t* folder, PROCESS_INFORMATION& process);
// The same, as a Program; nullptr on failure (GetLastError says why).
std::unique_ptr<Program> start_program(const std::wstring& path, const std::wstring& arguments,
                                       const wchar_t* environment = nullptr, const wchar_t* folder = nullptr);
// This executable's own path (to start a copy of it as a child).
std::wstring own_path();

// The visible top-level windows of process `pid` with this class, front to back.
std::vector<HWND> top_windows(DWORD pid, const wchar_t* window_class);

// The control with this id in `window`, at any depth (the text boxes sit
// inside their group boxes); nullptr when there is none.
HWND find_control(HWND window, int id);

// The window's text as UTF-16 ("" when it cannot be read within `timeout_ms`).
std::wstring text_of(HWND hwnd, UINT timeout_ms = 5000);

// Posts a click to a button.
void click(HWND button);

// A message box of process `pid` (class #32770): its caption and its message
// (the longest text label that is not its icon).
struct MessageBoxSeen {
  HWND hwnd = nullptr;
  Text caption;
  Text text;
};
std::optional<MessageBoxSeen> wait_message_box(DWORD pid, int timeout_ms);
// Presses the box's button with this id (IDOK, IDCANCEL, IDYES, IDNO, ...).
void answer_message_box(HWND box, int button_id);

// Messages another program may send or post to a window of the program to
// try to end, fake or crash its run: the ranges of private numbers
// (WM_APP...WM_APP+15, WM_USER...WM_USER+15) and a window's end
// (WM_DESTROY, WM_NCDESTROY), which Windows lets anyone send.
std::vector<UINT> outside_message_numbers();

}  // namespace support
