// The Windows half of the system information, run under Wine: the script host
// bridge with the real script control, the registry reads and the clipboard.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sysinfo/script_host.h"
#include "sysinfo/processor_id.h"
#include "platform/win/clipboard.h"
#include "sysinfo/sysinfo_win.h"
#include "sysinfo/wmi.h"
#include "process_figures.h"

namespace {

// The script functions the collectors evaluated, in order, and the class of
// the control they are evaluated in ("ScriptControl", the system's, unless a
// test names another): the script evaluation the fixture puts in place.
std::vector<Text> g_evaluations;
Text g_script_class;
// Records the function name before evaluating, so a name is listed even when the evaluation then
// fails, as the unregistered-class call in EvaluateAndConvertInOneCall shows.
Text recorded_text(const Text& script, const Text& function_name) {
  g_evaluations.push_back(function_name);
  return script_function_text(g_script_class, script, function_name);
}
// The number twin of recorded_text: it records the name first, then evaluates in g_script_class.
double recorded_number(const Text& script, const Text& function_name) {
  g_evaluations.push_back(function_name);
  return script_function_number(g_script_class, script, function_name);
}
// Kept at namespace scope, so the pointer SetUp hands to script_evaluation.replace stays valid
// through each test's TearDown.
const ScriptEvaluation kRecordingEvaluation = {recorded_text, recorded_number};

// OLE is initialised once for the whole suite, before any script host is created, and
// uninitialised after the last test. Each test starts from the system control's class, an empty
// record and the recording table in place; TearDown undoes the replacement.
class WithOle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
  static void TearDownTestSuite() { OleUninitialize(); }
  // The class is reset first because several tests switch it to an unregistered one.
  void SetUp() override {
    g_script_class = kScriptControlClass;
    g_evaluations.clear();
    script_evaluation.replace(&kRecordingEvaluation);
  }
  void TearDown() override { script_evaluation.replace(nullptr); }
};

// The three views of one script value, taken before the value is cleared.
struct Evaluated {
  VARTYPE type;
  double number;
  Text text;
};

// Runs a one-function script "f" with `body` through the bridge, the way the
// collectors do: evaluate, convert, clear the value, clear the host.
Evaluated evaluate(const Text& body) {
  // The host is local, so each call creates and releases its own control.
  ScriptHost host;
  // For the body "f = 2.5" the script is "Function f()\r\nf = 2.5\r\nEnd Function", and "f" is the
  // function evaluated.
  ScriptValue value =
      evaluate_script_function(host, "Function f()\r\n" + body + "\r\nEnd Function", "f", g_script_class);
  // Both conversions read the value before it is cleared; afterwards the expectations check that
  // clearing leaves VT_EMPTY and a null object.
  Evaluated result{value.type(), script_value_to_number(value), script_value_to_text(value)};
  script_value_clear(value);
  EXPECT_EQ(value.type(), VT_EMPTY);
  script_host_clear(host);
  EXPECT_EQ(host.object.Get(), nullptr);
  return result;
}

using ScriptBridge = WithOle;

// Each body sets the function's value in a different way. A numeric text converts to its figure
// ("12" gives 12), other text to 0, and an array to 0 and "". A runtime error such as 1 / 0 gives
// VT_EMPTY, the same as no assignment.
TEST_F(ScriptBridge, ConversionsOfRealFunctionValues) {
  struct Case {
    const char* body;
    VARTYPE type;
    double number;
    const char* text;
  };
  const Case cases[] = {
      {"", VT_EMPTY, 0, ""},  // no value assigned
      {"f = Null", VT_NULL, 0, ""},
      {"f = CLng(3)", VT_I4, 3, "3"},
      {"f = 2.5", VT_R8, 2.5, "2.5"},
      {"f = \"12\"", VT_BSTR, 12, "12"},
      {"f = \"abc\"", VT_BSTR, 0, "abc"},
      {"f = \"\"", VT_BSTR, 0, ""},
      {"f = \"处理器\"", VT_BSTR, 0, "处理器"},  // code page 936 both ways
      {"f = Array(1, 2)", VT_ARRAY | VT_VARIANT, 0, ""},
      {"f = 1 / 0", VT_EMPTY, 0, ""},  // the function raises an error
  };
  // The body is streamed with each expectation, so a failure names its case.
  for (const Case& c : cases) {
    Evaluated e = evaluate(c.body);
    EXPECT_EQ(e.type, c.type) << c.body;
    EXPECT_EQ(e.number, c.number) << c.body;
    EXPECT_EQ(e.text, c.text) << c.body;
  }
}

// Here the bridge is driven step by step instead of through evaluate_script_function. The language
// must be set before Eval. Len("ab") is 2, so the expression concatenates to "机2型", and the narrow
// text must survive both directions of conversion.
TEST_F(ScriptBridge, ATextArgumentReachesTheScript) {
  ScriptHost host;
  ASSERT_TRUE(script_host_create(host, "ScriptControl"));
  ASSERT_TRUE(script_host_set_property(host, "Language", "VBScript"));
  ScriptValue value = script_host_call(host, "Eval", {"\"机\" & Len(\"ab\") & \"型\""});
  EXPECT_EQ(script_value_to_text(value), "机2型");
  script_value_clear(value);
  script_host_clear(host);
}

// An incomplete expression fails to compile and gives the same empty result as an unassigned
// function.
TEST_F(ScriptBridge, SyntaxErrorGivesEmpty) {
  Evaluated e = evaluate("f = (1 +");
  EXPECT_EQ(e.type, VT_EMPTY);
  EXPECT_EQ(e.number, 0);
  EXPECT_EQ(e.text, "");
}

// The first half goes through evaluate; the second repeats each step by hand. Every step after a
// failed create still returns false or VT_EMPTY instead of touching a null object.
TEST_F(ScriptBridge, UnregisteredClassGivesEmptyAndEveryStepFails) {
  g_script_class = "NoSuch.Class";
  Evaluated e = evaluate("f = 7");
  EXPECT_EQ(e.type, VT_EMPTY);
  EXPECT_EQ(e.text, "");

  ScriptHost host;
  EXPECT_FALSE(script_host_create(host, "NoSuch.Class"));
  EXPECT_EQ(host.object.Get(), nullptr);
  EXPECT_FALSE(script_host_set_property(host, "Language", "VBScript"));
  // A call on a host with no object yields an empty value, which can still be cleared.
  ScriptValue value = script_host_call(host, "Run", {"f"});
  EXPECT_EQ(value.type(), VT_EMPTY);
  script_value_clear(value);
}

// Evaluate and convert in one call, the way the collectors and the copy use it.
TEST_F(ScriptBridge, EvaluateAndConvertInOneCall) {
  // Two functions live in one script; each call names which one to evaluate.
  const Text script =
      "Function f()\r\nf = \"机\" & 2\r\nEnd Function\r\nFunction g()\r\ng = 7\r\nEnd Function";
  EXPECT_EQ(evaluate_script_text(script, "f"), "机2");
  EXPECT_EQ(evaluate_script_number(script, "g"), 7);
  // An unknown function name converts to 0, like a failed evaluation.
  EXPECT_EQ(evaluate_script_number(script, "NoSuchFunction"), 0);
  g_script_class = "NoSuch.Class";
  EXPECT_EQ(evaluate_script_text(script, "f"), "");
  // Every call went through the installed table in order, including the one that failed.
  EXPECT_EQ(g_evaluations, (std::vector<Text>{"f", "g", "NoSuchFunction", "f"}));
}

// A failed create leaves the earlier object in place, and calls on an unknown property or method
// fail without releasing it. Clearing twice, or clearing a host never created, leaves the object
// null.
TEST_F(ScriptBridge, AFailedCreationKeepsTheObjectHeld) {
  ScriptHost host;
  ASSERT_TRUE(script_host_create(host, "ScriptControl"));
  // The raw pointer is only compared, never used after the host is cleared.
  IDispatch* held = host.object.Get();
  EXPECT_FALSE(script_host_create(host, "NoSuch.Class"));
  EXPECT_EQ(host.object.Get(), held);
  EXPECT_FALSE(script_host_set_property(host, "NoSuchProperty", "x"));
  ScriptValue value = script_host_call(host, "NoSuchMethod", {});
  EXPECT_EQ(value.type(), VT_EMPTY);
  script_host_clear(host);
  script_host_clear(host);  // twice is harmless
  EXPECT_EQ(host.object.Get(), nullptr);
  ScriptHost never_used;
  script_host_clear(never_used);
  EXPECT_EQ(never_used.object, nullptr);
}

TEST_F(ScriptBridge, ClassByClsidInBraces) {
  // A path ending in a backslash reads the key's default value; under ScriptControl\CLSID that is
  // the class id in braces.
  Text clsid = read_registry_text(HKEY_CLASSES_ROOT, "ScriptControl\\CLSID\\");
  ASSERT_EQ(clsid.substr(0, 1), "{");
  ScriptHost host;
  // Creation accepts the braced class id as well as the class name.
  ASSERT_TRUE(script_host_create(host, clsid));
  EXPECT_TRUE(script_host_set_property(host, "Language", "VBScript"));
  script_host_clear(host);
}

// Kernel handles of this process.
size_t open_handles() { return support::handle_count(GetCurrentProcess()); }

// Everything an evaluation creates is released with the value and the host:
// many evaluations leave no handle behind. (A script that connects to WMI does
// leave two per connection under Wine 8, inside Wine's WMI provider; the
// program connects once per run and once per copy until the id is cached.)
TEST_F(ScriptBridge, EvaluationsLeaveNoHandleBehind) {
  // Done once before counting, so the engine's first-use allocations are not mistaken for leaks.
  evaluate("f = 1");  // the script engine's one-time set-up
  const size_t before = open_handles();
  // Twenty evaluations each return an array holding a BSTR, so clearing must release nested data
  // too.
  for (int i = 0; i < 20; ++i) {
    const Evaluated e = evaluate("f = Array(1, \"two\")");
    EXPECT_EQ(e.type, VT_ARRAY | VT_VARIANT);
  }
  // Any handle left behind by even one evaluation would change the count.
  EXPECT_EQ(open_handles(), before);
}

// ---- WMI ---------------------------------------------------------------------------

// A one-dimensional list of `type` elements, as WMI hands ChassisTypes over
// (VT_ARRAY | type); `put` stores element i.
WmiValue list_of(VARTYPE type, LONG count, const std::function<void(SAFEARRAY*, LONG)>& put) {
  // The variant's type is set to VT_ARRAY combined with the same element type the array was
  // created with.
  WmiValue value;
  // The lower bound is 0. A count of 0 gives an empty vector, which the "empty list" cases rely
  // on.
  SAFEARRAY* array = SafeArrayCreateVector(type, 0, static_cast<ULONG>(count));
  for (LONG i = 0; i < count; ++i) put(array, i);
  value.variant.vt = VT_ARRAY | type;
  value.variant.parray = array;
  return value;
}

// Codes are taken as uint32_t so patterns with high bits set, such as 0xFFFF000A, can be written;
// the cast keeps the bit pattern.
WmiValue i4_list(std::initializer_list<uint32_t> codes) {
  const std::vector<uint32_t> items(codes);
  return list_of(VT_I4, static_cast<LONG>(items.size()), [&](SAFEARRAY* array, LONG i) {
    LONG item = static_cast<LONG>(items[i]);
    SafeArrayPutElement(array, &i, &item);
  });
}

// Taken as int16_t so that -1 stores the pattern 0xFFFF.
WmiValue i2_list(std::initializer_list<int16_t> codes) {
  const std::vector<int16_t> items(codes);
  return list_of(VT_I2, static_cast<LONG>(items.size()), [&](SAFEARRAY* array, LONG i) {
    SHORT item = items[i];
    SafeArrayPutElement(array, &i, &item);
  });
}

WmiValue bstr_list(std::initializer_list<const wchar_t*> texts) {
  const std::vector<const wchar_t*> items(texts);
  return list_of(VT_BSTR, static_cast<LONG>(items.size()), [&](SAFEARRAY* array, LONG i) {
    // For a VT_BSTR array the element passed is the BSTR itself, not its address.
    BSTR item = SysAllocString(items[i]);
    SafeArrayPutElement(array, &i, item);  // copies the string
    SysFreeString(item);
  });
}

WmiValue r8_list(std::initializer_list<double> figures) {
  const std::vector<double> items(figures);
  return list_of(VT_R8, static_cast<LONG>(items.size()), [&](SAFEARRAY* array, LONG i) {
    double item = items[i];
    SafeArrayPutElement(array, &i, &item);
  });
}

// A list of VARIANTs: a VT_I4 with garbage in its high bits, then a VT_BSTR.
WmiValue variant_list_i4_then_bstr(uint32_t code, const wchar_t* text) {
  // Element 0 is the I4 and element 1 the BSTR, so the BSTR is always the last element.
  return list_of(VT_VARIANT, 2, [&](SAFEARRAY* array, LONG i) {
    VARIANT item;
    VariantInit(&item);
    if (i == 0) {
      item.vt = VT_I4;
      item.lVal = static_cast<LONG>(code);
    } else {
      item.vt = VT_BSTR;
      item.bstrVal = SysAllocString(text);
    }
    SafeArrayPutElement(array, &i, &item);  // copies the VARIANT
    // Frees the local BSTR once the array holds its own copy.
    VariantClear(&item);
  });
}

WmiValue null_value() {
  WmiValue value;
  // A VT_NULL value is what WMI gives for a property with no data.
  value.variant.vt = VT_NULL;
  return value;
}

WmiValue i4_value(LONG number) {
  WmiValue value;
  value.variant.vt = VT_I4;
  value.variant.lVal = number;
  return value;
}

WmiValue bstr_value(const wchar_t* text) {
  WmiValue value;
  value.variant.vt = VT_BSTR;
  // The value owns a freshly allocated string.
  value.variant.bstrVal = SysAllocString(text);
  return value;
}

// The fold moves each argument into the vector left to right, so the last argument is the last
// enclosure, the one the conversion looks at first.
template <typename... Values>
std::vector<WmiValue> enclosures(Values&&... lists) {
  std::vector<WmiValue> all;
  (all.push_back(std::move(lists)), ...);
  return all;
}

TEST(WmiConversion, ChassisTypesToTheMachineType) {
  struct Case {
    const char* what;
    std::function<std::vector<WmiValue>()> wmi;
    int32_t code;
    const char* name;
  };
  // The code comes from the last element of the last enclosure that has a non-empty list. An I4
  // keeps only its low 16 bits (0x010E0002 gives 2, 0xFFFF000A gives 10). An I2 is read unsigned
  // (-1 gives 65535), a BSTR is parsed as a figure and an R8 is truncated toward zero.
  const Case cases[] = {
      {"VT_I4 3", [] { return enclosures(i4_list({3})); }, 3, "台式计算机"},
      {"VT_I4 2 with Wine's high bits", [] { return enclosures(i4_list({0x010E0002u})); }, 2, "未知设备"},
      {"VT_I4 10 with garbage high bits", [] { return enclosures(i4_list({0xFFFF000Au})); }, 10, "笔记本"},
      {"VT_I4 list: the last type",
       [] {
         // 0x00FF0009 keeps its low 16 bits, 9, and being last it wins over 3.
         return enclosures(i4_list({3, 0x00FF0009u}));
       },
       9, "便携式电脑"},
      {"VT_I2 10", [] { return enclosures(i2_list({10})); }, 10, "笔记本"},
      {"VT_I2 list: the last type",
       [] {
         // Of 13 and 19 the last, 19, decides.
         return enclosures(i2_list({13, 19}));
       },
       19, "副基座系統"},
      {"VT_I2 -1 is 65535", [] { return enclosures(i2_list({-1})); }, 65535, "未知设备"},
      {"VT_BSTR 7", [] { return enclosures(bstr_list({L"7"})); }, 7, "塔式"},
      {"VT_BSTR list: the last type",
       [] {
         // Each text is parsed, and the last one, "13", gives 13.
         return enclosures(bstr_list({L"3", L"13"}));
       },
       13, "一体式计算机"},
      {"VT_BSTR that is no figure", [] { return enclosures(bstr_list({L"abc"})); }, 0, "未知设备"},
      {"VT_R8 truncated toward zero", [] { return enclosures(r8_list({8.9})); }, 8, "便携机"},
      {"VT_VARIANT elements", [] { return enclosures(variant_list_i4_then_bstr(0x7F000003u, L"14")); }, 14,
       "小笔记簿型电脑"},
      {"VT_VARIANT elements, the I4 last",
       [] { return enclosures(variant_list_i4_then_bstr(0x7F000003u, L"")); }, 0,
       "未知设备"},  // "" converts to no figure: 0
      {"an empty list", [] { return enclosures(i4_list({})); }, 0, "未知设备"},
      {"VT_NULL", [] { return enclosures(null_value()); }, 0, "未知设备"},
      {"a single value that is no list", [] { return enclosures(i4_value(3)); }, 0, "未知设备"},
      {"no enclosure", [] { return std::vector<WmiValue>(); }, 0, "未知设备"},
      {"several enclosures: the last one's last type",
       [] {
         // The last enclosure is the I2 list {7}, so the earlier lists are ignored.
         return enclosures(i4_list({3, 4}), i4_list({10, 9}), i2_list({7}));
       },
       7, "塔式"},
      {"several enclosures, the last one's list empty",
       [] {
         // An empty last list is passed over, and the enclosure before it gives its last type, 4.
         return enclosures(i4_list({3, 4}), i4_list({}));
       },
       4, "桌面卧式"},
      {"several enclosures, the last one VT_NULL", [] { return enclosures(i4_list({23}), null_value()); }, 23,
       "机架式机箱"},
      {"code out of range: 25", [] { return enclosures(i4_list({25})); }, 25, "未知设备"},
      {"code out of range: 0xFFFF", [] { return enclosures(i4_list({0x0000FFFFu})); }, 65535, "未知设备"},
      {"code out of range: a figure beyond 32 bits", [] { return enclosures(bstr_list({L"1e12"})); }, 0,
       "未知设备"},
      {"code out of range: negative", [] { return enclosures(bstr_list({L"-5"})); }, -5, "未知设备"},
  };
  for (const Case& c : cases) {
    // The values are built fresh inside the loop from each case's function instead of being stored
    // in the const table.
    const std::vector<WmiValue> lists = c.wmi();
    const int32_t code = chassis_code_from_wmi(lists);
    EXPECT_EQ(code, c.code) << c.what;
    // Code and name are checked separately: an out-of-range code such as 25 or -5 is kept as is,
    // while its name falls back to the unknown-device text.
    EXPECT_EQ(machine_type_for_code(code), c.name) << c.what;
  }
}

// A BSTR is taken as is; empty, VT_NULL and a missing value all give "". A number becomes its
// decimal text, so 178 gives "178".
TEST(WmiConversion, ProcessorIdToTheReportLine) {
  struct Case {
    const char* what;
    std::function<WmiValue()> wmi;
    const char* id;
  };
  const Case cases[] = {
      {"a string", [] { return bstr_value(L"BFEBFBFF000906EA"); }, "BFEBFBFF000906EA"},
      {"an empty string", [] { return bstr_value(L""); }, ""},
      {"VT_NULL", [] { return null_value(); }, ""},
      {"missing (no processor)", [] { return WmiValue(); }, ""},
      {"a number, converted as the script host's values are", [] { return i4_value(178); }, "178"},
  };
  for (const Case& c : cases) {
    const Text id = processor_id_from_wmi(c.wmi());
    EXPECT_EQ(id, c.id) << c.what;
    // Only the CPU line of the report is checked, so the other fields are left short or empty.
    const Text report = identity_report("T", id, "", "");
    // With no id the report carries the failure text in place of the id.
    const Text line = "\r\nCPU序列号:" + (id.empty() ? Text("Get CPU SN failed！") : id) + "\r\n";
    EXPECT_NE(report.find(line), Text::npos) << c.what << ": " << report;
  }
}

// The script's number is truncated toward zero, and a value that does not fit 32 bits counts as 0.
// Only a resulting 0 makes chassis_code ask WMI. For example 0.7 truncates to 0 and WMI's
// 0x010E000A gives 10, while 3 is used without asking.
TEST(WmiConversion, OnlyNoValueFromTheScriptHostAsksWmi) {
  int asked = 0;
  // The counter shows whether the WMI query ran; its single list's low 16 bits give 10.
  const auto wmi_chassis = [&] {
    ++asked;
    return enclosures(i4_list({0x010E000Au}));
  };
  struct ChassisCase {
    double script;
    bool asks;
    int32_t code;
  };
  const ChassisCase chassis_cases[] = {
      {0, true, 10},     // no value (also what a failed script gives)
      {0.7, true, 10},   // truncates to 0
      {-0.7, true, 10},  // toward zero
      {5e10, true, 10},  // outside the 32-bit range: 0
      {3, false, 3},     // a value: WMI is not asked
      {2, false, 2},     // a value without a row is still a value
      {-1, false, -1},
  };
  for (const ChassisCase& c : chassis_cases) {
    // Reset for each case so the count belongs to that case alone.
    asked = 0;
    EXPECT_EQ(chassis_code(c.script, wmi_chassis), c.code) << c.script;
    EXPECT_EQ(asked, c.asks ? 1 : 0) << c.script;
  }

  // For the processor id the test is on the text: only an empty script result asks WMI.
  const auto wmi_id = [&] {
    ++asked;
    return bstr_value(L"0F8BFBFF000306A9");
  };
  asked = 0;
  EXPECT_EQ(processor_id("", wmi_id), "0F8BFBFF000306A9");  // empty text: WMI
  EXPECT_EQ(asked, 1);
  asked = 0;
  EXPECT_EQ(processor_id("BFEBFBFF000906EA", wmi_id), "BFEBFBFF000906EA");  // the script's id
  EXPECT_EQ(asked, 0);
  asked = 0;
  // When WMI also has no id the result stays empty, and the report then shows its failure text.
  EXPECT_EQ(processor_id("",
                         [&] {
                           ++asked;
                           return null_value();
                         }),
            "");  // neither has one: the report falls back
  EXPECT_EQ(asked, 1);
}

// The real WMI of this system (Wine's: one enclosure whose list is 2 with
// garbage high bits, one processor with an id).
// WMI that answers nothing, as where it cannot be reached.
std::vector<WmiValue> no_chassis_types() { return {}; }
// A default WmiValue has type VT_EMPTY, as the check in
// AnswersBothFactsUnlessAnotherTableIsInPlace confirms.
WmiValue no_processor_id() { return WmiValue{}; }
// Both queries come back empty, standing for a system whose WMI cannot be reached.
const WmiQueries kNoWmi = {no_chassis_types, no_processor_id};

// The tests here ask the system's WMI and may fill the processor-id cache.
class RealWmi : public WithOle {
 protected:
  // The default table is restored and the cached id dropped before OLE teardown, so the next test
  // asks afresh.
  void TearDown() override {
    wmi_queries.replace(nullptr);
    release_processor_id_cache();
    WithOle::TearDown();
  }
};

// The first half queries WMI directly. The second half shows that the default table points at
// those same functions, and that a replaced table is the one answered from.
TEST_F(RealWmi, AnswersBothFactsUnlessAnotherTableIsInPlace) {
  const std::vector<WmiValue> lists = query_wmi_chassis_types();
  ASSERT_FALSE(lists.empty());
  // The last enclosure must carry a list, the form chassis_code_from_wmi reads.
  EXPECT_TRUE(lists.back().variant.vt & VT_ARRAY) << lists.back().variant.vt;
  const int32_t code = chassis_code_from_wmi(lists);
  EXPECT_GE(code, 1);
  EXPECT_LE(code, 0xFFFF);
  const Text id = processor_id_from_wmi(query_wmi_processor_id());
  EXPECT_FALSE(id.empty());

  EXPECT_EQ(wmi_queries.get().chassis_types, &query_wmi_chassis_types);
  wmi_queries.replace(&kNoWmi);
  EXPECT_TRUE(wmi_queries.get().chassis_types().empty());
  EXPECT_EQ(wmi_queries.get().processor_id().variant.vt, VT_EMPTY);
}

// Without a script control the facts come from WMI; with WMI empty too, they
// fall back as before.
TEST_F(RealWmi, WithoutAScriptControlTheFactsComeFromWmi) {
  // The expected answers are taken straight from WMI before the script class is broken.
  const Text wmi_id = processor_id_from_wmi(query_wmi_processor_id());
  const Text wmi_type = machine_type_for_code(chassis_code_from_wmi(query_wmi_chassis_types()));
  ASSERT_FALSE(wmi_id.empty());
  // With an unregistered class both script evaluations yield nothing, so each collector must fall
  // back to WMI.
  g_script_class = "NoSuch.Class";
  EXPECT_EQ(machine_type_name(), wmi_type);
  EXPECT_EQ(get_processor_id(), wmi_id);
  // Both script functions are still tried first, in this order, before WMI is asked.
  EXPECT_EQ(g_evaluations, (std::vector<Text>{"getChassisType", "Getcpuid"}));
  // Without this, the cached id would still be returned after WMI is emptied below.
  release_processor_id_cache();

  // With neither source answering, the type falls back to the unknown-device name and the id to
  // empty text.
  wmi_queries.replace(&kNoWmi);
  EXPECT_EQ(machine_type_name(), "未知设备");
  EXPECT_EQ(get_processor_id(), "");
}

// ---- The browser command's sources --------------------------------------------------

// The system's own version, as RtlGetVersion gives it (Wine: the prefix's, or
// the program's AppDefaults\<program>\Version).
bool system_is_windows_8_or_later() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  // Looked up in ntdll at run time. Unlike GetVersionExW, RtlGetVersion is not limited by the
  // program's compatibility manifest.
  const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion returns 0 on success. A missing export or a failed call counts as earlier than
  // Windows 8.
  if (rtl_get_version == nullptr || rtl_get_version(&version) != 0) return false;
  // Windows 8 is version 6.2, so 6.2, 6.3 and 10.0 pass while 6.1 does not.
  return version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2);
}

// The shell is asked from Windows 8 on (it then answers here, Wine's shell
// knowing "http"), never before; another table put in place is the one asked.
TEST(BrowserSources, TheShellAnswersFromWindows8OnUnlessAnotherTableIsInPlace) {
  // Asks the system table directly, whichever table is installed.
  const Text shell = system_browser_queries.shell_command();
  if (system_is_windows_8_or_later()) {
    EXPECT_FALSE(shell.empty());
  } else {
    EXPECT_EQ(shell, "");
  }
  EXPECT_EQ(&browser_queries.get(), &system_browser_queries);
  // Keeps the system's registry reader and replaces only the shell answer with empty text.
  const BrowserQueries no_shell = {[] { return Text(); }, system_browser_queries.registry_text};
  browser_queries.replace(&no_shell);
  EXPECT_EQ(browser_queries.get().shell_command(), "");
  // Passing nullptr makes get() return the system table again.
  browser_queries.replace(nullptr);
  EXPECT_EQ(&browser_queries.get(), &system_browser_queries);
  // The classes_root choice maps to HKEY_CLASSES_ROOT, so both readers must agree on the browser
  // command path.
  EXPECT_EQ(system_browser_queries.registry_text(RegistryRoot::classes_root, browser_command_path),
            read_registry_text(HKEY_CLASSES_ROOT, browser_command_path));
}

// ---- Registry ----------------------------------------------------------------------

class Registry : public ::testing::Test {
 protected:
  static constexpr const wchar_t* key = L"Software\\QuelmoSysinfoTest\\open\\command";
  void SetUp() override {
    // Removes whatever an earlier run may have left, so every value below starts fresh.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuelmoSysinfoTest");
    HKEY handle;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
        ERROR_SUCCESS);
    // A null name writes the key's default value.
    set_text(handle, nullptr, REG_SZ, L"\"C:\\Program Files\\浏览器\\run.exe\" -nohome");
    set_text(handle, L"plain", REG_SZ, L"%QUELMO_SYSINFO_DIR%\\b.exe");
    // The same text under two types: only the REG_EXPAND_SZ one is expanded when read.
    set_text(handle, L"expand", REG_EXPAND_SZ, L"%QUELMO_SYSINFO_DIR%\\b.exe");
    set_text(handle, L"multi", REG_MULTI_SZ, L"a\0b\0");
    DWORD number = 7;
    // A DWORD is not text, so reading it gives "".
    RegSetValueExW(handle, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(handle);
    // Set after the values are written; expansion happens at read time, giving "D:\程序\b.exe".
    SetEnvironmentVariableW(L"QUELMO_SYSINFO_DIR", L"D:\\程序");
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuelmoSysinfoTest"); }
  static void set_text(HKEY handle, const wchar_t* name, DWORD type, const wchar_t* text) {
    // The length counts wchar_t units including the terminator. For the multi-string, 5 covers
    // "a", NUL, "b", NUL and the literal's own final NUL; wcslen would stop after "a".
    size_t length = type == REG_MULTI_SZ ? 5 : wcslen(text) + 1;
    RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(length * sizeof(wchar_t)));
  }
};

// The text after the last backslash names the value, and an empty name means the default value.
// Non-text types, a missing value and a missing key all read as "".
TEST_F(Registry, ValuesByType) {
  struct Case {
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {"Software\\QuelmoSysinfoTest\\open\\command\\", "\"C:\\Program Files\\浏览器\\run.exe\" -nohome"},
      {"Software\\QuelmoSysinfoTest\\open\\command\\plain", "%QUELMO_SYSINFO_DIR%\\b.exe"},
      {"Software\\QuelmoSysinfoTest\\open\\command\\expand", "D:\\程序\\b.exe"},
      {"Software\\QuelmoSysinfoTest\\open\\command\\number", ""},
      {"Software\\QuelmoSysinfoTest\\open\\command\\multi", ""},
      {"Software\\QuelmoSysinfoTest\\open\\command\\missing", ""},
      {"Software\\QuelmoSysinfoTest\\no\\such\\key\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, c.path), c.text) << c.path;
}

// The browser command is read under HKEY_CLASSES_ROOT by a key name with a
// leading backslash, which the system accepts there.
TEST(RegistryClassesRoot, KeyNameWithLeadingBackslash) {
  HKEY handle;
  // Written under HKEY_CLASSES_ROOT because that is the root the leading backslash is read under.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"QuelmoSysinfoTest\\shell\\open\\command", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  const wchar_t command[] = L"\"C:\\Program Files\\Web\\web.exe\" \"%1\"";
  // sizeof includes the terminating NUL, as REG_SZ data should.
  RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), sizeof command);
  RegCloseKey(handle);
  EXPECT_EQ(read_registry_text(HKEY_CLASSES_ROOT, "\\QuelmoSysinfoTest\\shell\\open\\command\\"),
            "\"C:\\Program Files\\Web\\web.exe\" \"%1\"");
  // A key that does not exist reads as empty text.
  EXPECT_EQ(read_registry_text(HKEY_CLASSES_ROOT, "\\QuelmoSysinfoTest\\shell\\nothing\\"), "");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"QuelmoSysinfoTest");
}

// ---- Clipboard -----------------------------------------------------------------------

Text clipboard_bytes(UINT format) {
  Text bytes;
  // A distinct marker, so a clipboard that cannot be opened is not mistaken for a missing format.
  if (!OpenClipboard(nullptr)) return "(not opened)";
  if (HANDLE data = GetClipboardData(format)) {
    const char* p = static_cast<const char*>(GlobalLock(data));
    // GlobalSize can exceed what was stored, so callers compare only a prefix of these bytes.
    bytes.assign(p, GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return bytes;
}

TEST(Clipboard, TextUnicodeAndLocale) {
  const Text report = "==========计算机信息==========\r\nCPU序列号:Get CPU SN failed！\r\n";
  // The window that places the report owns the clipboard afterwards.
  HWND owner =
      CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // The owner window is passed in and must own the clipboard once the report is placed.
  ASSERT_TRUE(place_on_clipboard(owner, report));
  EXPECT_EQ(GetClipboardOwner(), owner);
  // The window is destroyed before reading, so the placed data must outlive its owner.
  DestroyWindow(owner);
  Text text = clipboard_bytes(CF_TEXT);
  // One byte more than the report for the terminating NUL.
  ASSERT_GE(text.size(), report.size() + 1);
  EXPECT_EQ(text.substr(0, report.size() + 1), report + '\0');

  Text unicode = clipboard_bytes(CF_UNICODETEXT);
  std::wstring wide = L"==========计算机信息==========\r\nCPU序列号:Get CPU SN failed！\r\n";
  // wchar_t is two bytes here, and one more character is allowed for the terminator.
  ASSERT_GE(unicode.size(), (wide.size() + 1) * 2);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(unicode.data()), wide.size()), wide);

  Text locale = clipboard_bytes(CF_LOCALE);
  ASSERT_GE(locale.size(), sizeof(LCID));
  // The locale stored with the text must be 0x0804.
  EXPECT_EQ(*reinterpret_cast<const LCID*>(locale.data()), 0x0804u);
}

// ---- Host --------------------------------------------------------------------------------

TEST(Host, NameAsTheSystemHasIt) {
  char expected[256] = {};
  // host_name must run first: it starts the sockets that gethostname below needs.
  Text name = host_name();  // starts the sockets
  ASSERT_EQ(gethostname(expected, sizeof expected), 0);
  // The program's name must match the system's byte for byte.
  EXPECT_EQ(name, expected);
  EXPECT_FALSE(name.empty());
}

}  // namespace
