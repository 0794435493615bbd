// Functions bound at run time: an export of a module, looked up by name when
// the program runs, as a typed function pointer. For functions that some
// Windows versions lack; what a missing one means is each caller's to say.
#pragma once

#include <windows.h>

#include <type_traits>

// `address` (an export's, or nullptr) as a pointer to a function of type
// `Function`; the one cast from an address to a function in the program.
template <typename Function>
Function function_at(void* address) {
  static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>,
                "a pointer to a function");
  return reinterpret_cast<Function>(address);
}

// The export `name` of `module`; nullptr where the module (nullptr) or the
// export is missing.
inline void* export_address(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}

template <typename Function>
Function bound_function(HMODULE module, const char* name) {
  return function_at<Function>(export_address(module, name));
}

// The same from a module the process has already loaded (GetModuleHandleW):
// nullptr where it has not.
template <typename Function>
Function bound_function(const wchar_t* module_name, const char* name) {
  return bound_function<Function>(GetModuleHandleW(module_name), name);
}
