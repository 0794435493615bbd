// The program's command line: without options the program waits for the
// user as ever; with /report PATH, /json PATH or both it evaluates at once,
// unattended, and writes its result there.
#pragma once

#include <string>
#include <vector>

#include "text/text.h"

struct CommandLine {
  bool help = false;         // /?, -h, --help: the usage, then the end
  std::wstring report_path;  // /report PATH ("" when not given)
  std::wstring json_path;    // /json PATH
  bool unattended() const { return !report_path.empty() || !json_path.empty(); }
};

// What parsing gave: the command line, or the reason it is not one: words a
// user can act on, in the program's code page, where "%1" stands for the word
// at fault as it was given (`error_word`, every character of it kept).
struct ParsedCommandLine {
  bool ok = false;
  CommandLine line;
  Text error;
  std::wstring error_word;
};

// `arguments` are the words after the program's name, as the wide command
// line splits them (CommandLineToArgvW). Options are case-insensitive and
// "/", "-" and "--" introduce them alike. A path is the word after its
// option, whatever it holds, unless it is itself one of the options. Two
// paths name the same file when `full_path` makes them equal but for letter
// case (natively the identity; on Windows GetFullPathNameW), or when
// `same_file` says so (on Windows, the file system: the spellings may differ).
ParsedCommandLine parse_command_line(const std::vector<std::wstring>& arguments,
                                     std::wstring (*full_path)(const std::wstring&) = nullptr,
                                     bool (*same_file)(const std::wstring&, const std::wstring&) = nullptr);

// The usage, in the program's code page, lines ending in "\r\n".
Text usage_text();
