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
#include "sysinfo/machine_id.h"
#include "sysinfo/processor_id.h"
#include "sysinfo/sysinfo_core.h"

namespace {

constexpr int kExitBadCommandLine = 2;
constexpr int kExitTargetRefused = 3;
constexpr int kExitNotWritten = 5;
// Process-wide: the command line, read once before any window, and read
// again when the run ends (its files' paths). Main thread only.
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

bool same_file_of(const std::wstring& a, const std::wstring& b) { return same_file(a, b); }

// The program's words with the user's `word` (a path or an option, every
// character kept) in the place of "%1".
std::wstring said(const Text& words, const std::wstring& word) {
  std::wstring text = to_wide(words);
  const size_t at = text.find(L"%1");
  if (at != std::wstring::npos) text.replace(at, 2, word);
  return text;
}

// Tells why the program ends before any window, and ends it with `code`.
// Where the starter chose where its words go (a console, a pipe, a file, the
// null device), they go there, and nothing waits; only where it has none of
// these but a person can see the desktop (a shortcut, a file dropped on the
// program) the reason shows in a box, and the program ends once it is
// closed; on a desktop nobody sees, no box waits.
[[noreturn]] void refuse(const std::wstring& reason, int code, const Text& caption) {
  if (!tell_starter(reason + L"\r\n", true) && desktop_visible()) {
    message_box(reason, caption, MB_OK | MB_ICONERROR);
  }
  end_process(code);
}

// Why a target cannot be written, in the program's words.
std::wstring target_refused(const std::wstring& path, const TargetCheck& check) {
  switch (check.fault) {
    case TargetFault::is_folder:
      return said("%1 是一个文件夹，不能写入为文件。请换一个文件名。", path);
    case TargetFault::read_only:
      return said("文件 %1 是只读的，无法替换。请先去掉只读属性，或换一个文件名。", path);
    case TargetFault::name:
      return said("无法使用文件名 %1：", path) + error_text(check.error) + to_wide("\r\n请换一个文件名。");
    case TargetFault::device:
      return said("%1 是设备名（如 CON、NUL、COM1），不是文件，不能写入。请换一个文件名。", path);
    case TargetFault::dangling_link:
      return said("%1 是一个链接，它指向的位置不存在。请先修复或删除该链接，或换一个文件名。", path);
    case TargetFault::folder_closed:
      return said("文件 %1 所在的文件夹不允许写入新文件：", path) + error_text(check.error) +
             to_wide("\r\n请换一个可以写入的文件夹。");
    case TargetFault::folder:
    case TargetFault::none:
      break;
  }
  return said("无法在文件 %1 所在的文件夹中写入文件：", path) + error_text(check.error);
}

void tell_fatal(const wchar_t* message) {
  try {
    tell_starter(std::wstring(message) + L"\r\n", true);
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

// Writes the run's files, all or none; when one cannot be written, tells why
// and ends the process (the earlier files left as they were).
void write_or_end(const std::vector<FileToWrite>& files) {
  const FilesWritten written = write_files_whole(files);
  if (written.error == ERROR_SUCCESS) return;
  const std::wstring& path = files[written.failed].path;
  const std::wstring why = written.error == ERROR_FILE_READ_ONLY ? to_wide("文件是只读的，请先去掉只读属性。")
                                                                 : error_text(written.error);
  std::wstring told = said("无法写入文件 %1：", path) + why + L"\r\n";
  // Windows could not put back a file already replaced: say which holds
  // this run's result rather than the earlier one.
  if (!written.restored) {
    for (size_t i = 0; i < written.failed; ++i) {
      told += said("文件 %1 已被本次的结果替换，未能恢复原来的内容。", files[i].path) + L"\r\n";
    }
  }
  tell_starter(told, true);
  end_process(kExitNotWritten);
}

}  // namespace

void unattended_run_starting() {
  begin_processor_id_lookup();
  begin_machine_id_lookup();
}

void finish_unattended_run(const Evaluation& run) {
  // Everything the files are made of is taken now, whole, before anything
  // below waits: the processor id was looked up beside the run, but should
  // it still be coming, its wait serves the messages other programs send,
  // and a close among them takes the window and its boxes (the window holds
  // still meanwhile: no Copy box, no move or size loop can begin).
  const RunRecord record = run.record();
  const Moment m = now();
  const Text id = get_processor_id();
  const Text machine = get_machine_id();
  std::vector<FileToWrite> files;
  if (!g_line.report_path.empty()) {
    // The report Copy would place, of the run's texts as it left them.
    const DateTime when = datetime_from_fields(m.local.wYear, m.local.wMonth, m.local.wDay, m.local.wHour,
                                               m.local.wMinute, m.local.wSecond);
    // UTF-8 with a byte-order mark, lines ending in CR LF: Notepad reads it
    // right on any Windows.
    files.push_back({g_line.report_path, "\xEF\xBB\xBF" + to_utf8(identity_report(datetime_to_text(when), id,
                                                                                  record.computer_text,
                                                                                  record.performance_text))});
  }
  if (!g_line.json_path.empty()) {
    RunContext context;
    context.time = iso_local_time(m.local.wYear, m.local.wMonth, m.local.wDay, m.local.wHour, m.local.wMinute,
                                  m.local.wSecond, m.offset_minutes);
    context.processor_id = id;
    context.machine_id = machine;
    context.version = build_info::kVersion;
    context.form = build_info::kForm;
    context.build = build_info::kBuild;
    files.push_back({g_line.json_path, run_json(record, context, to_utf8)});
  }
  // Both or neither: a pair of files from two runs would read as one.
  write_or_end(files);
  end_process(0);
}

bool prepare_unattended() {
  const ParsedCommandLine parsed = parse_command_line(arguments(), full_path_of, same_file_of);
  if (!parsed.ok) refuse(said(parsed.error, parsed.error_word), kExitBadCommandLine, "命令行有误");
  if (parsed.line.help) {
    // The usage where the caller can read it; a box only when there is
    // nowhere else, since it was asked for.
    if (!tell_starter(to_wide(usage_text()), false) && desktop_visible()) {
      message_box(usage_text(), "用法", MB_OK | MB_ICONINFORMATION);
    }
    end_process(0);
  }
  if (!parsed.line.unattended()) return false;
  // Each target is checked now, not found wrong after the whole run.
  for (const std::wstring* path : {&parsed.line.report_path, &parsed.line.json_path}) {
    if (path->empty()) continue;
    const TargetCheck check = check_target(*path);
    if (check.fault != TargetFault::none)
      refuse(target_refused(*path, check), kExitTargetRefused, "无法写入文件");
  }
  g_line = parsed.line;
  set_fatal_teller(tell_fatal);
  return true;
}

bool unattended_run() { return g_line.unattended(); }

int unattended_exit_code() { return g_line.unattended() ? kExitEndedEarly : 0; }
