// One BSTR (the text type of COM), freed when its holder goes. The empty text
// is held as a null BSTR, which COM reads as the empty string.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text)
      : text_(text != nullptr && *text != L'\0' ? SysAllocString(text) : nullptr) {}
  ~Bstr() { SysFreeString(text_); }
  Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    if (this != &other) {
      SysFreeString(text_);
      text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return text_; }

 private:
  BSTR text_ = nullptr;
};
