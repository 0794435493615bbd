// Functions bound at run time, the BSTR holder, the message box and the fatal
// stops. A fatal stop can only be watched from outside: the test runs itself
// again as a child that meets it (a stop with a message, on the main thread or
// another, or memory running out), answers the child's message box and reads
// its exit code.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/bound_function.h"
#include "platform/win/bstr.h"
#include "platform/win/fatal.h"
#include "platform/win/message_box.h"
#include "platform/win/wide.h"
#include "program_driver.h"

namespace {

constexpr int kTimeoutMs = 60000;
constexpr char kFatalStopFlag[] = "--fatal-stop=";
constexpr char kOutOfMemoryFlag[] = "--run-out-of-memory=";

// What the child's fatal stop says: code page 936 text, as the program's own.
const Text kFatalMessage = "无法继续：找不到所需的部件 测试.dll，程序必须结束。";

// The child for a named fatal stop, made on the main thread or on a thread
// of its own (as a worker of a run would). Reports 0 if the stop came back,
// which it must not.
int stop_fatally(const char* where) {
  if (std::strcmp(where, "main-thread") == 0) fatal_stop(kFatalMessage);
  if (std::strcmp(where, "other-thread") == 0) {
    std::thread worker([] { fatal_stop(kFatalMessage); });
    worker.join();
  }
  return 0;
}

// Where the child keeps the block it asks for, so the allocation is not optimised away.
char* volatile g_kept = nullptr;

// The child for memory running out: an allocation that cannot succeed, or a
// std::bad_alloc leaving a guarded handler. Reports 0 if it came back.
int run_out_of_memory(const char* how) {
  install_fatal_handlers();
  if (std::strcmp(how, "new") == 0) {
    volatile size_t huge = static_cast<size_t>(-1) / 2;
    g_kept = new char[huge];
  }
  if (std::strcmp(how, "guarded-throw") == 0) {
    guard_fatal([]() -> int { throw std::bad_alloc(); });
  }
  return 0;
}

class FatalStopTest : public ::testing::TestWithParam<const char*> {};

// The message as given, in the error box; the process waits for it to be
// closed, then ends with exit code -1.
TEST_P(FatalStopTest, ShowsItsMessageThenEndsWithMinusOne) {
  auto child =
      support::start_program(support::own_path(), support::wide(std::string(kFatalStopFlag) + GetParam()));
  ASSERT_NE(child, nullptr);
  auto box = support::wait_message_box(child->pid(), kTimeoutMs);
  ASSERT_TRUE(box.has_value()) << "no message from the child";
  EXPECT_EQ(box->caption, "错误");
  EXPECT_EQ(box->text, kFatalMessage);
  EXPECT_TRUE(child->running()) << "the process waits for the message to be closed";
  support::answer_message_box(box->hwnd, IDOK);
  ASSERT_TRUE(support::wait_until([&] { return !child->running(); }, kTimeoutMs));
  EXPECT_EQ(child->exit_code(), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Threads, FatalStopTest, ::testing::Values("main-thread", "other-thread"));

class OutOfMemoryTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OutOfMemoryTest, ShowsTheMessageThenEndsWithMinusOne) {
  auto child =
      support::start_program(support::own_path(), support::wide(std::string(kOutOfMemoryFlag) + GetParam()));
  ASSERT_NE(child, nullptr);
  auto box = support::wait_message_box(child->pid(), kTimeoutMs);
  ASSERT_TRUE(box.has_value()) << "no message from the child";
  EXPECT_NE(box->text.find("内存不足"), Text::npos) << box->text;
  support::answer_message_box(box->hwnd, IDOK);
  ASSERT_TRUE(support::wait_until([&] { return !child->running(); }, kTimeoutMs));
  EXPECT_EQ(child->exit_code(), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Ways, OutOfMemoryTest, ::testing::Values("new", "guarded-throw"));

// A function bound by name is the module's own, and nullptr where the module
// or the export is missing: the callers fall back on that.
TEST(BoundFunction, TheExportOrNullptr) {
  using ProcessIdFunction = DWORD(WINAPI*)();
  struct Row {
    const char* name;
    const wchar_t* module;
    const char* function;
    bool found;
  };
  const Row rows[] = {
      {"an export of a loaded module", L"kernel32.dll", "GetCurrentProcessId", true},
      {"a name the module does not export", L"kernel32.dll", "QuelmoNoSuchFunction", false},
      {"a module the process has not loaded", L"quelmo-no-such-module.dll", "GetCurrentProcessId", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const BoundFunction<ProcessIdFunction> bound{r.module, r.function};
    const auto function = bound.get();
    ASSERT_EQ(function != nullptr, r.found);
    if (function != nullptr) {
      EXPECT_EQ(function(), GetCurrentProcessId());
    }
    EXPECT_EQ(bound.get(), function) << "asked again";
  }
  EXPECT_EQ(export_address(nullptr, "GetCurrentProcessId"), nullptr);
}

// Bound on the first call and kept: a module loaded only afterwards is not
// looked at again by the same function, only by one not bound yet.
TEST(BoundFunction, TheFirstAnswerIsKept) {
  using GradientFillFunction = BOOL(WINAPI*)(HDC, TRIVERTEX*, ULONG, void*, ULONG, ULONG);
  const wchar_t* const module = L"msimg32.dll";  // nothing of the test loads it
  ASSERT_EQ(GetModuleHandleW(module), nullptr);
  const BoundFunction<GradientFillFunction> early{module, "GradientFill"};
  EXPECT_EQ(early.get(), nullptr);
  HMODULE loaded = LoadLibraryW(module);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(early.get(), nullptr);
  const BoundFunction<GradientFillFunction> late{module, "GradientFill"};
  EXPECT_NE(late.get(), nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(late.get()), export_address(loaded, "GradientFill"));
  FreeLibrary(loaded);
}

// Many threads asking at once for a function not bound yet all get the export.
TEST(BoundFunction, ThreadsBindingAtOnceAllFindTheExport) {
  using ProcessIdFunction = DWORD(WINAPI*)();
  void* const own = export_address(GetModuleHandleW(L"kernel32.dll"), "GetCurrentProcessId");
  ASSERT_NE(own, nullptr);
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    const BoundFunction<ProcessIdFunction> bound{L"kernel32.dll", "GetCurrentProcessId"};
    std::atomic<int> waiting{kThreads};
    std::vector<ProcessIdFunction> found(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        found[i] = bound.get();
      });
    }
    for (std::thread& t : threads) t.join();
    for (ProcessIdFunction f : found) EXPECT_EQ(reinterpret_cast<void*>(f), own);
  }
}

// The empty text is held as a null BSTR (COM's empty string); a holder moved
// from (a vector of holders growing) no longer frees what it gave away.
TEST(BstrHolder, TheTextOrNullAndMoves) {
  EXPECT_EQ(Bstr().get(), nullptr);
  EXPECT_EQ(Bstr(L"").get(), nullptr);
  EXPECT_EQ(Bstr(nullptr).get(), nullptr);
  Bstr text(L"浏览器 browser");
  ASSERT_NE(text.get(), nullptr);
  EXPECT_EQ(SysStringLen(text.get()), 11u);
  EXPECT_EQ(std::wstring(text.get()), L"浏览器 browser");
  const BSTR held = text.get();
  Bstr moved(std::move(text));
  EXPECT_EQ(moved.get(), held);
  Bstr assigned(L"x");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.get(), held);
}

// Text from Windows in another code page (a host name in the system's ANSI
// code page) reaches the program's code page through UTF-16.
TEST(TextCrossing, BytesOfOtherCodePagesBecome936) {
  struct Row {
    const char* name;
    unsigned code_page;
    const char* bytes;
    const char* expected;  // code page 936 bytes
  };
  const Row rows[] = {
      {"plain ASCII name", 1252, "DESKTOP-01", "DESKTOP-01"},
      {"Western European u-umlaut", 1252, "M\xFCller-PC", "M\xA8\xB9ller-PC"},
      {"Japanese Shift-JIS kanji", 932, "\x93\x8C\x8B\x9E-PC", "\x96\x7C\xBE\xA9-PC"},
      {"Cyrillic", 1251, "\xCF\xCA-\xC8\xE2\xE0\xED", "\xA7\xB1\xA7\xAC-\xA7\xAA\xA7\xD3\xA7\xD1\xA7\xDF"},
      {"Chinese name already in 936", 936, "\xB2\xE2\xCA\xD4\xBB\xFA", "\xB2\xE2\xCA\xD4\xBB\xFA"},
      {"Korean Hangul, which 936 lacks", 949, "\xC7\xD1\xB1\xB9-PC",
       "?"
       "?-PC"},
      {"Central European, partly in 936", 1250,
       "\xC5\xF3"
       "d\x9F",
       "?\xA8\xAE"
       "d?"},
      {"empty name", 1252, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(from_code_page(r.bytes, r.code_page), r.expected);
  }
}

TEST(MessageBox, MapsThePressedButton) {
  // The box is answered from a second thread; the first shows it.
  struct Case {
    unsigned style;
    int button;
    int expected;
  };
  const Case cases[] = {{MB_OK, IDOK, IDOK},
                        {MB_OKCANCEL, IDCANCEL, IDCANCEL},
                        {MB_ABORTRETRYIGNORE, IDABORT, IDABORT},
                        {MB_ABORTRETRYIGNORE, IDRETRY, IDRETRY},
                        {MB_ABORTRETRYIGNORE, IDIGNORE, IDIGNORE},
                        {MB_YESNO | MB_ICONQUESTION, IDYES, IDYES},
                        {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    std::atomic<bool> answered{false};
    std::thread answerer([&] {
      support::wait_until(
          [&] {
            // A box found while it is being made may not show its buttons yet.
            HWND box = FindWindowW(L"#32770", L"按钮测试");
            if (box == nullptr || !IsWindowVisible(box) || GetDlgItem(box, c.button) == nullptr) return false;
            PostMessageW(GetDlgItem(box, c.button), BM_CLICK, 0, 0);
            answered = true;
            return true;
          },
          kTimeoutMs);
    });
    const int result = message_box("请按按钮", "按钮测试", c.style);
    answerer.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(result, c.expected);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFatalStopFlag, sizeof(kFatalStopFlag) - 1) == 0) {
      return stop_fatally(argv[i] + sizeof(kFatalStopFlag) - 1);
    }
    if (std::strncmp(argv[i], kOutOfMemoryFlag, sizeof(kOutOfMemoryFlag) - 1) == 0) {
      return run_out_of_memory(argv[i] + sizeof(kOutOfMemoryFlag) - 1);
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
