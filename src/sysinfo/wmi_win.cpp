// WMI through COM: IWbemLocator -> ROOT\CIMV2 with impersonation, one query
// per fact. Every COM object is held in a ComPtr, so each is released however
// the query ends.
#include "sysinfo/wmi.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>
#include <wrl/client.h>

#include "platform/win/bstr.h"
#include "sysinfo/script_host.h"
#include "sysinfo/sysinfo_core.h"

using Microsoft::WRL::ComPtr;

namespace {

// The objects a WQL query finds, one at a time, until `visit` says stop.
void for_each_object(const wchar_t* query, const std::function<bool(IWbemClassObject&)>& visit) {
  ComPtr<IWbemLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(locator.GetAddressOf())))) {
    return;
  }
  ComPtr<IWbemServices> services;
  const Bstr space(L"ROOT\\CIMV2");
  if (FAILED(locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                    services.GetAddressOf())) ||
      services == nullptr) {
    return;
  }
  // Impersonation, as the scripts ask for; an object that is not a proxy
  // (an in-process provider) refuses the blanket and needs none.
  CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  const Bstr language(L"WQL");
  const Bstr text(query);
  ComPtr<IEnumWbemClassObject> found;
  if (FAILED(services->ExecQuery(language.get(), text.get(),
                                 WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 found.GetAddressOf())) ||
      found == nullptr) {
    return;
  }
  for (;;) {
    ComPtr<IWbemClassObject> object;
    ULONG count = 0;
    if (found->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.GetAddressOf(), &count) != WBEM_S_NO_ERROR ||
        count != 1 || object == nullptr) {
      return;
    }
    if (!visit(*object.Get())) return;
  }
}

// The value of a property of `object`; VT_EMPTY when it cannot be read.
WmiValue property(IWbemClassObject& object, const wchar_t* name) {
  WmiValue value;
  if (FAILED(object.Get(name, 0, &value.variant, nullptr, nullptr))) VariantClear(&value.variant);
  return value;
}

// The code one element of a ChassisTypes list names: an integer's low 16
// bits, anything else the figure it converts to.
int32_t element_code(const VARIANT& element) {
  switch (element.vt) {
    case VT_I1:
    case VT_UI1:
      return element.bVal;
    case VT_I2:
    case VT_UI2:
      return element.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return static_cast<int32_t>(element.ulVal & 0xFFFFu);
    case VT_I8:
    case VT_UI8:
      return static_cast<int32_t>(element.ullVal & 0xFFFFu);
    default:
      return chassis_code_from_number(variant_to_number(element));
  }
}

// The element types whose value SafeArrayGetElement writes into a VARIANT's
// value field (or, for VT_VARIANT, into a whole VARIANT).
bool listable(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_VARIANT:
      return true;
    default:
      return false;
  }
}

// Walks one enclosure's list, leaving its last type in `code`; a value that
// is no one-dimensional list leaves `code` as it was.
void walk_chassis_list(const VARIANT& value, int32_t& code) {
  if (!(value.vt & VT_ARRAY)) return;
  SAFEARRAY* array =
      value.vt & VT_BYREF ? (value.pparray != nullptr ? *value.pparray : nullptr) : value.parray;
  const VARTYPE type = value.vt & VT_TYPEMASK;
  if (array == nullptr || SafeArrayGetDim(array) != 1 || !listable(type)) return;
  if (type != VT_VARIANT && SafeArrayGetElemsize(array) > sizeof(LONGLONG)) return;
  LONG low = 0;
  LONG high = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high))) return;
  for (LONG at = low; at <= high; ++at) {
    WmiValue element;
    if (type == VT_VARIANT) {
      if (FAILED(SafeArrayGetElement(array, &at, &element.variant))) continue;
    } else {
      // Every value field starts where llVal does.
      if (FAILED(SafeArrayGetElement(array, &at, &element.variant.llVal))) continue;
      element.variant.vt = type;
    }
    code = element_code(element.variant);
  }
}

}  // namespace

std::vector<WmiValue> query_wmi_chassis_types() {
  std::vector<WmiValue> lists;
  for_each_object(L"SELECT ChassisTypes FROM Win32_SystemEnclosure", [&](IWbemClassObject& enclosure) {
    lists.push_back(property(enclosure, L"ChassisTypes"));
    return true;
  });
  return lists;
}

WmiValue query_wmi_processor_id() {
  WmiValue id;
  for_each_object(L"SELECT ProcessorId FROM Win32_Processor", [&](IWbemClassObject& processor) {
    id = property(processor, L"ProcessorId");
    return false;  // the first processor only
  });
  return id;
}

WmiValue query_wmi_product_uuid() {
  WmiValue uuid;
  for_each_object(L"SELECT UUID FROM Win32_ComputerSystemProduct", [&](IWbemClassObject& product) {
    uuid = property(product, L"UUID");
    return false;
  });
  return uuid;
}

int32_t chassis_code_from_wmi(const std::vector<WmiValue>& chassis_types) {
  int32_t code = 0;
  for (const WmiValue& list : chassis_types) walk_chassis_list(list.variant, code);
  return code;
}

Text processor_id_from_wmi(const WmiValue& processor_id) { return variant_to_text(processor_id.variant); }

int32_t chassis_code(double script_number, const std::function<std::vector<WmiValue>()>& wmi_chassis_types) {
  const int32_t code = chassis_code_from_number(script_number);
  if (code != 0) return code;
  return chassis_code_from_wmi(wmi_chassis_types());
}

Text processor_id(const Text& script_text, const std::function<WmiValue()>& wmi_processor_id) {
  if (!script_text.empty()) return script_text;
  return processor_id_from_wmi(wmi_processor_id());
}

const WmiQueries system_wmi_queries = {query_wmi_chassis_types, query_wmi_processor_id};

Replaceable<WmiQueries> wmi_queries(system_wmi_queries);
