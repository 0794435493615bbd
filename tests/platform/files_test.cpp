// The check of a file's target before anything is written: each fault for
// what it is, and nothing left in the folder, the target's name least of all.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win/files.h"
#include "program_driver.h"
#include "target_folder.h"

namespace {

using Folder = support::TargetFolder;

bool make_file(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

using support::utf8;

const char* fault_name(TargetFault fault) {
  switch (fault) {
    case TargetFault::none:
      return "none";
    case TargetFault::folder:
      return "folder";
    case TargetFault::folder_closed:
      return "folder_closed";
    case TargetFault::is_folder:
      return "is_folder";
    case TargetFault::read_only:
      return "read_only";
    case TargetFault::name:
      return "name";
    case TargetFault::device:
      return "device";
    case TargetFault::dangling_link:
      return "dangling_link";
  }
  return "?";
}

struct Target {
  const char* name;
  std::wstring path;  // a name in the test's folder, or a whole path
  TargetFault fault;
  DWORD error;  // Windows' error code where the fault has one, else 0 (not compared)
};

TEST(CheckTarget, EachFaultIsFoundForWhatItIs) {
  Folder folder;
  ASSERT_TRUE(make_file(folder / L"earlier.json"));
  ASSERT_TRUE(make_file(folder / L"read-only.json"));
  ASSERT_TRUE(SetFileAttributesW((folder / L"read-only.json").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW((folder / L"a folder.json").c_str(), nullptr));
  ASSERT_TRUE(make_file(folder / L"a file"));
  const std::vector<std::wstring> before = folder.names();
  // Under Wine, Z: is the root of the Unix file system: /sys is a folder
  // that refuses every new file with "access denied", even to root, as a
  // folder the user may not write to does on Windows.
  const std::wstring closed = L"Z:\\sys\\kernel";
  ASSERT_NE(GetFileAttributesW(closed.c_str()), INVALID_FILE_ATTRIBUTES)
      << "no folder that takes no new file";
  const Target rows[] = {
      {"a new name", folder / L"pc.json", TargetFault::none, 0},
      {"an existing file", folder / L"earlier.json", TargetFault::none, 0},
      {"a name of 255 characters", folder / std::wstring(255, L'a'), TargetFault::none, 0},
      {"a missing folder", folder / L"missing\\pc.json", TargetFault::folder, ERROR_FILE_NOT_FOUND},
      {"a file where the folder should be", folder / L"a file\\pc.json", TargetFault::folder, 0},
      {"a folder that takes no new file", closed + L"\\pc.json", TargetFault::folder_closed,
       ERROR_ACCESS_DENIED},
      {"the name of a folder", folder / L"a folder.json", TargetFault::is_folder, 0},
      {"a read-only file", folder / L"read-only.json", TargetFault::read_only, 0},
      {"a wildcard", folder / L"a?.json", TargetFault::name, ERROR_INVALID_NAME},
      {"an angle bracket", folder / L"a<b.json", TargetFault::name, ERROR_INVALID_NAME},
      {"a colon (a stream of another file)", folder / L"a:b.json", TargetFault::name, ERROR_INVALID_NAME},
      {"a name of 256 characters", folder / std::wstring(256, L'a'), TargetFault::name, 0},
      {"CON", folder / L"CON", TargetFault::device, 0},
      {"nul in lower case", folder / L"nul", TargetFault::device, 0},
      {"COM1", folder / L"COM1", TargetFault::device, 0},
      {"LPT1", folder / L"LPT1", TargetFault::device, 0},
      {"the device namespace", L"\\\\.\\NUL", TargetFault::device, 0},
  };
  for (const Target& row : rows) {
    const TargetCheck check = check_target(row.path);
    EXPECT_STREQ(fault_name(check.fault), fault_name(row.fault))
        << row.name << " (error " << check.error << ")";
    if (row.error != 0) {
      EXPECT_EQ(check.error, row.error) << row.name;
    }
    EXPECT_EQ(folder.names(), before) << row.name << ": the check left something behind";
  }
}

// The check's own file beside the target is the temporary file's hidden
// name: for a long target it is cut to a name's 255 characters, and a name
// the file system takes in full is never refused for its length.
TEST(CheckTarget, ALongNameIsCheckedWithTheCutTemporaryName) {
  Folder folder;
  for (size_t length : {200u, 233u, 234u, 240u, 255u}) {
    const std::wstring name = std::wstring(length - 5, L'b') + L".json";
    const TargetCheck check = check_target(folder / name);
    EXPECT_STREQ(fault_name(check.fault), "none") << length << " characters (error " << check.error << ")";
    EXPECT_TRUE(folder.names().empty()) << length << " characters: " << utf8(folder.names().front());
  }
}

}  // namespace
