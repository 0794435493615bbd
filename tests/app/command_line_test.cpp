// The command line of an unattended evaluation: each form of the options,
// paths with quotes' contents, spaces and Chinese, and each bad command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// One command line that must parse: the words as handed to parse_command_line, whether help is
// asked for, and the two paths it must yield, where an empty path means that option was not given.
struct Good {
  const char* name;
  std::vector<std::wstring> words;
  bool help;
  std::wstring report;
  std::wstring json;
};

// The option names match whatever their prefix (slash, dash or double dash) and whatever their
// letter case. The word after an option is its path exactly as given, even when it begins with a
// dash, holds spaces or non-ASCII characters, or is a UNC path.
TEST(CommandLine, EachFormOfTheOptions) {
  const Good rows[] = {
      {"nothing: the program as ever", {}, false, L"", L""},
      {"slash", {L"/report", L"r.txt"}, false, L"r.txt", L""},
      {"dash", {L"-json", L"j.json"}, false, L"", L"j.json"},
      {"double dash", {L"--json", L"j.json"}, false, L"", L"j.json"},
      {"upper case", {L"/REPORT", L"r.txt", L"/Json", L"j.json"}, false, L"r.txt", L"j.json"},
      {"both, json first", {L"--JSON", L"a", L"-Report", L"b"}, false, L"b", L"a"},
      {"question mark", {L"/?"}, true, L"", L""},
      {"-h", {L"-h"}, true, L"", L""},
      {"--help", {L"--help"}, true, L"", L""},
      {"/HELP", {L"/HELP"}, true, L"", L""},
      {"spaces (the quotes are gone once split)",
       {L"/report", L"C:\\Results Folder\\my report.txt"},
       false,
       L"C:\\Results Folder\\my report.txt",
       L""},
      {"Chinese",
       {L"/json", L"D:\\\x7ED3\x679C\\\x673A\x623F 1.json"},
       false,
       L"",
       L"D:\\\x7ED3\x679C\\\x673A\x623F 1.json"},
      {"a path that starts with a dash", {L"/report", L"-r.txt"}, false, L"-r.txt", L""},
      {"a UNC path", {L"/report", L"\\\\server\\share\\pc1.txt"}, false, L"\\\\server\\share\\pc1.txt", L""},
  };
  for (const Good& row : rows) {
    const ParsedCommandLine parsed = parse_command_line(row.words);
    // ASSERT ends the whole test at the first row that fails to parse, since the fields checked
    // below mean nothing then; the parser's reason is printed beside the row's name.
    ASSERT_TRUE(parsed.ok) << row.name << ": " << parsed.error;
    EXPECT_EQ(parsed.line.help, row.help) << row.name;
    EXPECT_EQ(parsed.line.report_path, row.report) << row.name;
    EXPECT_EQ(parsed.line.json_path, row.json) << row.name;
    // unattended() must be true exactly when at least one path was given: neither help alone nor
    // an empty command line sets it.
    EXPECT_EQ(parsed.line.unattended(), !row.report.empty() || !row.json.empty()) << row.name;
  }
}

// The reason as shown: the word at fault in the place of "%1" (the test's
// words are ASCII).
Text reason(const ParsedCommandLine& parsed) {
  // Only the first "%1" is replaced. Each wide character is narrowed to a single char, so the word
  // comes through intact only when it is ASCII. A reason without "%1" is returned as it is.
  Text text = parsed.error;
  const size_t at = text.find("%1");
  if (at != Text::npos) text.replace(at, 2, std::string(parsed.error_word.begin(), parsed.error_word.end()));
  return text;
}

struct Bad {
  const char* name;
  std::vector<std::wstring> words;
  const char* says;  // a part of the reason
};

// Every row must fail, and its reason must point to the usage ("/?"). says is looked for anywhere
// in the reason with the word put in, so it may come from the substituted word or from the
// reason's own text. For a repeated option, the second spelling ("-REPORT") is the one expected.
TEST(CommandLine, EachBadCommandLineSaysWhy) {
  const Bad rows[] = {
      {"unknown option", {L"/xml", L"a.xml"}, "/xml"},
      {"a word that is no option", {L"report.txt"}, "report.txt"},
      {"a lone dash", {L"-"}, "-"},
      {"missing path at the end", {L"/report"}, "/report"},
      {"missing path before another option", {L"/report", L"/json", L"j.json"}, "/report"},
      {"an empty path", {L"/json", L""}, "/json"},
      {"option given twice", {L"/report", L"a", L"-REPORT", L"b"}, "-REPORT"},
      {"json twice", {L"--json", L"a", L"--json", L"a"}, "--json"},
      {"one path for both", {L"/report", L"same.txt", L"/json", L"same.txt"}, "/report"},
      {"one path for both, letter case aside", {L"/report", L"C:\\A.txt", L"/json", L"c:\\a.TXT"}, "/json"},
      {"an empty argument (\"\" in a script)", {L""}, "空的参数"},
      {"an empty argument after a path", {L"/json", L"a.json", L""}, "空的参数"},
  };
  for (const Bad& row : rows) {
    const ParsedCommandLine parsed = parse_command_line(row.words);
    // EXPECT rather than ASSERT, so every failing row is reported in one run.
    EXPECT_FALSE(parsed.ok) << row.name;
    EXPECT_NE(reason(parsed).find(row.says), Text::npos) << row.name << ": " << reason(parsed);
    EXPECT_NE(parsed.error.find("/?"), Text::npos) << row.name << ": the reason points to the usage";
  }
}

// The word at fault is kept as given, whatever its characters, for a message
// that keeps every one of them.
TEST(CommandLine, TheWordAtFaultKeepsEveryCharacter) {
  // reason() would narrow the character beyond ASCII, so the check is made on the wide error_word
  // itself. The error must still hold the "%1" placeholder rather than a word already filled in.
  const std::wstring word = L"/js\x00F6n";  // /jsön
  const ParsedCommandLine unknown = parse_command_line({word, L"a.json"});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error_word, word);
  EXPECT_NE(unknown.error.find("%1"), Text::npos) << unknown.error;
}

// Two spellings of one file are one path for both.
std::wstring resolve(const std::wstring& path) {
  return path.rfind(L".\\", 0) == 0 ? L"C:\\work\\" + path.substr(2) : path;
}

TEST(CommandLine, OnePathForBothIsFoundThroughTheFullPath) {
  // Once resolved, .\r.txt equals the json's C:\work\r.txt, so the pair is refused. With r.json
  // the resolved paths differ, so the command line parses.
  EXPECT_FALSE(parse_command_line({L"/report", L".\\r.txt", L"/json", L"C:\\work\\r.txt"}, resolve).ok);
  EXPECT_TRUE(parse_command_line({L"/report", L".\\r.txt", L"/json", L"C:\\work\\r.json"}, resolve).ok);
}

// Two spellings the file system takes for one file (a short name, another
// drive letter): the check it is given decides.
bool one_file(const std::wstring& a, const std::wstring& b) {
  // Besides exact equality, only this ordered pair counts as one file: the short spelling first,
  // which is the report's path in the test below.
  return (a == L"C:\\RESULT~1\\pc.txt" && b == L"C:\\Results folder\\pc.txt") || a == b;
}

TEST(CommandLine, OnePathForBothIsFoundByTheFileSystem) {
  // nullptr is passed for the resolver and one_file as the file check. The two paths differ as
  // text, so only one_file can make them one file, and the reason names /json.
  const ParsedCommandLine one = parse_command_line(
      {L"/report", L"C:\\RESULT~1\\pc.txt", L"/json", L"C:\\Results folder\\pc.txt"}, nullptr, one_file);
  EXPECT_FALSE(one.ok);
  EXPECT_NE(one.error.find("/json"), Text::npos) << one.error;
  // With the json path ending in .json, one_file finds no match, so parsing succeeds.
  EXPECT_TRUE(
      parse_command_line({L"/report", L"C:\\RESULT~1\\pc.txt", L"/json", L"C:\\Results folder\\pc.json"},
                         nullptr, one_file)
          .ok);
}

TEST(CommandLine, UsageNamesEveryOptionAndExitCode) {
  const Text usage = usage_text();
  // Every exit code is looked for with a trailing space, so a digit alone somewhere in the text
  // does not count as naming that code.
  for (const char* part : {"/report", "/json", "/?", "0 ", "2 ", "3 ", "4 ", "5 ", "-1 "}) {
    EXPECT_NE(usage.find(part), Text::npos) << part;
  }
}

}  // namespace
