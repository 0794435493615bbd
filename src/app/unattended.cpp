#include "app/unattended.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/command_line.h"
#include "app/process_end.h"
#include "app/run_json.h"
#include "platform/win/fatal.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/wide.h"
#include "sysinfo/processor_id.h"
#include "sysinfo/sysinfo_core.h"
#include "platform/boxes.h"

namespace {

constexpr int kExitBadCommandLine = 2;
constexpr int kExitFolder = 3;
constexpr int kExitNotWritten = 5;
bool g_unattended = false;
CommandLine g_line;

std::vector<std::wstring> arguments() {
  std::vector<std::wstring> words;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return words;
  for (int i = 1; i < count; ++i) words.emplace_back(argv[i]);
  LocalFree(argv);
  return words;
}

std::wstring full_path_of(const std::wstring& path) { return full_path(path); }

void tell_fatal(const wchar_t* message) {
  try {
    tell_starter(from_wide(message) + "\r\n", true);
  } catch (...) {
    // Nothing more can be said.
  }
}

// The moment of the report: local time and its offset from UTC, read once.
struct Moment {
  SYSTEMTIME local{};
  int offset_minutes = 0;
};

Moment now() {
  Moment m;
  FILETIME utc_file;
  GetSystemTimeAsFileTime(&utc_file);
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&utc_file, &utc);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &m.local)) m.local = utc;
  FILETIME local_file;
  SystemTimeToFileTime(&m.local, &local_file);
  ULARGE_INTEGER a, b;
  a.LowPart = local_file.dwLowDateTime;
  a.HighPart = local_file.dwHighDateTime;
  b.LowPart = utc_file.dwLowDateTime;
  b.HighPart = utc_file.dwHighDateTime;
  // 100-ns units; the seconds' fractions of the UTC reading are dropped in
  // the local one, so round to whole minutes.
  const double minutes = (static_cast<double>(a.QuadPart) - static_cast<double>(b.QuadPart)) / 600000000.0;
  m.offset_minutes = static_cast<int>(minutes < 0 ? minutes - 0.5 : minutes + 0.5);
  return m;
}

// Writes one file; on failure tells why and ends the process.
void write_or_end(const std::wstring& path, const std::string& bytes) {
  const DWORD error = write_file_whole(path, bytes);
  if (error == ERROR_SUCCESS) return;
  tell_starter("无法写入文件 " + from_wide(path) + "：" + error_text(error) + "\r\n", true);
  end_process(kExitNotWritten);
}

[[noreturn]] void write_files_and_end() {
  const Moment m = now();
  const Text id = get_processor_id();
  const Text computer = get_box_text(Box::computer_info);
  const Text performance = get_box_text(Box::performance_info);
  if (!g_line.report_path.empty()) {
    const DateTime when = datetime_from_fields(m.local.wYear, m.local.wMonth, m.local.wDay, m.local.wHour,
                                               m.local.wMinute, m.local.wSecond);
    // UTF-8 with a byte-order mark, lines ending in CR LF: Notepad reads it
    // right on any Windows.
    write_or_end(g_line.report_path, "\xEF\xBB\xBF" + to_utf8(identity_report(datetime_to_text(when), id,
                                                                              computer, performance)));
  }
  if (!g_line.json_path.empty()) {
    RunContext context;
    context.time = iso_local_time(m.local.wYear, m.local.wMonth, m.local.wDay, m.local.wHour, m.local.wMinute,
                                  m.local.wSecond, m.offset_minutes);
    context.processor_id = id;
    context.version = build_info::kVersion;
    context.form = build_info::kForm;
    context.build = build_info::kBuild;
    write_or_end(g_line.json_path, run_json(current_run(), context, to_utf8));
  }
  end_process(0);
}

}  // namespace

bool prepare_unattended() {
  const ParsedCommandLine parsed = parse_command_line(arguments(), full_path_of);
  if (!parsed.ok) {
    tell_starter(parsed.error + "\r\n", true);
    end_process(kExitBadCommandLine);
  }
  if (parsed.line.help) {
    // The usage where the caller can read it; a box only when there is
    // nowhere else, since it was asked for.
    if (!tell_starter(usage_text(), false)) message_box(usage_text(), "用法", MB_OK | MB_ICONINFORMATION);
    end_process(0);
  }
  if (!parsed.line.unattended()) return false;
  for (const std::wstring* path : {&parsed.line.report_path, &parsed.line.json_path}) {
    if (path->empty()) continue;
    const DWORD error = folder_takes_files(*path);
    if (error != ERROR_SUCCESS) {
      tell_starter(
          "无法在文件 " + from_wide(*path) + " 所在的文件夹中写入文件：" + error_text(error) + "\r\n", true);
      end_process(kExitFolder);
    }
  }
  g_unattended = true;
  g_line = parsed.line;
  set_fatal_teller(tell_fatal);
  return true;
}

bool unattended_run() { return g_unattended; }

void finish_unattended_run() { write_files_and_end(); }

int unattended_exit_code() { return g_unattended ? kExitEndedEarly : 0; }
