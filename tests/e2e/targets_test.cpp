// The targets of an unattended run, as a script or a shortcut gives them: two
// names of one file, targets that cannot be written, found before the run,
// the reasons with every character of the paths and each for what really
// happened, a bad command line where nobody reads a console, the target's
// name untouched until the finished file is moved there (as a watcher of the
// folder sees it), and the temporary files of the end, long names' too.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "targets.h"
#include "text/text.h"
#include "ui/control_ids.h"

using namespace ui_ids;

namespace {

// Long enough for a click or two before its score.
const char kLong[] = "4000,4000,1500,12000";

using Folder = e2e::TargetFolder;
using e2e::quoted;
using e2e::utf8;
using e2e::write_bytes;

std::string listed(const std::vector<std::wstring>& names) {
  std::string text;
  for (const std::wstring& name : names) {
    text += '[';
    text += utf8(name);
    text += "] ";
  }
  return text;
}

std::wstring short_path(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// The Unix name of a Windows path when running under Wine ("" on Windows).
std::string unix_name(const std::wstring& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto of = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (of == nullptr) return {};
  char* name = of(path.c_str());
  if (name == nullptr) return {};
  std::string copy = name;
  HeapFree(GetProcessHeap(), 0, name);
  return copy;
}

// Starts a Unix program (under Wine, which starts an ELF file as a Unix
// process). Wine hands back no handle of it (CreateProcessW succeeds with a
// null hProcess), so nothing tells when it has ended: the caller looks for
// what it does, with a deadline.
void run_unix(const std::wstring& program, const std::wstring& arguments) {
  std::wstring line = program + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW((L"Z:" + program).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return;
  }
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  if (info.hThread != nullptr) CloseHandle(info.hThread);
}

std::wstring from_utf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return w;
}

// Another drive letter onto a folder, made for the test and removed after it:
// under Wine a drive is a symbolic link in the prefix's dosdevices folder;
// on Windows a DOS device, as `subst` makes.
class DriveOnto {
 public:
  explicit DriveOnto(const std::wstring& folder) {
    const std::string target = unix_name(folder);
    char prefix[MAX_PATH] = {};
    GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    for (wchar_t letter = L'Y'; letter >= L'M' && letter_ == 0; --letter) {
      const std::wstring root = std::wstring(1, letter) + L":\\";
      if (GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR) continue;
      const std::wstring drive = std::wstring(1, letter) + L":";
      if (!target.empty()) {
        if (prefix[0] == '\0') break;
        link_ = std::string(prefix) + "/dosdevices/" + static_cast<char>(letter - L'A' + 'a') + ":";
        if (GetFileAttributesW((L"Z:" + from_utf8(link_)).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        run_unix(L"/bin/ln", L"-s \"" + from_utf8(target) + L"\" \"" + from_utf8(link_) + L"\"");
        if (e2e::wait_until([&] { return GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES; })) {
          letter_ = letter;
        } else {
          remove_link();
        }
      } else if (DefineDosDeviceW(0, drive.c_str(), folder.c_str())) {
        letter_ = letter;
      }
    }
  }
  ~DriveOnto() {
    if (letter_ == 0) return;
    if (!link_.empty()) {
      remove_link();
    } else {
      DefineDosDeviceW(DDD_REMOVE_DEFINITION, (std::wstring(1, letter_) + L":").c_str(), nullptr);
    }
  }
  DriveOnto(const DriveOnto&) = delete;
  DriveOnto& operator=(const DriveOnto&) = delete;

  // "X:" (empty when no drive could be made).
  std::wstring drive() const { return letter_ != 0 ? std::wstring(1, letter_) + L":" : std::wstring(); }

 private:
  // Removes the link in dosdevices and waits until the drive has gone.
  void remove_link() {
    run_unix(L"/bin/rm", L"-f \"" + from_utf8(link_) + L"\"");
    const std::wstring link = L"Z:" + from_utf8(link_);
    e2e::wait_until([&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000);
  }

  wchar_t letter_ = 0;
  std::string link_;  // the Unix link under Wine
};

// Waits for the end and gives the exit code (STILL_ACTIVE on time-out).
DWORD exit_code_of(e2e::Program& program, int timeout_ms = e2e::kTimeoutMs) {
  if (!e2e::wait_exit(program, timeout_ms)) return STILL_ACTIVE;
  return program.exit_code();
}

// Starts the program with `arguments` and follows it until it ends or its
// main window shows.
struct Outcome {
  bool window_seen = false;
  DWORD exit_code = STILL_ACTIVE;
  std::string said;
  double seconds = 0;
};

Outcome run_until_window(const std::wstring& arguments) {
  Outcome outcome;
  e2e::ProgramWithOutput p;
  const ULONGLONG start = GetTickCount64();
  e2e::start_program_with_output(p, arguments, {{"QUELMO_SEAM_LOOPS", kLong}});
  if (p.program == nullptr) return outcome;
  e2e::wait_until([&] {
    outcome.window_seen = outcome.window_seen || !e2e::top_windows(*p.program, kMainWindowClass).empty();
    return outcome.window_seen || !p.program->running();
  });
  outcome.seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
  if (outcome.window_seen) {
    // A run after all: ended by its window's Exit (the earlier files stay).
    HWND main = e2e::wait_main_window(*p.program);
    if (main != nullptr) e2e::click(e2e::find_control(main, 按钮_退出));
  }
  outcome.exit_code = exit_code_of(*p.program);
  outcome.said = p.read_output();
  return outcome;
}

// Two targets and whether they are one file.
struct Pair {
  const char* name;
  std::wstring report;
  std::wstring json;
  bool same;
};

TEST(Targets, OneFileNamedTwoWaysEndsBeforeAnyWindow) {
  Folder folder;
  // An existing file with a long name (it has a short one), and its hard link.
  const std::wstring long_name = folder / L"long report name.json";
  ASSERT_TRUE(write_bytes(long_name, "earlier"));
  const std::wstring linked = folder / L"linked.json";
  ASSERT_TRUE(CreateHardLinkW(linked.c_str(), long_name.c_str(), nullptr)) << GetLastError();
  const std::wstring short_name = short_path(long_name);
  ASSERT_FALSE(short_name.empty());
  ASSERT_NE(short_name, long_name);
  const DriveOnto other(folder.path());
  ASSERT_FALSE(other.drive().empty()) << "no drive letter could be made onto the folder";
  ASSERT_NE(GetFileAttributesW((other.drive() + L"\\long report name.json").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the drive does not reach the folder";
  const Pair rows[] = {
      {"spelled alike", folder / L"a.json", folder / L"a.json", true},
      {"letter case", folder / L"a.json", folder / L"A.JSON", true},
      {".\\", folder / L"a.json", folder / L".\\a.json", true},
      {"\\\\?\\", folder / L"a.json", L"\\\\?\\" + (folder / L"a.json"), true},
      {"short name", long_name, short_name, true},
      {"another drive letter onto the folder", folder / L"a.json", other.drive() + L"\\a.json", true},
      {"another drive letter, an existing file", long_name, other.drive() + L"\\long report name.json", true},
      {"a hard link", long_name, linked, true},
      {"two files in one folder", folder / L"a.txt", folder / L"a.json", false},
  };
  for (const Pair& row : rows) {
    const Outcome outcome =
        run_until_window(L"/report " + quoted(row.report) + L" /json " + quoted(row.json));
    if (row.same) {
      EXPECT_FALSE(outcome.window_seen) << row.name;
      EXPECT_EQ(outcome.exit_code, 2u) << row.name << ": " << outcome.said;
      EXPECT_NE(outcome.said.find(utf8(Text("同一个文件"))), std::string::npos)
          << row.name << ": " << outcome.said;
    } else {
      EXPECT_TRUE(outcome.window_seen) << row.name << ": " << outcome.said;
      EXPECT_EQ(outcome.exit_code, 4u) << row.name;
    }
    EXPECT_EQ(e2e::read_file(long_name), "earlier") << row.name;
    EXPECT_EQ(folder.names().size(), 2u) << row.name << ": " << listed(folder.names());
  }
}

// A target that cannot be written, found before the run.
struct Refused {
  const char* name;
  std::wstring target;  // in the test's folder
  const char* says;     // a part of the reason, in code page 936
};

TEST(Targets, EachTargetIsCheckedBeforeTheRun) {
  Folder folder;
  ASSERT_TRUE(CreateDirectoryW((folder / L"a folder.json").c_str(), nullptr));
  ASSERT_TRUE(write_bytes(folder / L"read-only.json", "earlier"));
  ASSERT_TRUE(SetFileAttributesW((folder / L"read-only.json").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<std::wstring> before = folder.names();
  const Refused rows[] = {
      {"an existing folder", L"a folder.json", "文件夹"},
      {"a name the file system refuses", L"a?.json", "a?.json"},
      {"a read-only file", L"read-only.json", "请先去掉只读属性"},
  };
  for (const Refused& row : rows) {
    for (const wchar_t* option : {L"/json ", L"/report "}) {
      const Outcome outcome = run_until_window(option + quoted(folder / row.target));
      std::printf("%s (%ls): ended after %.2f s\n", row.name, option, outcome.seconds);
      EXPECT_FALSE(outcome.window_seen) << row.name;
      EXPECT_EQ(outcome.exit_code, 3u) << row.name << ": " << outcome.said;
      EXPECT_NE(outcome.said.find(utf8(Text(row.says))), std::string::npos)
          << row.name << ": " << outcome.said;
      EXPECT_EQ(folder.names().size(), before.size()) << row.name << ": " << listed(folder.names());
    }
  }
  EXPECT_EQ(e2e::read_file(folder / L"read-only.json"), "earlier");
  EXPECT_NE(GetFileAttributesW((folder / L"read-only.json").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(Targets, AFileMadeReadOnlyDuringTheRunEndsWithFiveAndStaysAsItWas) {
  Folder folder;
  const std::wstring json = folder / L"pc.json";
  ASSERT_TRUE(write_bytes(json, "earlier"));
  e2e::ProgramWithOutput p;
  // A run of seconds: the flag is set well before its end, however late the
  // test sees the window.
  e2e::start_program_with_output(p, L"/json " + quoted(json), {{"QUELMO_SEAM_LOOPS", kLong}});
  ASSERT_NE(p.program, nullptr);
  ASSERT_NE(e2e::wait_main_window(*p.program), nullptr);
  ASSERT_TRUE(SetFileAttributesW(json.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(exit_code_of(*p.program, 180000), 5u) << p.read_output();
  const std::string said = p.read_output();
  EXPECT_NE(said.find(utf8(Text("请先去掉只读属性"))), std::string::npos) << said;
  EXPECT_EQ(e2e::read_file(json), "earlier");
  EXPECT_NE(GetFileAttributesW(json.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "the read-only flag is gone";
  EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"pc.json"}) << listed(folder.names());
}

// Both files or neither: when the JSON cannot be put in place after the run
// (made read-only meanwhile, or held open by another program, which lets
// nobody replace it), the report is not replaced either, and where there was
// no report none is left.
enum class JsonFault { made_read_only, held_open };

struct PairRow {
  const char* name;
  JsonFault fault;
  bool earlier_report;
};

TEST(Targets, AJsonThatCannotBePutInPlaceLeavesBothEarlierFiles) {
  const PairRow rows[] = {
      {"the JSON made read-only during the run", JsonFault::made_read_only, true},
      {"the JSON held open by another program", JsonFault::held_open, true},
      {"the JSON held open, no report before", JsonFault::held_open, false},
  };
  for (const PairRow& row : rows) {
    Folder folder;
    const e2e::EarlierFiles earlier(folder, L"pc.txt", L"pc.json");
    ASSERT_TRUE(earlier.write()) << row.name;
    if (!row.earlier_report) {
      ASSERT_TRUE(DeleteFileW(earlier.report_path.c_str())) << row.name;
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (row.fault == JsonFault::held_open) {
      held = CreateFileW(earlier.json_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE) << row.name;
    }
    e2e::ProgramWithOutput p;
    e2e::start_program_with_output(
        p, L"/report " + quoted(earlier.report_path) + L" /json " + quoted(earlier.json_path),
        {{"QUELMO_SEAM_LOOPS", row.fault == JsonFault::made_read_only ? kLong : "300,300,100,3000"}});
    ASSERT_NE(p.program, nullptr) << row.name;
    ASSERT_NE(e2e::wait_main_window(*p.program), nullptr) << row.name;
    if (row.fault == JsonFault::made_read_only) {
      ASSERT_TRUE(SetFileAttributesW(earlier.json_path.c_str(), FILE_ATTRIBUTE_READONLY)) << row.name;
    }
    const DWORD code = exit_code_of(*p.program, 180000);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(code, 5u) << row.name << ": " << p.read_output();
    const std::string said = p.read_output();
    EXPECT_NE(said.find(utf8(Text("无法写入文件"))), std::string::npos) << row.name << ": " << said;
    EXPECT_NE(said.find(utf8(earlier.json_path)), std::string::npos) << row.name << ": " << said;
    EXPECT_EQ(e2e::read_file(earlier.json_path), earlier.json) << row.name;
    if (row.earlier_report) {
      EXPECT_EQ(e2e::read_file(earlier.report_path), earlier.report) << row.name;
      EXPECT_EQ(folder.names(), (std::vector<std::wstring>{L"pc.json", L"pc.txt"}))
          << row.name << ": " << listed(folder.names());
    } else {
      EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"pc.json"})
          << row.name << ": " << listed(folder.names());
    }
    SetFileAttributesW(earlier.json_path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Paths and words the program's code page lacks, in the reasons.
struct Word {
  const char* name;
  std::wstring arguments;  // %F stands for the test's folder
  DWORD exit_code;
  std::wstring says;
};

TEST(Targets, TheReasonsKeepEveryCharacter) {
  Folder folder;
  const std::wstring missing = folder / L"\xD55C\xAD6D\\\xD83D\xDE00.json";  // 한국\😀.json
  const Word rows[] = {
      {"a missing folder in Korean, an emoji file", L"/json " + quoted(missing), 3, missing},
      {"an option with an umlaut", L"/js\x00F6n " + quoted(folder / L"a.json"), 2, L"/js\x00F6n"},
  };
  for (const Word& row : rows) {
    const Outcome outcome = run_until_window(row.arguments);
    EXPECT_FALSE(outcome.window_seen) << row.name;
    EXPECT_EQ(outcome.exit_code, row.exit_code) << row.name;
    EXPECT_NE(outcome.said.find(utf8(row.says)), std::string::npos)
        << row.name << ": " << outcome.said << "\nwanted: " << utf8(row.says);
    std::string without_usage_hint = outcome.said;
    for (size_t at; (at = without_usage_hint.find("/?")) != std::string::npos;)
      without_usage_hint.erase(at, 2);
    EXPECT_EQ(without_usage_hint.find('?'), std::string::npos) << row.name << ": a character was lost";
  }
}

// Faults that were once told as others: what each reason says, and what it
// no longer says.
struct Told {
  const char* name;
  std::wstring arguments;
  DWORD exit_code;
  const char* says;      // in code page 936
  const char* not_says;  // the words of the reason it was once given
};

TEST(Targets, EachReasonSaysWhatReallyHappened) {
  Folder folder;
  // Under Wine, Z: is the root of the Unix file system: /sys takes no new
  // file, not even from root ("access denied", as a folder the user may not
  // write to on Windows).
  const std::wstring closed = L"Z:\\sys\\kernel\\pc.json";
  const Told rows[] = {
      {"a device's name", L"/json " + quoted(folder / L"CON"), 3, "设备名", "错误代码 123"},
      {"a serial port's name", L"/report " + quoted(folder / L"COM1"), 3, "设备名", "错误代码 123"},
      {"a folder that takes no new file", L"/json " + quoted(closed), 3, "不允许写入新文件",
       "无法使用文件名"},
      {"an empty argument", L"\"\"", 2, "空的参数", "无法识别"},
      {"an empty argument after a target", L"/json " + quoted(folder / L"pc.json") + L" \"\"", 2, "空的参数",
       "无法识别"},
  };
  for (const Told& row : rows) {
    const Outcome outcome = run_until_window(row.arguments);
    EXPECT_FALSE(outcome.window_seen) << row.name;
    EXPECT_EQ(outcome.exit_code, row.exit_code) << row.name << ": " << outcome.said;
    EXPECT_NE(outcome.said.find(utf8(Text(row.says))), std::string::npos) << row.name << ": " << outcome.said;
    EXPECT_EQ(outcome.said.find(utf8(Text(row.not_says))), std::string::npos)
        << row.name << ": " << outcome.said;
    EXPECT_TRUE(folder.names().empty()) << row.name << ": " << listed(folder.names());
  }
}

// A process started on window station `station`'s default desktop, with no
// console and no standard handles: as a scheduled task or a service starts it.
std::unique_ptr<e2e::Program> start_on(const std::wstring& desktop, const std::wstring& arguments) {
  const std::wstring path = e2e::program_path(e2e::Variant::seams);
  std::wstring line = quoted(path) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring desktop_name = desktop;
  startup.lpDesktop = desktop_name.empty() ? nullptr : desktop_name.data();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &info)) {
    ADD_FAILURE() << "cannot start the program (error " << GetLastError() << ")";
    return nullptr;
  }
  CloseHandle(info.hThread);
  return std::make_unique<e2e::Program>(info.hProcess, info.dwProcessId, info.dwThreadId);
}

TEST(Targets, ABadCommandLineWithNowhereToSayItShowsTheReasonInABox) {
  auto program = start_on(L"", L"/xml C:\\some\\file.txt");
  ASSERT_NE(program, nullptr);
  const auto box = e2e::wait_message_box(*program);
  ASSERT_TRUE(box.has_value()) << "no box; ended with " << program->exit_code();
  EXPECT_NE(box->text.find("/xml"), Text::npos) << box->text;
  EXPECT_TRUE(program->running()) << "it ended with the box open";
  e2e::answer_message_box(box->hwnd, IDOK);
  EXPECT_EQ(exit_code_of(*program), 2u);
}

TEST(Targets, ABadCommandLineOnADesktopNobodySeesShowsNoBox) {
  // A window station of the test's own, made without WSF_VISIBLE, with a
  // desktop: where a service or a task that runs with nobody logged on runs.
  HWINSTA station = CreateWindowStationW(L"quelmo-unseen", 0, WINSTA_ALL_ACCESS, nullptr);
  ASSERT_NE(station, nullptr) << GetLastError();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  ASSERT_TRUE(GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed));
  ASSERT_EQ(flags.dwFlags & WSF_VISIBLE, 0u);
  HWINSTA own = GetProcessWindowStation();
  ASSERT_TRUE(SetProcessWindowStation(station));
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  SetProcessWindowStation(own);
  ASSERT_NE(desktop, nullptr) << GetLastError();
  auto program = start_on(L"quelmo-unseen\\Default", L"/xml C:\\some\\file.txt");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(exit_code_of(*program), 2u) << "it did not end by itself";
  CloseDesktop(desktop);
  CloseWindowStation(station);
}

// Dates a file's last writing an hour back (through `open` when given).
void written_an_hour_ago(const std::wstring& path, HANDLE open = nullptr) {
  HANDLE file = open != nullptr ? open
                                : CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= 36000000000ull;  // an hour in 100-ns units
  const FILETIME earlier{t.LowPart, t.HighPart};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &earlier)) << GetLastError();
  if (open == nullptr) CloseHandle(file);
}

TEST(Targets, TheTemporaryFileOfAKilledRunIsRemovedByTheNextAndNoneIsLeft) {
  Folder folder;
  const std::wstring json = folder / L"pc.json";
  // What a run killed while writing left: hidden, named after the target.
  const std::wstring leftover = folder / L".pc.json.quelmo-eval-1a2b.tmp";
  ASSERT_TRUE(write_bytes(leftover, "{\"score\": 1"));
  written_an_hour_ago(leftover);
  SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_HIDDEN);
  // One that a run writing now holds open stays.
  const std::wstring held_name = folder / L".pc.json.quelmo-eval-3c4d.tmp";
  HANDLE held = CreateFileW(held_name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  written_an_hour_ago(held_name, held);
  // Another target's stays too.
  const std::wstring other = folder / L".other.json.quelmo-eval-5e6f.tmp";
  ASSERT_TRUE(write_bytes(other, "x"));
  written_an_hour_ago(other);
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"/json " + quoted(json), {{"QUELMO_SEAM_LOOPS", "300,300,100,3000"}});
  ASSERT_NE(p.program, nullptr);
  EXPECT_EQ(exit_code_of(*p.program, 180000), 0u) << p.read_output();
  CloseHandle(held);
  EXPECT_EQ(GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES) << "the leftover is still there";
  EXPECT_NE(GetFileAttributesW(held_name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES);
  const DWORD attributes = GetFileAttributesW(json.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "the written file is hidden";
  EXPECT_EQ(folder.names().size(), 3u) << listed(folder.names());
}

TEST(Targets, TheLeftoverOfATargetWithA240CharacterNameIsRemovedByTheNextRun) {
  Folder folder;
  const std::wstring name = std::wstring(235, L'r') + L".json";
  ASSERT_EQ(name.size(), 240u);
  // The temporary name is cut to a name's 255 characters: the dot, the first
  // 233 characters of the target's name, ".quelmo-eval-XXXX.tmp".
  const std::wstring leftover_name = L"." + name.substr(0, 233) + L".quelmo-eval-1a2b.tmp";
  ASSERT_EQ(leftover_name.size(), 255u);
  const std::wstring leftover = folder / leftover_name;
  ASSERT_TRUE(write_bytes(leftover, "{\"score\": 1"));
  written_an_hour_ago(leftover);
  SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_HIDDEN);
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"/json " + quoted(folder / name), {{"QUELMO_SEAM_LOOPS", "1,1,1,10"}});
  ASSERT_NE(p.program, nullptr);
  EXPECT_EQ(exit_code_of(*p.program, 180000), 0u) << p.read_output();
  EXPECT_EQ(GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES) << "the leftover is still there";
  EXPECT_EQ(folder.names(), std::vector<std::wstring>{name}) << listed(folder.names());
}

// A watcher of a folder from outside, as a program that collects the files
// appearing on a share sees it: inotifywait (inotify-tools), a Unix process
// beside Wine, logs each name made, moved in or out and removed in the
// folder as "EVENTS NAME" lines. It ends by itself once nothing has happened
// for a minute.
class Watcher {
 public:
  explicit Watcher(const Folder& folder) : log_(e2e::fresh_temp_path("watched")) {
    const std::string log = unix_name(log_);
    const std::string watched = unix_name(folder.path());
    if (log.empty() || watched.empty()) return;  // not under Wine
    if (GetFileAttributesW(L"Z:\\usr\\bin\\inotifywait") == INVALID_FILE_ATTRIBUTES) return;
    run_unix(L"/usr/bin/timeout",
             L"300 /usr/bin/inotifywait -m -q -t 60 -e create,moved_to,moved_from,delete "
             L"--format \"%e %f\" -o \"" +
                 from_utf8(log) + L"\" \"" + from_utf8(watched) + L"\"");
    // Watching once a name made for the purpose shows in the log (made again
    // until it does: one made before the watch began is not seen).
    const std::wstring marker = folder / L"watcher-ready";
    ready_ = e2e::wait_until([&] {
      DeleteFileW(marker.c_str());
      if (!write_bytes(marker, "")) return false;
      return e2e::wait_until([&] { return events_of(L"watcher-ready").size() > 0; }, 500);
    });
    DeleteFileW(marker.c_str());
  }
  ~Watcher() { DeleteFileW(log_.c_str()); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool ready() const { return ready_; }
  // Every line of the log so far.
  std::vector<std::string> lines() const {
    std::vector<std::string> found;
    const std::string text = e2e::read_file(log_);
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
      found.push_back(text.substr(from, end - from));
    return found;
  }
  // The events of one name, in order ("CREATE", "MOVED_TO", ...).
  std::vector<std::string> events_of(const std::wstring& name) const {
    std::vector<std::string> found;
    const std::string wanted = utf8(name);
    for (const std::string& line : lines()) {
      const size_t space = line.find(' ');
      if (space != std::string::npos && line.substr(space + 1) == wanted)
        found.push_back(line.substr(0, space));
    }
    return found;
  }

 private:
  std::wstring log_;
  bool ready_ = false;
};

TEST(Targets, AWatcherOfTheFolderSeesTheTargetsNameOnlyWhenTheFinishedFileIsMovedThere) {
  Folder folder;
  const Watcher watcher(folder);
  ASSERT_TRUE(watcher.ready()) << "no watcher (inotifywait from inotify-tools, under Wine)";
  const std::wstring json = folder / L"pc.json";
  const std::wstring report = folder / L"pc.txt";
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"/json " + quoted(json) + L" /report " + quoted(report),
                                 {{"QUELMO_SEAM_LOOPS", "1,1,1,10"}});
  ASSERT_NE(p.program, nullptr);
  EXPECT_EQ(exit_code_of(*p.program, 180000), 0u) << p.read_output();
  for (const wchar_t* name : {L"pc.json", L"pc.txt"}) {
    ASSERT_TRUE(e2e::wait_until([&] { return !watcher.events_of(name).empty(); }))
        << utf8(name) << ": the watcher saw nothing";
    // The first the folder shows of the name is the finished file moved in.
    EXPECT_EQ(watcher.events_of(name), std::vector<std::string>{"MOVED_TO"}) << utf8(name);
  }
  // The check and the writing made files of the program's own beside them.
  size_t own = 0;
  for (const std::string& line : watcher.lines())
    own += line.rfind("CREATE .pc.", 0) == 0 && line.find(".quelmo-eval-") != std::string::npos ? 1 : 0;
  EXPECT_GE(own, 4u) << "the check's and the writing's own files were not seen";
  EXPECT_EQ(folder.names().size(), 2u) << listed(folder.names());
}

// A link at the target's name that leads nowhere. On Windows it is a
// reparse point that GetFileAttributesW shows, and the check refuses it (exit
// 3, "指向的位置不存在"). Under Wine it is a Unix symbolic link, which no
// Windows call shows short of making a file at its name (Wine's
// CreateSymbolicLinkW makes nothing): the check finds the name free, and the
// finished file takes the link's place, as a file does any earlier one's.
TEST(Targets, ALinkThatLeadsNowhereUnderWineIsReplacedByTheFinishedFile) {
  Folder folder;
  const std::string link = unix_name(folder / L"pc.json");
  ASSERT_FALSE(link.empty()) << "not under Wine";
  // Made once the link is there (the shell ends when both are done).
  const std::wstring made = folder / L"linked";
  run_unix(L"/bin/sh", L"-c \"ln -s /nonexistent/quelmo/pc.json '" + from_utf8(link) + L"' && : > '" +
                           from_utf8(unix_name(made)) + L"'\"");
  ASSERT_TRUE(e2e::wait_until([&] { return GetFileAttributesW(made.c_str()) != INVALID_FILE_ATTRIBUTES; }));
  ASSERT_TRUE(DeleteFileW(made.c_str()));
  e2e::ProgramWithOutput p;
  e2e::start_program_with_output(p, L"/json " + quoted(folder / L"pc.json"),
                                 {{"QUELMO_SEAM_LOOPS", "1,1,1,10"}});
  ASSERT_NE(p.program, nullptr);
  EXPECT_EQ(exit_code_of(*p.program, 180000), 0u) << p.read_output();
  EXPECT_EQ(p.read_output().find(utf8(Text("文件已存在"))), std::string::npos) << p.read_output();
  const Text written = e2e::read_file(folder / L"pc.json");
  EXPECT_EQ(written.substr(0, 1), "{") << written;
  EXPECT_NE(written.find("\"score\""), Text::npos) << written;
  EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"pc.json"}) << listed(folder.names());
}

}  // namespace
