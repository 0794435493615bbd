// A text looked up on a thread of its own while the main thread waits for it
// carrying out what other threads send its windows: the lookup itself sends
// to a window of the main thread, as the evaluation's workers do while a
// report waits for the processor id, and a call that such a message makes
// waits for the same lookup.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/win/lookup.h"

namespace {

constexpr UINT kAsk = WM_APP + 1;    // answered with kAnswer
constexpr UINT kAgain = WM_APP + 2;  // the window procedure asks the lookup too
constexpr LRESULT kAnswer = 42;

HWND g_window = nullptr;
BackgroundLookup* g_lookup = nullptr;
std::atomic<int> g_lookups{0};
Text g_asked_again;         // what the call from kAgain got
HANDLE g_asking = nullptr;  // set as that call begins

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kAsk) return kAnswer;
  if (message == kAgain) {
    SetEvent(g_asking);
    g_asked_again = g_lookup->get();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A message-only window of the main thread, for the time of one test.
class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"quelmo-lookup-test";
    RegisterClassW(&window_class);
    g_window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               window_class.hInstance, nullptr);
    ASSERT_NE(g_window, nullptr);
    g_asking = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_lookups = 0;
    g_asked_again.clear();
  }
  void TearDown() override {
    DestroyWindow(g_window);
    CloseHandle(g_asking);
    g_lookup = nullptr;
  }
};

// Sends to the main thread's window and says whether it was answered (ten
// seconds: a wait that carries out nothing would hold it up for good).
Text sends_to_the_main_thread() {
  ++g_lookups;
  DWORD_PTR result = 0;
  const bool answered =
      SendMessageTimeoutW(g_window, kAsk, 0, 0, SMTO_NORMAL, 10000, &result) != 0 && result == kAnswer;
  return answered ? "answered" : "not answered";
}

TEST_F(LookupTest, TheMainThreadCarriesOutWhatIsSentWhileItWaits) {
  BackgroundLookup lookup(sends_to_the_main_thread);
  EXPECT_EQ(lookup.get(), "answered");
  EXPECT_EQ(g_lookups, 1);
}

// "" the first time, then "found".
Text found_the_second_time() { return ++g_lookups == 1 ? Text() : Text("found"); }

TEST_F(LookupTest, OneLookupForEveryCallOnceFoundAndAnotherAfterNothing) {
  BackgroundLookup lookup(found_the_second_time);
  lookup.begin();
  lookup.begin();  // one under way: no second
  EXPECT_EQ(lookup.get(), "");
  EXPECT_EQ(g_lookups, 1);
  EXPECT_EQ(lookup.get(), "found");  // nothing was kept: asked again
  EXPECT_EQ(g_lookups, 2);
  lookup.begin();
  EXPECT_EQ(lookup.get(), "found");
  EXPECT_EQ(g_lookups, 2);
  lookup.release();
  EXPECT_EQ(lookup.get(), "found");  // a fresh start asks again
  EXPECT_EQ(g_lookups, 3);
}

// Answers only once the call from kAgain has begun, so that both calls wait.
Text answers_once_asked_again() {
  ++g_lookups;
  WaitForSingleObject(g_asking, 10000);
  return "found";
}

TEST_F(LookupTest, ACallFromAMessageServedMeanwhileWaitsForTheSameLookup) {
  BackgroundLookup lookup(answers_once_asked_again);
  g_lookup = &lookup;
  lookup.begin();
  std::thread other([] { SendMessageTimeoutW(g_window, kAgain, 0, 0, SMTO_NORMAL, 20000, nullptr); });
  EXPECT_EQ(lookup.get(), "found");
  other.join();
  EXPECT_EQ(g_asked_again, "found");
  EXPECT_EQ(g_lookups, 1);
  EXPECT_EQ(lookup.get(), "found");
  EXPECT_EQ(g_lookups, 1);
}

}  // namespace
