// Functions bound at run time: an export of a module, looked up by name when
// the program runs, as a typed function pointer. For functions that some
// supported Windows versions lack (those that every one has are imported
// directly); what a missing one means is each caller's to say. The one place
// in the program that looks an export up.
#pragma once

#include <windows.h>

#include <atomic>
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

// The function `name` of a module the process has loaded by then (linked to
// the program, or ntdll.dll), bound on the first call of get() and kept:
//   const BoundFunction<GetDpiForSystemFn> get_dpi_for_system{L"user32.dll", "GetDpiForSystem"};
//   if (const auto f = get_dpi_for_system.get()) dpi = f();
// Made at namespace scope (constant-initialised, nothing runs at start-up);
// get() from any thread: threads binding at once all find the same address,
// so whichever stores it last stores the same.
template <typename Function>
class BoundFunction {
  static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>,
                "a pointer to a function");

 public:
  constexpr BoundFunction(const wchar_t* module_name, const char* name)
      : module_name_(module_name), name_(name) {}
  BoundFunction(const BoundFunction&) = delete;
  BoundFunction& operator=(const BoundFunction&) = delete;

  // The function; nullptr where the module is not loaded or lacks it.
  Function get() const {
    if (!bound_.load(std::memory_order_acquire)) {
      address_.store(export_address(GetModuleHandleW(module_name_), name_), std::memory_order_relaxed);
      bound_.store(true, std::memory_order_release);
    }
    return function_at<Function>(address_.load(std::memory_order_relaxed));
  }

 private:
  const wchar_t* module_name_;
  const char* name_;
  mutable std::atomic<void*> address_{nullptr};
  mutable std::atomic<bool> bound_{false};
};
