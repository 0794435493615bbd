// The script host bridge: runs one VBScript function through the Windows
// script control and reads its value back. Any thread on which COM has been
// initialised (the processor-id lookup calls it on a thread of its own); a
// host and its values stay on the thread that made them. Every failure ends in
// an empty value, never in an error shown to the user.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <wrl/client.h>

#include <initializer_list>

#include "platform/replaceable.h"
#include "text/text.h"

// The class of the Windows script control: a ProgID (a CLSID in braces
// names a class too).
inline constexpr char kScriptControlClass[] = "ScriptControl";

// Holds nothing or the automation interface of one created object, released
// when the host is cleared or goes.
struct ScriptHost {
  Microsoft::WRL::ComPtr<IDispatch> object;
};

// The value a call returns, cleared when it goes.
struct ScriptValue {
  VARIANT variant;
  ScriptValue() { VariantInit(&variant); }
  ~ScriptValue() { VariantClear(&variant); }
  ScriptValue(ScriptValue&& other) noexcept : variant(other.variant) { VariantInit(&other.variant); }
  ScriptValue& operator=(ScriptValue&& other) noexcept {
    if (this != &other) {
      VariantClear(&variant);
      variant = other.variant;
      VariantInit(&other.variant);
    }
    return *this;
  }
  ScriptValue(const ScriptValue&) = delete;
  ScriptValue& operator=(const ScriptValue&) = delete;
  VARTYPE type() const { return variant.vt; }
};

// Creates the object named by `class_name` (a ProgID, or a CLSID in braces)
// and starts it. On failure the host keeps what it held.
bool script_host_create(ScriptHost& host, const Text& class_name);
bool script_host_set_property(ScriptHost& host, const Text& property, const Text& value);
// Calls a method with Text arguments; VT_EMPTY after any failure.
ScriptValue script_host_call(ScriptHost& host, const Text& member, std::initializer_list<Text> arguments);
double script_value_to_number(const ScriptValue& value);
Text script_value_to_text(const ScriptValue& value);
// The same conversions of any VARIANT: a double (VT_R8 as held, else coerced;
// 0 when it does not convert or is an array) and a text (VT_BSTR as held,
// else coerced; "" when it does not convert, is null or an array).
double variant_to_number(const VARIANT& value);
Text variant_to_text(const VARIANT& value);
void script_value_clear(ScriptValue& value);
void script_host_clear(ScriptHost& host);

// Empties `host`, creates a script control (of `control_class`) in it,
// defines `script` and runs `function_name` without arguments.
ScriptValue evaluate_script_function(ScriptHost& host, const Text& script, const Text& function_name,
                                     const Text& control_class = kScriptControlClass);

// Evaluate and convert: runs `function_name` of `script` in a control of
// `control_class` of its own and gives its value as a text or a number (""
// or 0 after any failure); the control and the value are released before it
// returns.
Text script_function_text(const Text& control_class, const Text& script, const Text& function_name);
double script_function_number(const Text& control_class, const Text& script, const Text& function_name);

// How the collectors evaluate a script function: in a script control
// (system_script_evaluation), unless a test has put another table in place
// with script_evaluation.replace(&table) (nullptr: the system's again).
struct ScriptEvaluation {
  Text (*text)(const Text& script, const Text& function_name);
  double (*number)(const Text& script, const Text& function_name);
};
extern const ScriptEvaluation system_script_evaluation;
extern Replaceable<ScriptEvaluation> script_evaluation;

// What the collectors call: the table in place.
Text evaluate_script_text(const Text& script, const Text& function_name);
double evaluate_script_number(const Text& script, const Text& function_name);
