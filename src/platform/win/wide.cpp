// Text crosses into Windows here, always with code page 936 named explicitly.
#include "platform/win/wide.h"

#include <windows.h>

namespace {
constexpr UINT kCodePage = 936;

// Bytes of `code_page` as UTF-16.
std::wstring widen(const std::string& bytes, UINT code_page) {
  if (bytes.empty()) return {};
  const int in_len = static_cast<int>(bytes.size());
  // The first pass, with no buffer, only counts the UTF-16 units. The length is given, so no
  // terminating zero is counted: "ab" gives 2, and the string holds no extra zero.
  const int out_len = MultiByteToWideChar(code_page, 0, bytes.data(), in_len, nullptr, 0);
  // A failed conversion gives the same empty result as empty input.
  if (out_len <= 0) return {};
  std::wstring wide(static_cast<size_t>(out_len), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), in_len, wide.data(), out_len);
  return wide;
}
}  // namespace

std::wstring to_wide(const Text& text) { return widen(text, kCodePage); }

Text from_wide(const wchar_t* text, int length) {
  // Null, or a length of zero or less, yields an empty Text before Windows is asked.
  if (text == nullptr || length <= 0) return {};
  const int out_len = WideCharToMultiByte(kCodePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (out_len <= 0) return {};
  Text narrow(static_cast<size_t>(out_len), '\0');
  WideCharToMultiByte(kCodePage, 0, text, length, narrow.data(), out_len, nullptr, nullptr);
  return narrow;
}

// Two conversions: the 936 bytes become UTF-16, then UTF-16 becomes UTF-8.
std::string to_utf8(const Text& text) { return utf8_of(to_wide(text)); }

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr,
                        nullptr);
  }
  return bytes;
}

// The bytes are read in the caller's code page, then written out in 936.
Text from_code_page(const std::string& bytes, unsigned code_page) {
  return from_wide(widen(bytes, code_page));
}

// The size is passed explicitly, so zeros inside the string are converted too.
Text from_wide(const std::wstring& text) { return from_wide(text.data(), static_cast<int>(text.size())); }
