// The portable half of the computer information: the lookup tables, the walk
// over the logical drives (through injected drive queries), the line texts of
// the computer information box, the browser path shortening and the clipboard
// report. The Windows collectors feed these with the real system queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "text/text.h"

// ---- Texts from outside the program --------------------------------------------

// Every text the computer hands the program (the environment, the registry,
// the shell's answer for the browser, the host name, WMI's and the script
// host's texts) passes through clean_outside_text before it joins a line of
// the box or the report, so that it stays one line of a sane length whatever
// the value holds: each control byte (0x00 to 0x1F but the tab, and 0x7F)
// becomes "?", as a character outside code page 936 already does, and a text
// longer than `ceiling` bytes is cut on a character boundary and marked with
// "…", the mark counted within the ceiling.
Text clean_outside_text(const Text& value, size_t ceiling);

// The ceilings, in bytes of code page 936. No real value comes near them; a
// longer one is a broken or hostile value, and a line thousands of characters
// long would hold the window up for minutes while the box wraps it.
inline constexpr size_t kProcessorCountCeiling = 32;  // a count of a few digits
inline constexpr size_t kHostNameCeiling = 255;       // the longest host name there is
inline constexpr size_t kProcessorIdCeiling = 64;     // 16 hexadecimal digits on x86
// The shortened browser command: a path and a few arguments. The ceiling
// applies after the shortening, which sees the whole command.
inline constexpr size_t kBrowserPathCeiling = 1024;
// No ceiling: control bytes are replaced, the length is left alone.
inline constexpr size_t kNoCeiling = static_cast<size_t>(-1);

// ---- The computer's identity -----------------------------------------------------

// The identity an unattended run's file gives the computer, so that results
// of one computer can be told apart from another's whatever its name: the
// SMBIOS system UUID (the board's, kept across reinstalls and renames) when
// it is a real one, else Windows' MachineGuid (made at installation), else
// "". Each is taken only as a UUID (8-4-4-4-12 hexadecimal digits, braces
// around it allowed) and given in upper case; the UUIDs that firmware writes
// when it has none (all zeros, all ones) count as none.
Text machine_id_from(const Text& smbios_uuid, const Text& machine_guid);

// ---- The facts of one run -------------------------------------------------------

// What the collectors read for the computer information box, each value as
// its line shows it; filled line by line as the run goes. The box's lines and
// the unattended run's JSON are both rendered from it.
struct ComputerFacts {
  int64_t clock_mhz = 0;
  int32_t data_width = 0;
  Text manufacturer;
  Text logical_processors;  // NUMBER_OF_PROCESSORS as the environment gives it, as one line
  // Each drive figure is read by a walk of its own, as its line has it; the
  // used share by two more.
  int64_t disk_total_kb = 0;
  int64_t disk_free_kb = 0;
  int64_t disk_used_kb = 0;
  int64_t share_used_kb = 0;
  int64_t share_total_kb = 0;
  int32_t memory_mb = 0;
  Text host_name;
  Text machine_type;
  Text browser_path;  // shortened and cleaned, as the line shows it
};

// ---- Processor lines ---------------------------------------------------------

// Whole MHz from two time-stamp counter readings one second apart, truncated.
int64_t mhz_from_ticks(int64_t start_ticks, int64_t end_ticks);

Text clock_line(int64_t mhz);  // CPU时钟频率
Text clock_text(int64_t mhz);  // its figure: whole MHz in 32 bits
// The data width the line shows: 64 where the processor runs 64-bit Windows,
// seen from a 32-bit program as running under WOW64, or from a 64-bit program
// as being one (a 64-bit process is never under WOW64); else 32.
int32_t data_width(bool process_is_64_bit, bool under_wow64);
Text data_width_line(int32_t width);       // CPU数据宽度 (its figure: int_to_text)
Text manufacturer_line(const Text& name);  // CPU制造商
Text core_count_line(const Text& value);   // 核心(线程)数, the value as given

// ---- Drives and memory -------------------------------------------------------

// The drive queries a walk uses. Sizes are KB counts in 64 bits, so a drive of
// 2 TiB or more keeps its size; a failed space query answers -1.
struct DriveQueries {
  uint32_t (*logical_drives)();              // GetLogicalDrives: bit 0 is A:
  unsigned (*drive_type)(const char* root);  // GetDriveTypeA on "X:\"
  int64_t (*total_kb)(char letter);          // volume size in KB, -1 on failure
  int64_t (*free_kb)(char letter);           // space available to the caller, -1 on failure
};

struct DriveSums {
  int64_t total = 0;
  int64_t free = 0;
  int64_t used = 0;
};

// One complete pass over the present drive letters A..Z; only fixed drives
// (type 3) add to the sums.
DriveSums walk_fixed_drives(const DriveQueries& queries);

// Each performs one walk of its own.
int64_t fixed_drives_total_kb(const DriveQueries& queries);
int64_t fixed_drives_free_kb(const DriveQueries& queries);
int64_t fixed_drives_used_kb(const DriveQueries& queries);

// The five lines of the drive and memory part, from their figures.
Text drive_total_line(int64_t total_kb);                   // 硬盘总大小
Text drive_free_line(int64_t free_kb);                     // 硬盘剩余空间
Text drive_used_line(int64_t used_kb);                     // 硬盘占用
Text drive_ratio_line(int64_t used_kb, int64_t total_kb);  // 硬盘占用比例
Text memory_line(int32_t memory_mb);                       // RAM大小 (its figure: int_to_text)

// The four drive lines in their order: each figure is read when its line is
// due, by a walk of its own (the ratio line's by two, used then total), kept
// in `facts`, and its line handed to `line` before the next walk begins.
void read_drive_lines(const DriveQueries& queries, ComputerFacts& facts,
                      const std::function<void(const Text&)>& line);

// The texts of those lines from given figures.
Text gigabytes_text(int64_t kb);                          // KB / 2^20, 2 decimals
Text used_share_text(int64_t used_kb, int64_t total_kb);  // "0", "10" ... "100"

// ---- Host, machine type, browser path ----------------------------------------

Text host_line(const Text& host);
Text machine_type_line(const Text& type_name);
Text browser_line(const Text& shortened_path);

// The Chinese name of a chassis type code; "未知设备" for codes without a row.
Text machine_type_for_code(int32_t code);
// The chassis code a figure names: truncated toward zero; a figure outside the
// 32-bit range names none (0).
int32_t chassis_code_from_number(double number);

// The compact form of the browser command: folder names longer than 8 bytes
// cut to 6 bytes and "~1", the last segment ending 3 bytes after its last ".".
Text shorten_browser_path(const Text& path);

// The registry path of the browser command (default value of the key).
extern const char* const browser_command_path;

// Where the browser command is asked for. The registry paths follow the
// convention of read_registry_text: the part after the last backslash names
// the value (empty: the default value).
enum class RegistryRoot { classes_root, current_user };
struct BrowserQueries {
  // The command the shell runs to open an http address; "" when the shell
  // gives no answer.
  Text (*shell_command)();
  // A text value of the registry; "" when it is missing or not a string.
  Text (*registry_text)(RegistryRoot root, const Text& path);
};

// The command of the browser Windows opens: the shell's answer; else the
// class the user chose (UserChoiceLatest, then UserChoice) with its open
// command; else the registered command of browser_command_path. Each source
// is asked only when the ones before gave no non-empty text.
Text browser_command(const BrowserQueries& queries);

// The values under HKEY_CURRENT_USER that name the class of the user's
// choice, in the order they are asked.
extern const char* const user_choice_paths[2];
// The path under HKEY_CLASSES_ROOT of the open command of the class `prog_id`.
Text class_command_path(const Text& prog_id);

// ---- Scripts and the clipboard report ----------------------------------------

// The VBScript functions evaluated through the script host.
extern const char* const chassis_type_script;    // function getChassisType
extern const char* const processor_id_script;    // function Getcpuid
extern const char* const chassis_type_function;  // "getChassisType"
extern const char* const processor_id_function;  // "Getcpuid"

// The report the copy button puts on the clipboard. An empty processor id
// shows as "Get CPU SN failed！".
Text identity_report(const Text& datetime_text, const Text& processor_id, const Text& computer_info,
                     const Text& performance_info);
