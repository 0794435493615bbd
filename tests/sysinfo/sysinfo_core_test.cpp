// The portable half of the computer information: tables, the drive walk over a
// fake drive table, the line texts, the browser path shortening and the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sysinfo/cpu_info.h"
#include "sysinfo/sysinfo_core.h"

namespace {

// ---- A fake drive table --------------------------------------------------------

struct FakeDrive {
  // Type 3 is the one kind the walk measures, as the drive-walk cases show: types 0, 1, 2, 4, 5, 6
  // and 7 are asked about but never sized. Sizes are in kilobytes, so 1048576 of them print as 1
  // G.
  unsigned type = 3;
  int64_t total_kb = 0;
  int64_t free_kb = 0;
};

// The fake drive table is keyed by letter. It is shared at namespace scope by the four fake
// queries and the fixture, and emptied before each drive-walk case so no case sees another's
// drives.
std::map<char, FakeDrive> drives;
// These bits are ORed into the mask untouched, so a case can set bits that have no table row, such
// as those above Z.
uint32_t extra_mask_bits = 0;        // bits set besides the drives of the table
// Each root is kept as "C:\" and friends. With three drives in the table, every three entries are
// one full walk, which the line-timing case counts on.
std::vector<std::string> type_asks;  // roots GetDriveTypeA was asked about
// One letter is recorded per query, so a fixed drive adds two entries per walk: its total, then
// its free space.
std::vector<char> space_asks;        // letters of total_kb/free_kb queries

// Bit 0 stands for A, so the table {C, D, E} gives the mask 4 | 8 | 16 = 28, plus any extra bits.
uint32_t fake_logical_drives() {
  uint32_t mask = extra_mask_bits;
  for (const auto& [letter, drive] : drives) mask |= 1u << (letter - 'A');
  return mask;
}

// A letter that is missing from the table reads as type 1, which the walk does not measure.
unsigned fake_drive_type(const char* root) {
  type_asks.emplace_back(root);
  auto it = drives.find(root[0]);
  return it == drives.end() ? 1 : it->second.type;
}

// drives.at throws std::out_of_range for a letter missing from the table. A walk that asked the
// size of an absent drive would therefore end the case with an exception instead of reading a
// made-up size.
int64_t fake_total_kb(char letter) {
  space_asks.push_back(letter);
  return drives.at(letter).total_kb;
}

int64_t fake_free_kb(char letter) {
  space_asks.push_back(letter);
  return drives.at(letter).free_kb;
}

// The member order is the mask, the drive type, the total size and the free size. This must match
// the order of DriveQueries' members, since the braces fill them by position.
const DriveQueries fake = {fake_logical_drives, fake_drive_type, fake_total_kb, fake_free_kb};

class DriveWalk : public ::testing::Test {
 protected:
  // The globals outlive each case, so they must be reset here. Otherwise asks and drives from
  // earlier cases would pile up and break the exact-sequence checks.
  void SetUp() override {
    drives.clear();
    extra_mask_bits = 0;
    type_asks.clear();
    space_asks.clear();
  }
};

const Text tab = "\t";

// The four drive lines as the collector reads and writes them.
std::vector<Text> drive_lines(const DriveQueries& queries) {
  // The collector is given a callback and a ComputerFacts. The callback appends each finished line
  // so the four drive lines can be compared as one vector.
  std::vector<Text> lines;
  ComputerFacts facts;
  read_drive_lines(queries, facts, [&lines](const Text& line) { lines.push_back(line); });
  return lines;
}

// The example machine: C: fixed, D: CD-ROM, E: removable.
void example_machine() {
  // Only C: is type 3, so it alone is summed. 488386584 / 1048576 = 465.76 G total and 123456789
  // KB = 117.74 G free. The used space is 364929795 KB = 348.02 G, and the share is 0.747, rounded
  // to 0.7, printed as 70 %.
  drives['C'] = {3, 488386584, 123456789};
  drives['D'] = {5, 111, 111};
  drives['E'] = {2, 222, 222};
}

TEST_F(DriveWalk, ExampleMachineGivesTheFiveLines) {
  example_machine();
  EXPECT_EQ(
      drive_lines(fake),
      (std::vector<Text>{"硬盘总大小：  " + tab + "465.76 G\r\n", "硬盘剩余空间：" + tab + "117.74 G\r\n",
                         "硬盘占用：    " + tab + "348.02 G\r\n", "硬盘占用比例：" + tab + "70 %\r\n"}));
  // memory_line takes whole megabytes. 4294443008 bytes >> 20 is 4095 (4095.5 truncated by the
  // shift), so no rounding up to 4096 takes place.
  EXPECT_EQ(memory_line(static_cast<int32_t>(4294443008LL >> 20)), "RAM大小：  " + tab + "4095 M\r\n");
}

// The table has ten letters of several types, plus Z at the far end. This checks both that every
// present letter is typed in A-to-Z order and that only the two type-3 drives are sized and
// summed.
TEST_F(DriveWalk, EveryPresentLetterIsTypedButOnlyFixedDrivesAreMeasured) {
  drives['A'] = {2, 1, 1};
  example_machine();
  drives['F'] = {4, 5, 5};
  drives['G'] = {6, 7, 7};
  drives['H'] = {1, 9, 9};
  drives['I'] = {0, 9, 9};
  drives['J'] = {7, 9, 9};
  drives['Z'] = {3, 1000, 400};
  DriveSums sums = walk_fixed_drives(fake);
  EXPECT_EQ(type_asks, (std::vector<std::string>{"A:\\", "C:\\", "D:\\", "E:\\", "F:\\", "G:\\", "H:\\",
                                                 "I:\\", "J:\\", "Z:\\"}));
  // total then free for each fixed drive, in the order A to Z
  EXPECT_EQ(space_asks, (std::vector<char>{'C', 'C', 'Z', 'Z'}));
  EXPECT_EQ(sums.total, 488386584 + 1000);
  EXPECT_EQ(sums.free, 123456789 + 400);
  EXPECT_EQ(sums.used, sums.total - sums.free);
}

// Three drives make three type asks per walk. So the walk count at each line is type_asks.size() /
// 3.
TEST_F(DriveWalk, EachLineWalksAfreshAndTheRatioWalksTwice) {
  example_machine();
  // Each line's figure is read when the line is due: the walks come one
  // after another between the lines.
  std::vector<size_t> walks_before_line;
  ComputerFacts facts;
  // The callback runs as each line is written. It records how many walks had finished by then: one
  // before the total, two before the free space, three before the used space, and five before the
  // share, which walks twice.
  read_drive_lines(fake, facts, [&](const Text&) { walks_before_line.push_back(type_asks.size() / 3); });
  EXPECT_EQ(type_asks.size(), 5u * 3u);  // five walks over C:, D:, E:
  EXPECT_EQ(walks_before_line, (std::vector<size_t>{1, 2, 3, 5}));
}

TEST_F(DriveWalk, TwoFixedDrivesAreSummed) {
  // The drives hold 10 + 5 = 15 G in total and 4 + 1 = 5 G free, so 10 G is used. The share is 10
  // / 15 = 0.666, which rounds to 0.7 and prints as 70.
  drives['C'] = {3, 1048576 * 10, 1048576 * 4};
  drives['F'] = {3, 1048576 * 5, 1048576 * 1};
  EXPECT_EQ(drive_lines(fake),
            (std::vector<Text>{"硬盘总大小：  " + tab + "15 G\r\n", "硬盘剩余空间：" + tab + "5 G\r\n",
                               "硬盘占用：    " + tab + "10 G\r\n",
                               "硬盘占用比例：" + tab + "70 %\r\n"}));  // 0.666 -> 0.7
}

TEST_F(DriveWalk, DrivesAndSumsOfTwoTebibytesOrMoreKeepTheirSize) {
  // 2^30 KB is one tebibyte. C: is 3 TiB with 1 TiB free, printed as 3072 G total and 2048 G used,
  // so sizes past 32-bit kilobyte counts keep their value.
  const int64_t tib_kb = int64_t{1} << 30;
  drives['C'] = {3, 3 * tib_kb, tib_kb};
  std::vector<Text> lines = drive_lines(fake);
  EXPECT_EQ(lines[0], "硬盘总大小：  " + tab + "3072 G\r\n");
  EXPECT_EQ(lines[2], "硬盘占用：    " + tab + "2048 G\r\n");
  // Two 1.5 TiB drives sum to 3072 G with 1024 G free. The used share is 2048 / 3072 = 0.667,
  // which prints as 70 %.
  drives['D'] = {3, 1536 * 1048576LL, 512 * 1048576LL};  // two 1.5 TiB drives
  drives['C'] = {3, 1536 * 1048576LL, 512 * 1048576LL};
  lines = drive_lines(fake);
  EXPECT_EQ(lines[0], "硬盘总大小：  " + tab + "3072 G\r\n");
  EXPECT_EQ(lines[1], "硬盘剩余空间：" + tab + "1024 G\r\n");
  EXPECT_EQ(lines[3], "硬盘占用比例：" + tab + "70 %\r\n");
}

TEST_F(DriveWalk, AFailedSpaceQueryAddsMinusOne) {
  // A query that fails gives -1, and the walk adds it as is. The totals are -1 + 2048 = 2047 and
  // -1 + 1024 = 1023, and used is 2047 - 1023 = 1024.
  drives['C'] = {3, -1, -1};
  drives['D'] = {3, 2048, 1024};
  DriveSums sums = walk_fixed_drives(fake);
  EXPECT_EQ(sums.total, 2047);
  EXPECT_EQ(sums.free, 1023);
  EXPECT_EQ(sums.used, 1024);
}

TEST_F(DriveWalk, NoFixedDriveGivesZeroEverywhere) {
  // The only drive is type 5, so nothing is summed and every figure stays 0.
  drives['D'] = {5, 100, 100};
  // 0 of 0 has no quotient: the share reads 0.
  EXPECT_EQ(drive_lines(fake),
            (std::vector<Text>{"硬盘总大小：  " + tab + "0 G\r\n", "硬盘剩余空间：" + tab + "0 G\r\n",
                               "硬盘占用：    " + tab + "0 G\r\n", "硬盘占用比例：" + tab + "0 %\r\n"}));
}

TEST_F(DriveWalk, BitsAboveZAreDropped) {
  // 0xFC000000 sets bits 26 to 31, all past Z (bit 25). Only C: may be asked about, and nothing is
  // asked for the bits above it.
  extra_mask_bits = 0xFC000000u;
  drives['C'] = {3, 10, 5};
  DriveSums sums = walk_fixed_drives(fake);
  EXPECT_EQ(type_asks, (std::vector<std::string>{"C:\\"}));
  EXPECT_EQ(sums.total, 10);
}

TEST_F(DriveWalk, AllTwentySixLettersAreVisitedInOrder) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) drives[letter] = {3, 2, 1};
  DriveSums sums = walk_fixed_drives(fake);
  ASSERT_EQ(type_asks.size(), 26u);
  EXPECT_EQ(type_asks.front(), "A:\\");
  EXPECT_EQ(type_asks.back(), "Z:\\");
  EXPECT_EQ(sums.total, 52);
  EXPECT_EQ(sums.used, 26);
}

// With an empty table and no extra bits, the mask is 0. The walk asks no drive type at all and
// sums to 0.
TEST_F(DriveWalk, NoDriveAtAllVisitsNothing) {
  EXPECT_EQ(walk_fixed_drives(fake).total, 0);
  EXPECT_TRUE(type_asks.empty());
}

// The share is rounded to tenths first, then scaled by 100. 49/1000 = 0.049 becomes 0.0, giving 0.
// 50/1000 = 0.05 rounds up to 0.1, giving 10. 749/1000 gives 70 and 750/1000 gives 80. A zero
// total gives "0" even when used is -1.
TEST(UsedShare, RoundsToTenthsBeforeScaling) {
  struct Case {
    int64_t used, total;
    const char* text;
  };
  const Case cases[] = {
      {49, 1000, "0"},     {50, 1000, "10"}, {749, 1000, "70"}, {750, 1000, "80"},
      {1000, 1000, "100"}, {0, 1000, "0"},   {0, 0, "0"},       {-1, 0, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(used_share_text(c.used, c.total), c.text) << c.used << "/" << c.total;
  }
}

// ---- Processor lines -------------------------------------------------------------

TEST(ProcessorLines, ClockTruncatesAndLinesAreExact) {
  // The clock is the tick difference divided by a million and truncated. 2394999999 ticks give
  // 2394, not 2395, and 999999 ticks give 0.
  EXPECT_EQ(mhz_from_ticks(1000, 1000 + 2394999999LL), 2394);
  EXPECT_EQ(mhz_from_ticks(5, 5 + 999999), 0);
  EXPECT_EQ(clock_line(2394), "CPU时钟频率： " + tab + "2394 Mhz\r\n");
  EXPECT_EQ(data_width_line(64), "CPU数据宽度： " + tab + "64 位\r\n");
  EXPECT_EQ(manufacturer_line("Intel Corporation"), "CPU制造商：   " + tab + "Intel Corporation\r\n");
  EXPECT_EQ(core_count_line("8"), "核心(线程)数：" + tab + "8\r\n");
  // The core count text goes into the line unchanged: spaces are kept and an empty text leaves the
  // figure blank.
  EXPECT_EQ(core_count_line(" 8 "), "核心(线程)数：" + tab + " 8 \r\n");
  EXPECT_EQ(core_count_line(""), "核心(线程)数：" + tab + "\r\n");
}

TEST(ProcessorLines, DataWidthOfEachFormOfTheProgram) {
  struct Row {
    const char* name;
    bool process_is_64_bit;
    bool under_wow64;
    int32_t width;
  };
  const Row rows[] = {
      {"32-bit program on 32-bit Windows", false, false, 32},
      {"32-bit program under WOW64", false, true, 64},
      {"64-bit program (never under WOW64)", true, false, 64},
      {"64-bit program, flag set all the same", true, true, 64},
  };
  // The width is 32 only for a 32-bit process that is not under WOW64. A 64-bit process reads 64
  // whatever the WOW64 flag says.
  for (const Row& r : rows) EXPECT_EQ(data_width(r.process_is_64_bit, r.under_wow64), r.width) << r.name;
}

TEST(ProcessorLines, LabelsAreTheGbkBytes) {
  // "CPU时钟频率： " in code page 936: the full-width colon is A3BA.
  const Text line = clock_line(1);
  // The 14 bytes are the three ASCII letters, five two-byte characters including the full-width
  // colon, and the trailing space. This shows the label is stored as code page 936 bytes, not
  // UTF-8.
  EXPECT_EQ(line.substr(0, 14), "CPU\xCA\xB1\xD6\xD3\xC6\xB5\xC2\xCA\xA3\xBA ");
}

TEST(VendorTable, EveryRowAndTheDefault) {
  struct Case {
    const char* vendor;
    const char* manufacturer;
  };
  const Case cases[] = {
      {"GenuineIntel", "Intel Corporation"},
      {"UMC UMC UMC ", "United Microelectronics Corp."},
      {"AuthenticAMD", "Advanced Micro Devices"},
      {"AMD ISBETTER", "Advanced Micro Devices"},
      {"CyrixInstead", "Cyrix Corp., VIA Inc."},
      {"NexGenDriven", "NexGen Inc., Advanced Micro Devices"},
      {"CentaurHauls", "IDT\\Centaur, Via Inc."},
      {"RiseRiseRise", "Rise"},
      {"GenuineTMx86", "Transmeta"},
      {"TransmetaCPU", "Transmeta"},
      {"Geode By NSC", "National Semiconductor"},
      {"genuineintel", "Unknown Manufacturer"},
      {"UMC UMC UMC", "Unknown Manufacturer"},
      {"HygonGenuine", "Unknown Manufacturer"},
      {"", "Unknown Manufacturer"},
  };
  // The match is exact and case-sensitive on the full twelve-byte vendor text. A lower-case form,
  // an eleven-byte one without the trailing space, a vendor missing from the table, or an empty
  // text all fall back to the default.
  for (const Case& c : cases) EXPECT_EQ(manufacturer_for_vendor(c.vendor), c.manufacturer) << c.vendor;
}

TEST(MachineTypeTable, EveryCodeAndTheDefault) {
  const std::map<int32_t, const char*> names = {
      {1, "其他"},
      {3, "台式计算机"},
      {4, "桌面卧式"},
      {5, "比萨盒"},
      {6, "微塔式"},
      {7, "塔式"},
      {8, "便携机"},
      {9, "便携式电脑"},
      {10, "笔记本"},
      {11, "手持式"},
      {12, "扩展坞"},
      {13, "一体式计算机"},
      {14, "小笔记簿型电脑"},
      {15, "不占地方的笔记本电脑"},
      {16, "便当盒"},
      {17, "主系统机箱"},
      {18, "智能插槽扩展器"},
      {19, "副基座系統"},
      {20, "总线扩展机箱"},
      {21, "周边机箱"},
      {22, "存储机箱"},
      {23, "机架式机箱"},
      {24, "密封机壳PC"},
  };
  // Every code from -2 to 30 is checked against the map. So 0, 2, the negatives and 25 and up must
  // all give the unknown-device name.
  for (int32_t code = -2; code <= 30; ++code) {
    auto it = names.find(code);
    EXPECT_EQ(machine_type_for_code(code), it == names.end() ? "未知设备" : it->second) << code;
  }
  // 統 is the traditional character: code page 936 bytes BD 79.
  EXPECT_EQ(machine_type_for_code(19).substr(8), "\xBD\x79");
}

TEST(HostLines, LabelsAreExact) {
  EXPECT_EQ(host_line("WORKSTATION"), "主机名：    " + tab + "WORKSTATION\r\n");
  EXPECT_EQ(machine_type_line("塔式"), "计算机类型：" + tab + "塔式\r\n");
  EXPECT_EQ(browser_line(""), "浏览器路径：" + tab + "\r\n");
}

// ---- Browser path shortening -----------------------------------------------------

TEST(ShortenBrowserPath, Table) {
  // This is a lone double quote, used to build quoted command lines in the cases.
  const Text q = "\"";
  // Ten bytes is over the eight-byte limit. Cutting to six bytes keeps the first three characters
  // whole, which gives "浏览器~1".
  const Text five_chinese = "浏览器程序";  // 10 bytes
  struct Case {
    Text in, out;
  };
  // Each folder segment over eight bytes becomes its first six bytes plus "~1". A last segment
  // with a dot keeps at most three bytes after its last dot, and one without a dot is treated as a
  // folder and gets a closing backslash. For example, "Program Files" becomes "Progra~1", and in
  // `iexplore.exe" -nohome` only "exe" is kept after the dot, so the closing quote and the option
  // go.
  const Case cases[] = {
      // the usual command line
      {q + "C:\\Program Files\\Internet Explorer\\iexplore.exe" + q + " -nohome",
       q + "C:\\Progra~1\\Intern~1\\iexplore.exe"},
      {"C:\\Apps\\browser.exe", "C:\\Apps\\browser.exe"},
      {"C:\\Tools\\viewer.html", "C:\\Tools\\viewer.htm"},
      {"D:\\Apps\\Browser\\run", "D:\\Apps\\Browser\\run\\"},
      {"D:\\Browsers\\run", "D:\\Browsers\\run\\"},   // exactly 8 bytes stay whole
      {"D:\\Browsers1\\run", "D:\\Browse~1\\run\\"},  // 9 bytes are cut
      {q + "C:\\B\\b.exe" + q + " -p x.y", q + "C:\\B\\b.exe" + q + " -p x.y"},
      {"browser.exe", ""},
      {"", ""},
      {"\\", ""},    // one empty segment
      {"C:\\", ""},  // a trailing backslash adds no segment
      {"C:\\x\\", "C:\\x\\"},
      {"\\\\\\", "\\\\\\"},  // only backslashes: three empty segments
      {"\\\\", "\\\\"},
      {"\\a.exe", "\\a.exe"},          // a leading backslash gives an empty first segment
      {"C:\\\\a.exe", "C:\\\\a.exe"},  // two in a row give an empty segment
      {"C:\\Very Long Folder\\last segment without dot", "C:\\Very L~1\\last s~1\\"},
      {"C:\\a.b.c\\x.exe", "C:\\a.b.c\\x.exe"},  // a "." before the last segment counts for nothing
      {"C:\\x\\.", "C:\\x\\."},
      // Chinese folder names
      {"C:\\" + five_chinese + "\\a.exe", "C:\\浏览器~1\\a.exe"},
      {"C:\\" + Text("浏览器程") + "\\a.exe", "C:\\浏览器程\\a.exe"},  // 8 bytes stay
      // the sixth byte starts a character: the cut keeps five bytes
      {"C:\\a浏览器程\\a.exe", "C:\\a浏览~1\\a.exe"},
      // a backslash as the second byte of a character does not split:
      // 0x81 0x5C is one character
      {"C:\\ab\x81\\cd\\e.exe", "C:\\ab\x81\\cd\\e.exe"},
      {"C:\\abcdefg\x81\\hij\\e.exe", "C:\\abcdef~1\\e.exe"},
      // 0x81 before a byte that cannot follow a lead byte stands alone, so the
      // "." after it is a dot
      {"C:\\x\\ab\x81.cdef", "C:\\x\\ab\x81.cde"},
      // 0x80 (the euro sign) is a character of its own: the backslash after
      // it splits, and a cut may fall right after it
      {"C:\\abcdefg\x80\\hij\\e.exe", "C:\\abcdefg\x80\\hij\\e.exe"},
      {"C:\\abcde\x80xyz\\a.exe", "C:\\abcde\x80~1\\a.exe"},
      // a stray lead byte at the cut would pair with "~": it is left out
      {"C:\\abcde\x81.xyz\\a.exe", "C:\\abcde~1\\a.exe"},
      // keeping three bytes after the dot would split a character
      {"C:\\x\\a.b浏览", "C:\\x\\a.b浏"},
      {"C:\\x\\a.浏览", "C:\\x\\a.浏"},
      {"C:\\x\\a.b浏", "C:\\x\\a.b浏"},
      {"C:\\x\\a.bc浏", "C:\\x\\a.bc"},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten_browser_path(c.in), c.out) << c.in;
}

// ---- Texts from outside ------------------------------------------------------------

TEST(CleanOutsideText, EveryValueBecomesOneLineWithinItsCeiling) {
  // The mark is two bytes. A cut text therefore keeps at most ceiling minus two bytes of its own,
  // as in nine bytes under a ceiling of 8 becoming six bytes plus the mark.
  const Text mark = "…";  // A1 AD
  ASSERT_EQ(mark, "\xA1\xAD");
  struct Case {
    const char* name;
    Text in;
    size_t ceiling;
    Text out;
  };
  const Case cases[] = {
      {"plain digits stay", "16", 32, "16"},
      {"empty stays empty", "", 32, ""},
      {"carriage return", "2\r3", 32, "2?3"},
      {"line feed", "2\n3", 32, "2?3"},
      {"CR LF is two bytes, two marks", "2\r\n主机名：", 32, "2??主机名："},
      {"NUL", Text("a\0b", 3), 32, "a?b"},
      {"tab is kept", "a\tb", 32, "a\tb"},
      {"DEL", "a\x7F", 32, "a?"},
      {"every other control byte", "\x01\x08\x0B\x0C\x1B\x1F", 32, "??????"},
      {"space and printable bytes stay", " ~!", 32, " ~!"},
      // Characters whose second byte sits beside a control byte's value stay whole.
      {"trail byte 0x7E before 0x7F", "\x81\x7E", 32, "\x81\x7E"},
      {"trail byte 0x80 after 0x7F", "\x81\x80", 32, "\x81\x80"},
      {"trail byte 0x40, lowest", "\x81\x40", 32, "\x81\x40"},
      {"a lead byte before a control byte stands alone", "\x81\x0A", 32, "\x81?"},
      {"Chinese and Korean-as-question-marks stay", "浏览器??", 32, "浏览器??"},
      // The ceiling.
      {"at the ceiling: kept", "12345678", 8, "12345678"},
      {"one byte over: cut and marked", "123456789", 8, "123456" + mark},
      {"far over", Text(32000, '7'), 32, Text(30, '7') + mark},
      {"a cut inside a character keeps the character out", "12345浏览", 8, "12345" + mark},
      {"a cut after a whole character keeps it", "1234浏览x", 8, "1234浏" + mark},
      {"a stray lead byte at the cut goes too", "12345\x81\x0Axyz", 8, "12345" + mark},
      {"cleaned before the cut", "\r\n\r\n\r\n\r\n\r\n", 8, "??????" + mark},
      // Ceilings at and around the mark's own size: the mark alone, or nothing.
      {"ceiling of the mark's size plus one", "abcd", 3, "a" + mark},
      {"ceiling of the mark's size: the mark alone", "abc", 2, mark},
      {"ceiling of the mark's size, a text that fits", "ab", 2, "ab"},
      {"ceiling below the mark's size: nothing", "abc", 1, ""},
      {"ceiling of nothing", "a", 0, ""},
      {"a stray lead byte alone before the cut goes too", "\x81\x7Fxyz", 3, mark},
      {"no ceiling", Text(5000, 'x'), kNoCeiling, Text(5000, 'x')},
  };
  // Every case checks three things: the exact result, that it stays within its ceiling, and that
  // no CR or LF survives.
  for (const Case& c : cases) {
    const Text got = clean_outside_text(c.in, c.ceiling);
    EXPECT_EQ(got, c.out) << c.name;
    EXPECT_LE(got.size(), c.ceiling) << c.name;
    EXPECT_EQ(got.find_first_of("\r\n"), Text::npos) << c.name;
  }
}

TEST(CleanOutsideText, CeilingsLeaveRealValuesAlone) {
  // What real machines give passes unchanged.
  EXPECT_EQ(clean_outside_text("2048", kProcessorCountCeiling), "2048");
  EXPECT_EQ(clean_outside_text("178BFBFF00A10F11", kProcessorIdCeiling), "178BFBFF00A10F11");
  // The four labels plus three dots make 253 bytes, the longest name DNS allows. kHostNameCeiling
  // must therefore be at least 253 for this to pass unchanged.
  const Text fqdn = Text(63, 'h') + "." + Text(63, 'd') + "." + Text(63, 'e') + "." + Text(61, 'f');
  ASSERT_EQ(fqdn.size(), 253u);
  EXPECT_EQ(clean_outside_text(fqdn, kHostNameCeiling), fqdn);
  // The command is shortened first and then cleaned, in the order the collector uses. The result
  // must come through the browser-path ceiling untouched.
  const Text command = "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" --single-argument %1";
  EXPECT_EQ(clean_outside_text(shorten_browser_path(command), kBrowserPathCeiling),
            shorten_browser_path(command));
}

// ---- The browser command: the shell, the user's choice, today's key ---------------

// A fake system: the shell's answer and a registry of text values, each ask
// written down as "shell", or as the root (HKCU, HKCR), a backslash and the
// path asked for.
Text fake_shell;
// The keys take the form "HKCU\" or "HKCR\" followed by the path asked for. A key that is absent
// reads as an empty text, which the browser lookup treats as no answer.
std::map<std::string, Text> fake_registry;
// Every ask is recorded in order, so each case can check both the result and exactly which places
// were tried.
std::vector<std::string> browser_asks;

// The literal is split over three pieces. They join into one path ending in
// "UserChoiceLatest\ProgId\ProgId".
const std::string latest =
    "HKCU\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoiceLatest\\Prog"
    "Id"
    "\\ProgId";
const std::string choice =
    "HKCU\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice\\ProgId";
// browser_command_path starts with a backslash, so after "HKCR\" the key shows two backslashes in
// a row.
const std::string today = "HKCR\\\\http\\shell\\open\\command\\";
// This builds the same text as class_command_path, checked at the end of the browser case, with
// "HKCR\" put before it.
std::string command_of(const std::string& prog_id) { return "HKCR\\" + prog_id + "\\shell\\open\\command\\"; }

Text fake_shell_command() {
  browser_asks.push_back("shell");
  return fake_shell;
}

// Any path the fake does not hold returns an empty text. That stands for a missing key as well as
// a value that is not a string.
Text fake_registry_text(RegistryRoot root, const Text& path) {
  const std::string key = (root == RegistryRoot::current_user ? "HKCU\\" : "HKCR\\") + path;
  browser_asks.push_back(key);
  auto it = fake_registry.find(key);
  return it == fake_registry.end() ? Text() : it->second;
}

// The order is as follows. A non-empty shell answer ends the search. Otherwise UserChoiceLatest's
// class is tried, then UserChoice's, each only if it names a class and that class has a command.
// Failing those, today's key is read.
TEST(BrowserCommand, TheShellThenTheUsersChoiceThenTodaysKey) {
  const BrowserQueries fake = {fake_shell_command, fake_registry_text};
  const Text shell = "\"C:\\Shell\\Answer\\shell.exe\" \"%1\"";
  const Text edge = "\"C:\\Program Files\\Edge\\msedge.exe\" --single-argument %1";
  const Text firefox = "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"";
  const Text old = "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome";
  struct Case {
    const char* what;
    Text shell;
    std::map<std::string, Text> registry;
    Text command;
    std::vector<std::string> asks;
  };
  const Case cases[] = {
      {"the shell answers: nothing else is asked",
       shell,
       {{latest, "FirefoxURL"}, {command_of("FirefoxURL"), firefox}, {today, old}},
       shell,
       {"shell"}},
      {"UserChoiceLatest with a command",
       "",
       {{latest, "FirefoxURL"}, {command_of("FirefoxURL"), firefox}, {today, old}},
       firefox,
       {"shell", latest, command_of("FirefoxURL")}},
      {"UserChoice with a command",
       "",
       {{choice, "MSEdgeHTM"}, {command_of("MSEdgeHTM"), edge}, {today, old}},
       edge,
       {"shell", latest, choice, command_of("MSEdgeHTM")}},
      {"both name a class: UserChoiceLatest's",
       "",
       {{latest, "FirefoxURL"},
        {command_of("FirefoxURL"), firefox},
        {choice, "MSEdgeHTM"},
        {command_of("MSEdgeHTM"), edge},
        {today, old}},
       firefox,
       {"shell", latest, command_of("FirefoxURL")}},
      {"UserChoiceLatest's class has no command: UserChoice's",
       "",
       {{latest, "Gone"}, {choice, "MSEdgeHTM"}, {command_of("MSEdgeHTM"), edge}, {today, old}},
       edge,
       {"shell", latest, command_of("Gone"), choice, command_of("MSEdgeHTM")}},
      {"the chosen class has no command: today's key",
       "",
       {{choice, "Gone"}, {today, old}},
       old,
       {"shell", latest, choice, command_of("Gone"), today}},
      {"no choice: today's key", "", {{today, old}}, old, {"shell", latest, choice, today}},
      // a value that is not a string reads as "" (read_registry_text)
      {"a choice that is no string: today's key",
       "",
       {{choice, ""}, {today, old}},
       old,
       {"shell", latest, choice, today}},
      {"nothing anywhere", "", {}, "", {"shell", latest, choice, today}},
  };
  // The shell answer, the registry and the ask list are replaced for each case, since the fakes
  // read them at namespace scope.
  for (const Case& c : cases) {
    fake_shell = c.shell;
    fake_registry = c.registry;
    browser_asks.clear();
    EXPECT_EQ(browser_command(fake), c.command) << c.what;
    EXPECT_EQ(browser_asks, c.asks) << c.what;
  }
  EXPECT_EQ(class_command_path("MSEdgeHTM"), "MSEdgeHTM\\shell\\open\\command\\");
}

// The figure is truncated toward zero, so 3.9 gives 3 and -3.9 gives -3. Anything outside the
// int32 range, or NaN, gives 0.
TEST(MachineTypeTable, ChassisCodeFromAFigure) {
  struct Case {
    double number;
    int32_t code;
  };
  const Case cases[] = {{0, 0},
                        {3, 3},
                        {3.9, 3},
                        {-0.5, 0},
                        {-3.9, -3},
                        {2147483647.0, 2147483647},
                        {2147483648.0, 0},
                        {-2147483648.0, -2147483647 - 1},
                        {-2147483649.0, 0},
                        {1e300, 0},
                        {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(chassis_code_from_number(c.number), c.code) << c.number;
}

// ---- Scripts and report ----------------------------------------------------------

TEST(Scripts, ProcessorIdScriptIsTheEightLines) {
  const Text script = processor_id_script;
  // Checking the size as well catches a stray or missing byte in the long literal before the text
  // itself is compared.
  EXPECT_EQ(script.size(), 240u);
  EXPECT_EQ(script,
            "Function Getcpuid() \r\nDim cpuSet,cpu\r\n    Set cpuSet = GetObject(\"winmgmts:"
            "{impersonationLevel=impersonate}\").InstancesOf(\"Win32_Processor\")\r\n    For Each "
            "cpu In cpuSet\r\n      getcpuid=cpu.ProcessorId\r\n      exit for\r\n    Next\r\nend "
            "Function");
  EXPECT_STREQ(processor_id_function, "Getcpuid");
}

TEST(Scripts, ChassisScriptLines) {
  const Text script = chassis_type_script;
  std::vector<Text> lines;
  size_t from = 0;
  // The script is split at each CR LF. The text after the last break is added after the loop, so
  // ten lines mean nine breaks and no trailing one.
  for (size_t at; (at = script.find("\r\n", from)) != Text::npos; from = at + 2) {
    lines.push_back(script.substr(from, at - from));
  }
  lines.push_back(script.substr(from));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "function getChassisType()");
  EXPECT_EQ(lines[1], "    strComputer = \".\" ");
  EXPECT_EQ(lines[2],
            "    Set objWMIService = GetObject(\"winmgmts:{impersonationLevel=impersonate}!\\\\\" & "
            "strComputer & \"\\root\\cimv2\") ");
  EXPECT_EQ(lines[3],
            "    Set colChassis = objWMIService.ExecQuery(\"Select * from Win32_SystemEnclosure\") ");
  EXPECT_EQ(lines[4], "    For Each objChassis in colChassis ");
  EXPECT_EQ(lines[5], "        For Each strChassisType in objChassis.ChassisTypes ");
  EXPECT_EQ(lines[6], "            getChassisType = strChassisType");
  EXPECT_EQ(lines[7], "        Next ");
  EXPECT_EQ(lines[8], "    Next");
  EXPECT_EQ(lines[9], "end function");
  EXPECT_STREQ(chassis_type_function, "getChassisType");
  EXPECT_STREQ(browser_command_path, "\\http\\shell\\open\\command\\");
}

TEST(IdentityReport, BeforeAnyRun) {
  // The arguments are the time text, the processor id, and the two boxes of lines. Empty boxes
  // leave just the line breaks after their headings.
  const Text report = identity_report("2011年8月1日3时49分10秒", "BFEBFBFF000306A9", "", "");
  EXPECT_EQ(report,
            "==========计算机标识信息==========\r\n\r\n测试（本机）时间:2011年8月1日3时49分10秒"
            "\r\nCPU序列号:BFEBFBFF000306A9\r\n\r\n==========计算机信息==========\r\n\r\n"
            "\r\n==========运算性能信息==========\r\n\r\n\r\n");
  // three line breaks between the two headings, three at the end
  EXPECT_NE(report.find("==========\r\n\r\n\r\n=========="), Text::npos);
  // The last sixteen bytes are the ten equals signs of the last heading followed by three CR LF
  // pairs.
  EXPECT_EQ(report.substr(report.size() - 16), "==========\r\n\r\n\r\n");
  // the full-width parentheses are A3A8 and A3A9
  EXPECT_NE(report.find("\xB2\xE2\xCA\xD4\xA3\xA8\xB1\xBE\xBB\xFA\xA3\xA9"), Text::npos);
}

TEST(IdentityReport, EmptyIdGivesTheFallbackAndBoxesGoInside) {
  // An empty processor id is replaced by the fallback message. The box texts go in after their
  // headings as given, each followed by one more CR LF.
  const Text report = identity_report("T", "", "A\r\nB\r\n", "C\r\n");
  EXPECT_EQ(report,
            "==========计算机标识信息==========\r\n\r\n测试（本机）时间:T\r\nCPU序列号:Get CPU SN "
            "failed！\r\n\r\n==========计算机信息==========\r\n\r\nA\r\nB\r\n"
            "\r\n==========运算性能信息==========\r\n\r\nC\r\n\r\n");
  // the full-width exclamation mark is A3A1
  EXPECT_NE(report.find("failed\xA3\xA1"), Text::npos);
}

}  // namespace

// The board UUID is used when it has the 8-4-4-4-12 hex form, optionally in a matching pair of
// braces, and is neither all zeros nor all ones. It is returned upper-cased and without braces.
// Otherwise the Windows GUID is used, upper-cased, and if that is malformed too the result is
// empty.
TEST(MachineId, TheBoardsUuidThenWindowsOwnThenNone) {
  const Text board = "4C4C4544-0042-3510-8052-B4C04F4B4E31";
  const Text guid = "9b2f8c1e-55aa-4d3e-8f00-0123456789ab";
  const Text guid_upper = "9B2F8C1E-55AA-4D3E-8F00-0123456789AB";
  struct Row {
    const char* name;
    Text smbios;
    Text machine_guid;
    Text expected;
  } rows[] = {
      {"board uuid wins", board, guid, board},
      {"lower case made upper", "4c4c4544-0042-3510-8052-b4c04f4b4e31", guid, board},
      {"braces taken off", "{" + board + "}", guid, board},
      {"no board uuid: windows' guid", "", guid, guid_upper},
      {"all zeros is none", "00000000-0000-0000-0000-000000000000", guid, guid_upper},
      {"all ones is none", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", guid, guid_upper},
      {"lower-case all ones is none", "ffffffff-ffff-ffff-ffff-ffffffffffff", guid, guid_upper},
      {"a dash out of place", "4C4C4544004-23510-8052-B4C04F4B4E31", guid, guid_upper},
      {"one digit short", "4C4C4544-0042-3510-8052-B4C04F4B4E3", guid, guid_upper},
      {"one digit long", board + "1", guid, guid_upper},
      {"not hexadecimal", "4C4C4544-0042-3510-8052-B4C04F4B4E3G", guid, guid_upper},
      {"one brace only", "{" + board, guid, guid_upper},
      {"a line break inside", "4C4C4544-0042-3510-8052-B4C04F4B4E\r\n", guid, guid_upper},
      {"neither", "To be filled by O.E.M.", "", ""},
      {"a broken guid is none too", "", "{" + board, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SCOPED_TRACE puts the row's name on any failure inside this loop, so a failing row can be
    // told apart from the others.
    EXPECT_EQ(machine_id_from(row.smbios, row.machine_guid), row.expected);
  }
}
