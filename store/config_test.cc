/*
 * Checks the parser on texts held in memory, then reaches it through a Board on files in a
 * temporary directory. Texts are put together line by line, because a value's meaning hangs on its
 * line number. Several cases parse one text as both variants, since the analyser refuses and keeps
 * things that the editor passes over. Slots are compared through their padded and prefixed forms,
 * which covers those two methods as well.
 */
#include "store/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "store/board.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::TempDir;

// The lines joined, each ending with a newline.
std::string lines(std::initializer_list<std::string> all) {
  std::string text;
  for (const std::string& line : all) text += line + "\n";
  return text;
}

const std::string kHead =
    lines({"The Board", "C:\\WILDCAT\\DISP\\STATS.BBS", "0", "15", "14", "7", "11"});

// Returns the record, so it has to use EXPECT_TRUE: the ASSERT macros work only in functions
// returning void. After a failed parse the caller therefore goes on with whatever the parser left.
ConfigRecord parse_ok(const std::string& text, ConfigVariant variant) {
  ConfigRecord config;
  std::string err;
  EXPECT_TRUE(parse_configuration(text, variant, &config, &err)) << err;
  return config;
}

void expect_slot(const ProtocolSlot& slot, const std::string& padded, const std::string& prefixed) {
  EXPECT_EQ(slot.padded_name(), padded);
  EXPECT_EQ(slot.prefixed_name(), prefixed);
}

// A slot that was not filled has an empty name, so its padded form is two blanks and its prefixed
// form one. An empty line in the file gives the same forms.
void expect_unfilled_from(const ConfigRecord& config, int first) {
  for (int k = first; k < kProtocolSlots; ++k) {
    SCOPED_TRACE(k);
    expect_slot(config.protocols[k], "  ", " ");
  }
}

TEST(ConfigTest, SevenLinesAndNoProtocols) {
  ConfigRecord config = parse_ok(kHead, ConfigVariant::kAnalyser);
  EXPECT_EQ(config.system_name, "The Board");
  EXPECT_EQ(config.report_path, "C:\\WILDCAT\\DISP\\STATS.BBS");
  EXPECT_EQ(config.frame_colour, "@0F@");
  EXPECT_EQ(config.title_colour, "@0E@");
  EXPECT_EQ(config.label_colour, "@07@");
  EXPECT_EQ(config.value_colour, "@0B@");
  // With seven lines, index 7 is already past the end, so the analyser leaves its slot loop at
  // once and the initial -1 stays.
  EXPECT_EQ(config.last_protocol, -1);

  ConfigRecord editor = parse_ok(kHead, ConfigVariant::kEditor);
  EXPECT_EQ(editor.system_name, "The Board");
  expect_unfilled_from(editor, 0);
}

TEST(ConfigTest, ThreeProtocols) {
  std::string text = kHead + lines({"Xmodem", "Ymodem", "Zmodem"});
  ConfigRecord config = parse_ok(text, ConfigVariant::kAnalyser);
  EXPECT_EQ(config.last_protocol, 2);
  expect_slot(config.protocols[0], " Xmodem ", " Xmodem");
  expect_slot(config.protocols[1], " Ymodem ", " Ymodem");
  expect_slot(config.protocols[2], " Zmodem ", " Zmodem");

  ConfigRecord editor = parse_ok(text, ConfigVariant::kEditor);
  expect_slot(editor.protocols[2], " Zmodem ", " Zmodem");
  expect_unfilled_from(editor, 3);  // missing lines give empty slots
}

TEST(ConfigTest, TwelveProtocolLinesUseTheFirstTen) {
  std::string text = kHead;
  for (char name = 'A'; name < 'A' + 12; ++name) text += std::string(3, name) + "\n";
  for (ConfigVariant variant : {ConfigVariant::kAnalyser, ConfigVariant::kEditor}) {
    ConfigRecord config = parse_ok(text, variant);
    expect_slot(config.protocols[0], " AAA ", " AAA");
    expect_slot(config.protocols[9], " JJJ ", " JJJ");
  }
  EXPECT_EQ(parse_ok(text, ConfigVariant::kAnalyser).last_protocol, 9);
}

TEST(ConfigTest, ColourCodes) {
  struct Case {
    std::string background;
    std::string foreground;  // line 4, the frame colour
    const char* code;
  };
  // The odd spellings pin down the number reading: leading blanks and tabs are skipped, a sign is
  // taken, and reading stops at the first other character, so "12abc" is 12 and "1 5" is 1. Text
  // without a digit gives 0, and "-0" is plain 0, which passes the range check.
  const Case cases[] = {
      {"1", "14", "@1E@"},     {"0", "15", "@0F@"},    {"", "", "@00@"},
      {"15", "0", "@F0@"},     {" 7", "\t12", "@7C@"}, {"+3", "07", "@37@"},
      {"2x", "12abc", "@2C@"}, {"abc", "1 5", "@01@"}, {"-0", "9", "@09@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background + "/" + c.foreground);
    std::string text = lines({"B", "P", c.background, c.foreground, "1", "2", "3"});
    ConfigRecord config = parse_ok(text, ConfigVariant::kAnalyser);
    EXPECT_EQ(config.frame_colour, c.code);
    EXPECT_EQ(config.value_colour.substr(0, 2), std::string(c.code).substr(0, 2));
    EXPECT_EQ(config.value_colour.substr(2), "3@");
  }
  // The numbers behind the codes, kept as read: background, frames, titles, labels, numbers.
  const ConfigRecord config =
      parse_ok(lines({"B", "P", "1", "11", "14", "7", "15"}), ConfigVariant::kAnalyser);
  // Copied into a vector because comparing the bare array would compare a pointer, not the five
  // numbers.
  EXPECT_EQ(std::vector<int>(config.colours, config.colours + 5),
            (std::vector<int>{1, 11, 14, 7, 15}));
}

TEST(ConfigTest, ColourOutsideZeroToFifteenIsRefusedByTheAnalyserOnly) {
  struct Case {
    int line;
    std::string value;
    const char* error;
  };
  const Case cases[] = {
      {4, "16", "vostrel.cfg line 4: colour number 16 is outside 0 to 15"},
      {3, "-1", "vostrel.cfg line 3: colour number -1 is outside 0 to 15"},
      {7, "255", "vostrel.cfg line 7: colour number 255 is outside 0 to 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> all = {"B", "P", "0", "1", "2", "3", "4", "Zmodem"};
    all[static_cast<size_t>(c.line - 1)] = c.value;
    std::string text;
    for (const std::string& line : all) text += line + "\n";
    ConfigRecord config;
    std::string err;
    EXPECT_FALSE(parse_configuration(text, ConfigVariant::kAnalyser, &config, &err));
    EXPECT_EQ(err, c.error);

    // The same text must parse as editor, and the slot after the refused colour must still be
    // filled.
    ConfigRecord editor = parse_ok(text, ConfigVariant::kEditor);
    EXPECT_EQ(editor.system_name, "B");
    expect_slot(editor.protocols[0], " Zmodem ", " Zmodem");
  }
}

TEST(ConfigTest, AbsurdDigitRunIsRefusedWithoutOverflow) {
  std::string text = lines({"B", "P", "0", std::string(40, '9'), "2", "3", "4"});
  ConfigRecord config;
  std::string err;
  EXPECT_FALSE(parse_configuration(text, ConfigVariant::kAnalyser, &config, &err));
  // Only the start of the message is compared, which leaves the saturated number itself open.
  EXPECT_EQ(err.rfind("vostrel.cfg line 4: colour number ", 0), 0u) << err;
  EXPECT_TRUE(parse_configuration(text, ConfigVariant::kEditor, &config, &err)) << err;
}

TEST(ConfigTest, ValuesAtTheirLimitsAreReadWhole) {
  const std::string name(44, 'N');
  const std::string path(48, 'P');
  const std::string protocol = "Protocol-12c";  // 12 characters
  std::string text = lines({name, path, "0", "1", "2", "3", "4", protocol});
  ConfigRecord config = parse_ok(text, ConfigVariant::kAnalyser);
  EXPECT_EQ(config.system_name, name);
  EXPECT_EQ(config.report_path, path);
  expect_slot(config.protocols[0], " Protocol-12c ", " Protocol-12c");
  // 12 characters and a blank on each side make 14.
  EXPECT_EQ(config.protocols[0].padded_name().size(), 14u);
}

TEST(ConfigTest, OverlongLinesKeepLaterValuesInPlace) {
  const std::string name(200, 'N');
  const std::string path = "/home/sysop/" + std::string(300, 'p') + "/stats.bbs";
  const std::string protocol = "A very long protocol name";
  std::string text = lines({name, path, "1", "14", "2", "3", "4", protocol, "Zmodem"});
  ConfigRecord config = parse_ok(text, ConfigVariant::kAnalyser);
  EXPECT_EQ(config.system_name, name);
  EXPECT_EQ(config.report_path, path);
  EXPECT_EQ(config.frame_colour, "@1E@");
  EXPECT_EQ(config.last_protocol, 1);
  expect_slot(config.protocols[0], " " + protocol + " ", " " + protocol);
  expect_slot(config.protocols[1], " Zmodem ", " Zmodem");
}

TEST(ConfigTest, EmptyProtocolLineFillsASlot) {
  // The empty line takes slot 1, so Zmodem stays in slot 2 and does not move up. Closing the gap
  // would credit its transfers to another slot number.
  std::string text = kHead + lines({"Xmodem", "", "Zmodem"});
  for (ConfigVariant variant : {ConfigVariant::kAnalyser, ConfigVariant::kEditor}) {
    ConfigRecord config = parse_ok(text, variant);
    expect_slot(config.protocols[1], "  ", " ");
    expect_slot(config.protocols[2], " Zmodem ", " Zmodem");
  }
  EXPECT_EQ(parse_ok(text, ConfigVariant::kAnalyser).last_protocol, 2);
  // An empty line at the end is a line too.
  EXPECT_EQ(parse_ok(kHead + "\n", ConfigVariant::kAnalyser).last_protocol, 0);
}

TEST(ConfigTest, LastLineWithoutNewlineKeepsAllItsCharacters) {
  // The last line ends at the end of the text instead of at a newline, and its final "m" must not
  // be cut off as if it were one.
  ConfigRecord config = parse_ok(kHead + "Xmodem\nZmodem", ConfigVariant::kAnalyser);
  EXPECT_EQ(config.last_protocol, 1);
  expect_slot(config.protocols[1], " Zmodem ", " Zmodem");

  ConfigRecord name_only = parse_ok("Board", ConfigVariant::kEditor);
  EXPECT_EQ(name_only.system_name, "Board");
}

TEST(ConfigTest, ShortFileReadsMissingLinesAsEmpty) {
  std::string text = lines({"Board", "/tmp/stats.bbs", "1"});
  ConfigRecord config = parse_ok(text, ConfigVariant::kAnalyser);
  EXPECT_EQ(config.system_name, "Board");
  EXPECT_EQ(config.report_path, "/tmp/stats.bbs");
  EXPECT_EQ(config.frame_colour, "@10@");
  EXPECT_EQ(config.value_colour, "@10@");
  EXPECT_EQ(config.last_protocol, -1);

  // An empty text has no lines at all, yet it parses: the missing colours read as 0, which is in
  // range.
  ConfigRecord empty = parse_ok("", ConfigVariant::kAnalyser);
  EXPECT_EQ(empty.system_name, "");
  EXPECT_EQ(empty.frame_colour, "@00@");
  EXPECT_EQ(empty.last_protocol, -1);
  expect_unfilled_from(parse_ok("", ConfigVariant::kEditor), 0);
}

// The configuration of the board in dir, read as every program reads it.
bool read_board_configuration(const std::string& dir, ConfigVariant variant, ConfigRecord* config,
                              std::string* err) {
  // If the board does not open, the read is skipped and err keeps what open put there.
  Board board;
  return board.open(dir, Locking::kNone, err) && board.read_configuration(variant, config, err);
}

TEST(ReadConfigurationTest, CrLfFileGivesTheSameValues) {
  TempDir dir;
  // A CR left in place would show in the name, the path and the slot, which are compared whole.
  // The colours alone would not reveal it, since number reading stops at a CR.
  dir.write("vostrel.cfg",
            "My BBS\r\n/srv/bbs/stats.bbs\r\n1\r\n14\r\n15\r\n7\r\n11\r\nZmodem\r\n");
  ConfigRecord config;
  std::string err;
  ASSERT_TRUE(read_board_configuration(dir.path(), ConfigVariant::kAnalyser, &config, &err)) << err;
  EXPECT_EQ(config.system_name, "My BBS");
  EXPECT_EQ(config.report_path, "/srv/bbs/stats.bbs");
  EXPECT_EQ(config.frame_colour, "@1E@");
  EXPECT_EQ(config.title_colour, "@1F@");
  EXPECT_EQ(config.label_colour, "@17@");
  EXPECT_EQ(config.value_colour, "@1B@");
  EXPECT_EQ(config.last_protocol, 0);
  expect_slot(config.protocols[0], " Zmodem ", " Zmodem");
}

TEST(ReadConfigurationTest, UnopenableFileNamesTheProgram) {
  alarm(10);  // a FIFO must be refused, not waited on
  for (const char* kind : {"missing", "dir", "fifo"}) {
    SCOPED_TRACE(kind);
    // Each kind gets a directory of its own; for "missing" nothing is created in it.
    TempDir dir;
    if (std::string(kind) == "dir") {
      ASSERT_EQ(mkdir(dir.file("vostrel.cfg").c_str(), 0755), 0);
    } else if (std::string(kind) == "fifo") {
      ASSERT_EQ(mkfifo(dir.file("vostrel.cfg").c_str(), 0644), 0);
    }
    ConfigRecord config;
    std::string err;
    EXPECT_FALSE(read_board_configuration(dir.path(), ConfigVariant::kAnalyser, &config, &err));
    EXPECT_EQ(err, "Cannot open output file :VOSTREL.CFG.");
    EXPECT_FALSE(read_board_configuration(dir.path(), ConfigVariant::kEditor, &config, &err));
    EXPECT_EQ(err, "Cannot open output file :OVSTREL.CFG.");
  }
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
}

TEST(ReadConfigurationTest, ColourErrorIsReturned) {
  TempDir dir;
  dir.write("vostrel.cfg", lines({"B", "P", "0", "1", "16", "3", "4"}));
  ConfigRecord config;
  std::string err;
  EXPECT_FALSE(read_board_configuration(dir.path(), ConfigVariant::kAnalyser, &config, &err));
  EXPECT_EQ(err, "vostrel.cfg line 5: colour number 16 is outside 0 to 15");
  // Cleared so that the last check shows that a successful read writes no message.
  err.clear();
  EXPECT_TRUE(read_board_configuration(dir.path(), ConfigVariant::kEditor, &config, &err));
  EXPECT_EQ(err, "");
  EXPECT_EQ(config.system_name, "B");
}

}  // namespace
}  // namespace vostrel
