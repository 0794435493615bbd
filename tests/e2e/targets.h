// What the tests of unattended runs share: a folder of a test's own for the
// files a run writes, the small file operations such tests need, and UTF-8
// for comparing with what the program writes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"
#include "target_folder.h"
#include "text/text.h"

namespace e2e {

using support::remove_tree;
using support::TargetFolder;

inline std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Writes `bytes` as the whole file; false on failure.
inline bool write_bytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// The two files an earlier run left at a report target and a JSON target:
// what a run cut short must leave byte for byte.
struct EarlierFiles {
  std::wstring report_path, json_path;
  std::string report =
      "\xEF\xBB\xBF"
      "earlier report\r\n";
  std::string json = "{\"earlier\": true}\n";
  EarlierFiles(const TargetFolder& folder, const wchar_t* report_name, const wchar_t* json_name)
      : report_path(folder / report_name), json_path(folder / json_name) {}
  bool write() const { return write_bytes(report_path, report) && write_bytes(json_path, json); }
};

// UTF-16 and code page 936 texts as UTF-8, as the program writes its files
// and messages.
using support::utf8;
inline std::string utf8(const Text& text) { return utf8(wide(text)); }

}  // namespace e2e
