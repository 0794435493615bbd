// Where the words of a program that ends before any window go, as its
// starter set up the standard handles: a script that sends them to the null
// device or into a pipe whose reader has already gone gets the exit code at
// once and no box waits for a click; a start with no standard handles at all
// (a shortcut, a file dropped on the program) shows the reason in a box.
//
// The program is started as Windows starts a GUI program for such a starter:
// with STARTF_USESTDHANDLES and the handles given (cmd's "> NUL", a pipe), or
// detached with none (Explorer's processes have none, and a GUI program's
// own are then null). Under Wine, a program started from a Unix shell with
// ">/dev/null" or "| true" gets the same: a character device's handle, or a
// pipe whose writes fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "harness.h"
#include "targets.h"
#include "text/text.h"

namespace {

using e2e::quoted;

enum class Output { null_device, reader_gone, none };

const char* output_name(Output output) {
  switch (output) {
    case Output::null_device:
      return "to the null device";
    case Output::reader_gone:
      return "into a pipe whose reader has gone";
    case Output::none:
      return "with no standard handles";
  }
  return "?";
}

// Starts the program with `arguments`, its standard output and error set up
// as `output` says.
std::unique_ptr<e2e::Program> start_sending(Output output, const std::wstring& arguments) {
  const std::wstring path = e2e::program_path(e2e::Variant::seams);
  std::wstring line = quoted(path) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE given = nullptr;
  if (output == Output::null_device) {
    given = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                        0, nullptr);
    if (given == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "no handle of the null device (error " << GetLastError() << ")";
      return nullptr;
    }
  } else if (output == Output::reader_gone) {
    HANDLE reader = nullptr;
    if (!CreatePipe(&reader, &given, &inherited, 0)) {
      ADD_FAILURE() << "no pipe (error " << GetLastError() << ")";
      return nullptr;
    }
    CloseHandle(reader);
  }
  if (given != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = given;
    startup.hStdError = given;
  }
  const DWORD flags = output == Output::none ? DETACHED_PROCESS : 0;
  PROCESS_INFORMATION info{};
  const BOOL started = support::create_process(path.c_str(), line.data(), given != nullptr, flags, nullptr,
                                               nullptr, startup, info);
  const DWORD error = GetLastError();
  if (given != nullptr) CloseHandle(given);
  if (!started) {
    ADD_FAILURE() << "cannot start the program (error " << error << ")";
    return nullptr;
  }
  CloseHandle(info.hThread);
  return std::make_unique<e2e::Program>(info.hProcess, info.dwProcessId, info.dwThreadId);
}

struct Ending {
  const char* name;
  std::wstring arguments;  // %F stands for the test's folder
  DWORD exit_code;
  const char* says;  // a part of the reason, in code page 936
};

TEST(Outputs, NoBoxWaitsWhereTheStarterChoseWhereTheWordsGo) {
  e2e::TargetFolder folder;
  const Ending rows[] = {
      {"an unknown option", L"/bogus", 2, "/bogus"},
      {"a missing folder", L"/json " + quoted(folder / L"no such folder\\pc.json"), 3, "no such folder"},
      {"an empty argument", L"\"\"", 2, "空的参数"},
  };
  for (const Ending& row : rows) {
    for (Output output : {Output::null_device, Output::reader_gone, Output::none}) {
      auto program = start_sending(output, row.arguments);
      ASSERT_NE(program, nullptr) << row.name << ", " << output_name(output);
      if (output == Output::none) {
        // Nobody chose where the words go, and a person sees the desktop.
        const auto box = e2e::wait_message_box(*program);
        ASSERT_TRUE(box.has_value()) << row.name << ": no box; ended with " << program->exit_code();
        EXPECT_NE(box->text.find(row.says), Text::npos) << row.name << ": " << box->text;
        EXPECT_TRUE(program->running()) << row.name << ": it ended with the box open";
        e2e::answer_message_box(box->hwnd, IDOK);
      } else {
        bool box_seen = false;
        const ULONGLONG start = GetTickCount64();
        e2e::wait_until([&] {
          box_seen = box_seen || e2e::message_box_open(*program);
          return box_seen || !program->running();
        });
        std::printf("%s, %s: ended after %.2f s\n", row.name, output_name(output),
                    static_cast<double>(GetTickCount64() - start) / 1000.0);
        EXPECT_FALSE(box_seen) << row.name << ", " << output_name(output);
      }
      EXPECT_TRUE(e2e::wait_exit(*program)) << row.name << ", " << output_name(output);
      EXPECT_EQ(program->exit_code(), row.exit_code) << row.name << ", " << output_name(output);
      EXPECT_TRUE(folder.names().empty())
          << row.name << ", " << output_name(output) << ": something was made";
    }
  }
}

}  // namespace
