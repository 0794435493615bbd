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

// The first processor's ProcessorId; "" when there is none. COM is
// initialised by the caller.
Text first_processor_id() {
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
  BSTR query = SysAllocString(L"SELECT ProcessorId FROM Win32_Processor");
  ComPtr<IEnumWbemClassObject> found;
  const HRESULT queried =
      services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY, nullptr, found.GetAddressOf());
  SysFreeString(language);
  SysFreeString(query);
  if (FAILED(queried)) return Text();
  ComPtr<IWbemClassObject> processor;
  ULONG count = 0;
  if (FAILED(found->Next(static_cast<LONG>(WBEM_INFINITE), 1, processor.GetAddressOf(), &count)) ||
      count != 1) {
    return Text();
  }
  Text id;
  VARIANT value;
  VariantInit(&value);
  if (SUCCEEDED(processor->Get(L"ProcessorId", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
      value.bstrVal != nullptr) {
    id = narrow(value.bstrVal);
  }
  VariantClear(&value);
  return id;
}

}  // namespace

Text wmi_processor_id() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const Text id = first_processor_id();
  if (SUCCEEDED(init)) CoUninitialize();
  return id;
}

}  // namespace e2e
