// The two machine facts read from WMI directly through COM, for when the
// script host gives no value: a 64-bit program has no script control to
// create, and VBScript is leaving Windows. Any thread on which COM has been
// initialised (the processor-id lookup asks on a thread of its own). Every
// failure ends in no value, never in an error shown to the user.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/replaceable.h"
#include "sysinfo/script_host.h"
#include "text/text.h"

// One value as WMI gives it, cleared when it goes: a variant held as the
// script host's values are.
using WmiValue = ScriptValue;

// ---- Asking WMI (ROOT\CIMV2, with impersonation) ---------------------------------

// Win32_SystemEnclosure.ChassisTypes of every enclosure, in WMI's order; none
// when WMI gives nothing.
std::vector<WmiValue> query_wmi_chassis_types();
// Win32_Processor.ProcessorId of the first processor; VT_EMPTY when there is
// none or WMI gives nothing.
WmiValue query_wmi_processor_id();
// Win32_ComputerSystemProduct.UUID (the SMBIOS system UUID) of the first
// product; VT_EMPTY when WMI gives nothing.
WmiValue query_wmi_product_uuid();

// Where the two facts are asked: WMI itself (system_wmi_queries, the two
// queries above) unless a test has put another table in place.
struct WmiQueries {
  std::vector<WmiValue> (*chassis_types)();
  WmiValue (*processor_id)();
};
extern const WmiQueries system_wmi_queries;
// The table in place: wmi_queries.get(); a test puts another there with
// wmi_queries.replace(&table) (nullptr: WMI itself again).
extern Replaceable<WmiQueries> wmi_queries;

// ---- Reading its values --------------------------------------------------------

// The chassis code that the enclosures' ChassisTypes lists name, as the
// chassis script walks them: the last type of the last enclosure (of the last
// one whose list has any). Each type is its low 16 bits where it is an
// integer (ChassisTypes is uint16[]; Wine leaves garbage in the high bits of
// its VT_I4 elements), else the figure it converts to, truncated toward zero
// (0 outside the 32-bit range). A value that is no one-dimensional list
// (VT_NULL, say) has no type; no type at all gives 0.
int32_t chassis_code_from_wmi(const std::vector<WmiValue>& chassis_types);
// The processor id text: a string as held, other values converted as the
// script host's are; "" for VT_NULL, VT_EMPTY (no processor) and arrays.
Text processor_id_from_wmi(const WmiValue& processor_id);

// ---- The facts: the script host first, WMI when it gives no value ----------------

// The chassis code: the script's figure as today (truncated toward zero, 0
// outside the 32-bit range); when that is 0, what WMI gives, asked only then.
int32_t chassis_code(double script_number, const std::function<std::vector<WmiValue>()>& wmi_chassis_types);
// The processor id: the script's text; when that is empty, what WMI gives,
// asked only then.
Text processor_id(const Text& script_text, const std::function<WmiValue()>& wmi_processor_id);
