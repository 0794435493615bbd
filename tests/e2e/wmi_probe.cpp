// What WMI says, asked by the test process itself, to compare the program's
// report with.
#include "harness.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace e2e {

namespace {

// The text `property` of the first object `query` finds; "" when there is
// none. COM is initialised by the caller.
Text first_text(const wchar_t* query_text, const wchar_t* property) {
  ComPtr<IWbemLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(locator.GetAddressOf())))) {
    return Text();
  }
  BSTR space = SysAllocString(L"ROOT\\CIMV2");
  ComPtr<IWbemServices> services;
  const HRESULT connected =
      locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.GetAddressOf());
  SysFreeString(space);
  if (FAILED(connected)) return Text();
  CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  BSTR language = SysAllocString(L"WQL");
  BSTR query = SysAllocString(query_text);
  ComPtr<IEnumWbemClassObject> found;
  const HRESULT queried =
      services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY, nullptr, found.GetAddressOf());
  SysFreeString(language);
  SysFreeString(query);
  if (FAILED(queried)) return Text();
  ComPtr<IWbemClassObject> object;
  ULONG count = 0;
  if (FAILED(found->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.GetAddressOf(), &count)) || count != 1) {
    return Text();
  }
  Text text;
  VARIANT value;
  VariantInit(&value);
  if (SUCCEEDED(object->Get(property, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
      value.bstrVal != nullptr) {
    text = narrow(value.bstrVal);
  }
  VariantClear(&value);
  return text;
}

Text first_text_with_com(const wchar_t* query, const wchar_t* property) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const Text text = first_text(query, property);
  if (SUCCEEDED(init)) CoUninitialize();
  return text;
}

}  // namespace

Text wmi_processor_id() {
  return first_text_with_com(L"SELECT ProcessorId FROM Win32_Processor", L"ProcessorId");
}

Text wmi_product_uuid() {
  return first_text_with_com(L"SELECT UUID FROM Win32_ComputerSystemProduct", L"UUID");
}

}  // namespace e2e
