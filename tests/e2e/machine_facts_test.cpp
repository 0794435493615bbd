// The machine facts with and without the script engine: the processor id of
// the report (the copy) and the machine type line, on the shipped program and
// on the seam build with WMI emptied.
//
// This file is run as three test entries (tests/e2e/CMakeLists.txt): with the
// script engine present, without VBScript ("vbscript=") and without the script
// control ("msscript.ocx="). The overrides reach Wine's loader only from the
// Unix environment that starts Wine: cmake/wine-run.sh adds
// QUELMO_WINE_DLLOVERRIDES to WINEDLLOVERRIDES, and the programs this test
// starts inherit them. Wine hands QUELMO_WINE_DLLOVERRIDES on to this process's
// environment too, which is how the test knows which entry it is.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <string>

#include "harness.h"
#include "run_session.h"
#include "text/text.h"
#include "ui/control_ids.h"

using namespace ui_ids;

namespace {

const char kSmall[] = "300,300,100,3000";
const Text kFallbackId = "Get CPU SN failed！";

enum class Engine { present, no_vbscript, no_script_control };

Engine engine_of_this_entry() {
  wchar_t buffer[256] = {};
  const DWORD n = GetEnvironmentVariableW(L"QUELMO_WINE_DLLOVERRIDES", buffer, 256);
  const std::wstring overrides = n > 0 && n < 256 ? std::wstring(buffer, n) : std::wstring();
  if (overrides.find(L"vbscript=") != std::wstring::npos) return Engine::no_vbscript;
  if (overrides.find(L"msscript.ocx=") != std::wstring::npos) return Engine::no_script_control;
  return Engine::present;
}

bool engine_present() { return engine_of_this_entry() == Engine::present; }

// Whether an object of the class `prog_id` can be made in this process (which
// runs with the same overrides as the programs it starts).
bool can_create(const wchar_t* prog_id) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool created = false;
  CLSID clsid;
  if (SUCCEEDED(CLSIDFromProgID(prog_id, &clsid))) {
    IUnknown* object = nullptr;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object))) &&
        object != nullptr) {
      created = true;
      object->Release();
    }
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return created;
}

// The computer information after a confirmed start: the collectors have
// written all twelve lines (the stages may still be running).
::testing::AssertionResult start_and_collect(const e2e::Session& s, Text& machine_type_line) {
  ::testing::AssertionResult started = e2e::answer_start(s, IDYES);
  if (!started) return started;
  if (!e2e::wait_until([&] { return e2e::lines_of(e2e::window_text(s.computer)).size() >= 12; }, 120000)) {
    return ::testing::AssertionFailure() << "no twelve lines: " << e2e::window_text(s.computer);
  }
  machine_type_line = e2e::lines_of(e2e::window_text(s.computer))[10];
  return ::testing::AssertionSuccess();
}

// Clicks the copy button, answers its confirmation and gives the processor id
// the report carries.
::testing::AssertionResult copied_id(const e2e::Session& s, Text& id) {
  if (!e2e::clear_clipboard()) return ::testing::AssertionFailure() << "clipboard not cleared";
  e2e::click(e2e::find_control(s.main, 按钮_复制到剪贴板));
  const auto box = e2e::wait_message_box(*s.program);
  if (!box) return ::testing::AssertionFailure() << "no confirmation box";
  const Text report = e2e::clipboard_text().value_or("");
  e2e::answer_message_box(box->hwnd, IDOK);
  if (!e2e::wait_gone(box->hwnd)) return ::testing::AssertionFailure() << "the box stays";
  const Text head = "\r\nCPU序列号:";
  const size_t from = report.find(head);
  const size_t to = from == Text::npos ? Text::npos : report.find("\r\n", from + head.size());
  if (to == Text::npos) return ::testing::AssertionFailure() << "no CPU序列号 line in: " << report;
  id = report.substr(from + head.size(), to - from - head.size());
  return ::testing::AssertionSuccess();
}

void exit_cleanly(const e2e::Session& s) {
  e2e::click(s.exit);
  ASSERT_TRUE(e2e::wait_exit(*s.program));
  EXPECT_EQ(s.program->exit_code(), 0u);
}

// The condition this entry stands for really holds: the script engine or the
// control cannot be made here, and can where nothing was taken away.
TEST(MachineFacts, TheScriptEngineIsAsThisEntrySays) {
  switch (engine_of_this_entry()) {
    case Engine::present:
      EXPECT_TRUE(can_create(L"ScriptControl"));
      EXPECT_TRUE(can_create(L"VBScript"));
      break;
    case Engine::no_vbscript:
      EXPECT_TRUE(can_create(L"ScriptControl"));
      EXPECT_FALSE(can_create(L"VBScript"));
      break;
    case Engine::no_script_control:
      EXPECT_FALSE(can_create(L"ScriptControl"));
      EXPECT_TRUE(can_create(L"VBScript"));
      break;
  }
}

// The shipped program: the report's processor id is the one WMI gives, with
// the engine or without it (then through the WMI fallback). Wine's WMI
// answers chassis type 2, which has no row, so the machine type reads
// "未知设备" either way.
TEST(MachineFacts, ShippedProgramReportsTheIdWmiGives) {
  const Text wmi_id = e2e::wmi_processor_id();
  ASSERT_FALSE(wmi_id.empty()) << "WMI gives no processor id here";
  e2e::Session s;
  ASSERT_TRUE(e2e::open_session(s, {}, e2e::Variant::plain));
  Text id;
  ASSERT_TRUE(copied_id(s, id));
  EXPECT_EQ(id, wmi_id);
  Text machine_type;
  ASSERT_TRUE(start_and_collect(s, machine_type));
  EXPECT_EQ(machine_type, "计算机类型：\t未知设备\r\n");
  exit_cleanly(s);
}

// With WMI emptied as well (seam build), the report falls back where the
// engine is gone, and still has the script's id where it is present: the
// script host stays the first way.
TEST(MachineFacts, WithWmiEmptiedTooTheReportFallsBackWithoutTheEngine) {
  const std::wstring script_log = e2e::fresh_temp_path("facts-script");
  e2e::Session s;
  ASSERT_TRUE(e2e::open_session(s, {{"QUELMO_SEAM_NO_WMI", "1"},
                                    {"QUELMO_SEAM_LOOPS", kSmall},
                                    {"QUELMO_SEAM_SCRIPT_LOG", e2e::narrow(script_log)}}));
  Text machine_type;
  ASSERT_TRUE(start_and_collect(s, machine_type));
  EXPECT_EQ(machine_type, "计算机类型：\t未知设备\r\n");
  Text id;
  ASSERT_TRUE(copied_id(s, id));
  if (engine_present()) {
    EXPECT_EQ(id, e2e::wmi_processor_id());
    EXPECT_NE(id, kFallbackId);
  } else {
    EXPECT_EQ(id, kFallbackId);
  }
  // The script host was asked for both facts in every case.
  EXPECT_EQ(e2e::read_file(script_log), "getChassisType\r\nGetcpuid\r\n");
  exit_cleanly(s);
}

}  // namespace
