// The browser line (浏览器路径) of the computer information under registry
// set-ups of the user's choice: the shell's answer from Windows 8 on; where the
// shell gives none (QUELMO_SEAM_NO_SHELL_ASSOC=1, as on Windows 7) the class
// of UserChoiceLatest, then of UserChoice; else today's key.
//
// Each set-up is written by this test process into the build's Wine prefix
// (the one the program runs in, under Wine only) and undone when the test
// ends, also when an assertion ends it early: the keys it changes are saved
// first and put back (Wine's prefix has a UserChoice for http of its own), and
// one left by a test that died is put back by the next set-up. Wine's
// HKEY_CLASSES_ROOT does not include the user's own classes, so the classes go
// under HKLM\Software\Classes, and so does today's key when a test writes
// it. The Windows version the program sees is set per program
// (AppDefaults\<program>\Version).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "run_session.h"
#include "sysinfo/sysinfo_core.h"
#include "text/text.h"

namespace {

const char kSmall[] = "300,300,100,3000";

const std::wstring kHttp = L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http";
const std::wstring kUserChoice = kHttp + L"\\UserChoice";
const std::wstring kUserChoiceLatest = kHttp + L"\\UserChoiceLatest";
const std::wstring kClasses = L"Software\\Classes\\";  // under HKLM
const std::wstring kAllAppDefaults = L"Software\\Wine\\AppDefaults";
const std::wstring kAppDefaults = kAllAppDefaults + L"\\quelmo-eval-seams.exe";
const wchar_t* const kTestClasses[] = {L"QuelmoBrowserA", L"QuelmoBrowserB", L"QuelmoBrowserE",
                                       L"QuelmoNoCommand"};

// The commands of the test classes and their shortened forms.
const std::wstring kCommandA = L"\"C:\\Program Files\\Quelmo Browser A\\browser-a.exe\" -url \"%1\"";
const Text kShortA = "\"C:\\Progra~1\\Quelmo~1\\browser-a.exe";
const std::wstring kCommandB = L"\"C:\\Apps\\Quelmo Browser B\\browser-b.exe\" \"%1\"";
const Text kShortB = "\"C:\\Apps\\Quelmo~1\\browser-b.exe";
const std::wstring kCommandE = L"\"%QUELMO_BROWSER_HOME%\\browser-e.exe\" \"%1\"";  // REG_EXPAND_SZ
const char kBrowserHome[] = "D:\\网络浏览器程序\\Quelmo Browser E";
const Text kShortE = "\"D:\\网络浏~1\\Quelmo~1\\browser-e.exe";

// Today's key (HKEY_CLASSES_ROOT\http), where Wine's shell finds its answer.
const std::wstring kTodaysKey = kClasses + L"http\\shell\\open\\command";  // under HKLM

// The keys a set-up may change that can hold something before it: Wine's own
// prefix has a UserChoice for http (ProgId "http") and today's key, and a user
// may have any of them. The set-up empties the user's choices; today's key
// stays as it is until a test writes it.
struct KeptKey {
  HKEY root;
  std::wstring key;
  bool emptied;
};
const KeptKey kKept[] = {{HKEY_CURRENT_USER, kUserChoice, true},
                         {HKEY_CURRENT_USER, kUserChoiceLatest, true},
                         {HKEY_CURRENT_USER, kAllAppDefaults, true},
                         {HKEY_LOCAL_MACHINE, kTodaysKey, false}};
// Where they are kept meanwhile (under HKCU): item i under "<i>", with the
// value "<i>" saying whether it was there. One left by a test that died is
// put back by the next set-up.
const std::wstring kBackup = L"Software\\QuelmoBrowserTestBackup";

bool key_exists(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Copies the tree at `from` to `to` (created).
bool copy_tree(HKEY from_root, const std::wstring& from, HKEY to_root, const std::wstring& to) {
  HKEY target = nullptr;
  if (RegCreateKeyExW(to_root, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool copied = RegCopyTreeW(from_root, from.c_str(), target) == ERROR_SUCCESS;
  RegCloseKey(target);
  return copied;
}

// Registry set-ups of one test: what the kept keys held is saved first and put
// back when the set-up goes (also when an assertion ends the test early), and
// the test classes are removed.
class RegistrySetUp {
 public:
  RegistrySetUp() {
    restore();  // after a test that died
    HKEY backup = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kBackup.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &backup,
                        nullptr) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot save the registry";
      return;
    }
    for (size_t i = 0; i < std::size(kKept); ++i) {
      const std::wstring slot = std::to_wstring(i);
      const KeptKey& kept = kKept[i];
      DWORD present = key_exists(kept.root, kept.key) ? 1 : 0;
      if (present && !copy_tree(kept.root, kept.key, HKEY_CURRENT_USER, kBackup + L"\\" + slot)) {
        ADD_FAILURE() << "cannot save a key";
      }
      RegSetValueExW(backup, slot.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&present),
                     sizeof present);
      if (kept.emptied) RegDeleteTreeW(kept.root, kept.key.c_str());
    }
    RegCloseKey(backup);
  }
  ~RegistrySetUp() { restore(); }
  RegistrySetUp(const RegistrySetUp&) = delete;
  RegistrySetUp& operator=(const RegistrySetUp&) = delete;

  // A text value (REG_SZ or REG_EXPAND_SZ); `name` null: the default value.
  ::testing::AssertionResult text(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type,
                                  const std::wstring& value) {
    return write(root, key, name, type, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
  }
  ::testing::AssertionResult number(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
    return write(root, key, name, REG_DWORD, &value, sizeof value);
  }
  // A key without values.
  ::testing::AssertionResult key(HKEY root, const std::wstring& key) {
    return write(root, key, nullptr, REG_NONE, nullptr, 0);
  }
  // The Windows version the seam build of the program sees ("win7", "win10").
  ::testing::AssertionResult windows_version(const wchar_t* version) {
    return text(HKEY_CURRENT_USER, kAppDefaults, L"Version", REG_SZ, version);
  }

 private:
  // Puts the kept keys back as the backup has them and removes the test
  // classes and the backup (nothing to do without a backup).
  static void restore() {
    for (const wchar_t* name : kTestClasses) RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClasses + name).c_str());
    HKEY backup = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kBackup.c_str(), 0, KEY_READ, &backup) != ERROR_SUCCESS) return;
    for (size_t i = 0; i < std::size(kKept); ++i) {
      const std::wstring slot = std::to_wstring(i);
      DWORD present = 0;
      DWORD size = sizeof present;
      if (RegQueryValueExW(backup, slot.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&present),
                           &size) != ERROR_SUCCESS) {
        continue;  // never saved: the set-up did not get that far
      }
      RegDeleteTreeW(kKept[i].root, kKept[i].key.c_str());
      if (present) copy_tree(HKEY_CURRENT_USER, kBackup + L"\\" + slot, kKept[i].root, kKept[i].key);
    }
    RegCloseKey(backup);
    RegDeleteTreeW(HKEY_CURRENT_USER, kBackup.c_str());
  }

  ::testing::AssertionResult write(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type,
                                   const void* data, size_t size) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
      return ::testing::AssertionFailure() << "cannot create " << e2e::narrow(key);
    }
    LONG status = ERROR_SUCCESS;
    if (type != REG_NONE) {
      status =
          RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    }
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
      return ::testing::AssertionFailure() << "cannot write in " << e2e::narrow(key);
    return ::testing::AssertionSuccess();
  }
};

// Writes a class with an open command (`type` REG_SZ or REG_EXPAND_SZ).
::testing::AssertionResult browser_class(RegistrySetUp& registry, const wchar_t* name,
                                         const std::wstring& command, DWORD type = REG_SZ) {
  return registry.text(HKEY_LOCAL_MACHINE, kClasses + name + L"\\shell\\open\\command", nullptr, type,
                       command);
}

// Names the class of the user's choice under UserChoice or UserChoiceLatest.
::testing::AssertionResult choose(RegistrySetUp& registry, const std::wstring& where,
                                  const wchar_t* prog_id) {
  const std::wstring key = where == kUserChoiceLatest ? where + L"\\ProgId" : where;
  return registry.text(HKEY_CURRENT_USER, key, L"ProgId", REG_SZ, prog_id);
}

// Today's key, shortened, as this test reads it.
Text todays_key_shortened() {
  wchar_t command[1024] = {};
  DWORD size = sizeof command;
  const LONG status = RegGetValueW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", nullptr, RRF_RT_REG_SZ,
                                   nullptr, command, &size);
  return shorten_browser_path(status == ERROR_SUCCESS ? e2e::narrow(command) : Text());
}

// The shell's answer for "http" "open", shortened, as this test asks it.
Text shell_answer_shortened() {
  wchar_t command[1024] = {};
  DWORD length = 1024;
  const ASSOCF is_protocol = 0x00001000;
  if (AssocQueryStringW(is_protocol | ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L"http", L"open", command,
                        &length) != S_OK) {
    return Text();
  }
  return shorten_browser_path(e2e::narrow(command));
}

// Runs the seam build to its computer information and gives the browser
// line's value.
::testing::AssertionResult browser_line(bool shell_gives_none, Text& value) {
  e2e::Environment environment = {{"QUELMO_SEAM_LOOPS", kSmall}, {"QUELMO_BROWSER_HOME", kBrowserHome}};
  if (shell_gives_none) environment.push_back({"QUELMO_SEAM_NO_SHELL_ASSOC", "1"});
  e2e::Session s;
  ::testing::AssertionResult opened = e2e::open_session(s, environment);
  if (!opened) return opened;
  ::testing::AssertionResult started = e2e::answer_start(s, IDYES);
  if (!started) return started;
  if (!e2e::wait_until([&] { return e2e::lines_of(e2e::window_text(s.computer)).size() >= 12; }, 120000)) {
    return ::testing::AssertionFailure() << "no twelve lines: " << e2e::window_text(s.computer);
  }
  const Text line = e2e::lines_of(e2e::window_text(s.computer))[11];
  e2e::click(s.exit);
  if (!e2e::wait_exit(*s.program)) return ::testing::AssertionFailure() << "the program does not end";
  const Text head = "浏览器路径：\t";
  if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + 2 ||
      line.compare(line.size() - 2, 2, "\r\n") != 0) {
    return ::testing::AssertionFailure() << "not the browser line: " << line;
  }
  value = line.substr(head.size(), line.size() - head.size() - 2);
  return ::testing::AssertionSuccess();
}

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A test with a registry set-up of its own: under Wine only (on Windows the
// user's choice is the user's own, and guarded besides).
class WithRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!under_wine()) GTEST_SKIP() << "registry set-ups of the user's choice run under Wine only";
    setup.emplace();
  }
  RegistrySetUp& registry() { return *setup; }
  std::optional<RegistrySetUp> setup;
};

// ---- The shell asked (Windows 8 on) -----------------------------------------------

using BrowserLine = WithRegistry;

// Wine's shell ignores the user's choice and answers winebrowser, which is
// what Wine opens; so under Wine this row guards against breakage only.
TEST_F(BrowserLine, Windows10TheShellsAnswer) {
  ASSERT_TRUE(registry().windows_version(L"win10"));
  ASSERT_TRUE(browser_class(registry(), L"QuelmoBrowserA", kCommandA));
  ASSERT_TRUE(choose(registry(), kUserChoice, L"QuelmoBrowserA"));
  const Text shell = shell_answer_shortened();
  ASSERT_FALSE(shell.empty());
  Text value;
  ASSERT_TRUE(browser_line(false, value));
  EXPECT_EQ(value, shell);
}

// Today's key holding an expandable command (REG_EXPAND_SZ, as Windows' own
// url.dll command is): the shell (Wine's, at least) answers it unexpanded, the
// registry read expands it, and the line must be the same either way.
TEST_F(BrowserLine, Windows10AnExpandableCommandGivesTheSameLineThroughTheShell) {
  struct Row {
    const char* name;
    std::wstring command;
    Text line;  // "" : as this test expands and shortens the command
  };
  const Row rows[] = {
      {"a system variable", L"%SystemRoot%\\system32\\rundll32.exe url.dll,FileProtocolHandler %1", ""},
      {"a variable of the program's environment, Chinese path", kCommandE, kShortE},
  };
  ASSERT_TRUE(registry().windows_version(L"win10"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(registry().text(HKEY_LOCAL_MACHINE, kTodaysKey, nullptr, REG_EXPAND_SZ, row.command));
    Text expected = row.line;
    if (expected.empty()) {
      wchar_t expanded[1024] = {};
      ASSERT_NE(ExpandEnvironmentStringsW(row.command.c_str(), expanded, 1024), 0u);
      expected = shorten_browser_path(e2e::narrow(expanded));
    }
    ASSERT_EQ(expected.find('%'), Text::npos) << expected;
    Text through_shell;
    ASSERT_TRUE(browser_line(false, through_shell));
    Text through_registry;
    ASSERT_TRUE(browser_line(true, through_registry));
    EXPECT_EQ(through_shell, expected);
    EXPECT_EQ(through_registry, expected);
  }
}

// Before Windows 8 the shell is not asked: the user's choice is read.
TEST_F(BrowserLine, Windows7TheShellIsNotAsked) {
  ASSERT_TRUE(registry().windows_version(L"win7"));
  ASSERT_TRUE(browser_class(registry(), L"QuelmoBrowserA", kCommandA));
  ASSERT_TRUE(choose(registry(), kUserChoice, L"QuelmoBrowserA"));
  Text value;
  ASSERT_TRUE(browser_line(false, value));
  EXPECT_EQ(value, kShortA);
}

// ---- The shell gives none (QUELMO_SEAM_NO_SHELL_ASSOC=1) -----------------------------
// The version is Windows 10 in each: the shell would answer, but gives none.

class NoShellAnswer : public WithRegistry {
 protected:
  void SetUp() override {
    WithRegistry::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(registry().windows_version(L"win10"));
  }
};

TEST_F(NoShellAnswer, UserChoiceWithACommand) {
  ASSERT_TRUE(browser_class(registry(), L"QuelmoBrowserB", kCommandB));
  ASSERT_TRUE(choose(registry(), kUserChoice, L"QuelmoBrowserB"));
  Text value;
  ASSERT_TRUE(browser_line(true, value));
  EXPECT_EQ(value, kShortB);
}

TEST_F(NoShellAnswer, UserChoiceLatestBeforeUserChoice) {
  ASSERT_TRUE(browser_class(registry(), L"QuelmoBrowserA", kCommandA));
  ASSERT_TRUE(browser_class(registry(), L"QuelmoBrowserB", kCommandB));
  ASSERT_TRUE(choose(registry(), kUserChoiceLatest, L"QuelmoBrowserA"));
  ASSERT_TRUE(choose(registry(), kUserChoice, L"QuelmoBrowserB"));
  Text value;
  ASSERT_TRUE(browser_line(true, value));
  EXPECT_EQ(value, kShortA);
}

TEST_F(NoShellAnswer, AChoiceWhoseClassHasNoCommandGivesTodaysKey) {
  ASSERT_TRUE(registry().key(HKEY_LOCAL_MACHINE, kClasses + L"QuelmoNoCommand\\shell\\open"));
  ASSERT_TRUE(choose(registry(), kUserChoice, L"QuelmoNoCommand"));
  Text value;
  ASSERT_TRUE(browser_line(true, value));
  EXPECT_EQ(value, todays_key_shortened());
  EXPECT_FALSE(value.empty());
}

TEST_F(NoShellAnswer, NoChoiceGivesTodaysKey) {
  Text value;
  ASSERT_TRUE(browser_line(true, value));
  EXPECT_EQ(value, todays_key_shortened());
  if (value.find("winebrowser") != Text::npos) {
    EXPECT_EQ(value, "\"C:\\windows\\system32\\winebrowser.exe");
  }
}

TEST_F(NoShellAnswer, AChoiceThatIsNoStringGivesTodaysKey) {
  ASSERT_TRUE(browser_class(registry(), L"QuelmoBrowserB", kCommandB));
  ASSERT_TRUE(registry().number(HKEY_CURRENT_USER, kUserChoice, L"ProgId", 7));
  Text value;
  ASSERT_TRUE(browser_line(true, value));
  EXPECT_EQ(value, todays_key_shortened());
}

TEST_F(NoShellAnswer, AnExpandableCommandIsExpanded) {
  ASSERT_TRUE(browser_class(registry(), L"QuelmoBrowserE", kCommandE, REG_EXPAND_SZ));
  ASSERT_TRUE(choose(registry(), kUserChoice, L"QuelmoBrowserE"));
  Text value;
  ASSERT_TRUE(browser_line(true, value));
  EXPECT_EQ(value, kShortE);
}

}  // namespace
