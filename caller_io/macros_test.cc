// The macro expansion's edge cases: the restart that finds an eleventh word,
// values that bring in macros and values that do not, colour codes twice and
// without graphics, grouped numbers, the download limits, the action words and
// their order, and the PCBOARD.DAT values that do not exist before it is read.
#include "caller_io/macros.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "door/door_run.h"
#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/host_screen.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"
#include "test_support/kit_world_fixture.h"

namespace {

namespace fs = std::filesystem;

class MacrosTest : public test_support::KitWorld {
 protected:
  MacrosTest() : KitWorld("hvk-macros-") {}
  void SetUp() override {
    KitWorld::SetUp();
    set_program_arguments(0, nullptr);
    door_init();
    console_init();
  }
  void TearDown() override {
    close_capture();
    KitWorld::TearDown();
  }

  static std::string expanded(const std::string& text) {
    Text<255> t = text;
    expand_macros(t);
    return t.str();
  }

  // Every output text from here on lands in a capture file.
  void capture() {
    session.capture_name = "OUT.CAP";
    open_capture();
    ASSERT_TRUE(session.capture_open);
  }
  std::string captured() {
    close_capture();
    std::ifstream in(dir_ / "OUT.CAP", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
};

// --- The expansion in full against its rules ------------------------------------

// The expansion as its rules state it, in the plainest form: each name in
// table order searched for in the whole text, replaced up to ten times from
// the start (an action word then deleted up to ten times), a restart at 4 after
// each one found above 4 (19 at most), then $2$, $3$ and $4$ once. The values
// are given, not worked out; every search is a plain substring search.
struct ModelName {
  int number;
  std::string name;
  std::string value;
};

void model_replace(std::string& work, const std::string& from, const std::string& to) {
  for (int round = 0; round < 10; ++round) {
    const std::size_t at = work.find(from);
    if (at == std::string::npos) return;
    work = (work.substr(0, at) + to.substr(0, 128) + work.substr(at + from.size())).substr(0, 255);
  }
}

bool model_action(int number) { return (number >= 61 && number <= 65) || number == 69; }

// The values from the caller's record are data: they go in as they stand,
// and nothing inside them is scanned. The model keeps their signs out of
// every search as two bytes no test text holds, and puts them back at the end.
bool model_data(int number) {
  return number == 13 || number == 17 || number == 25 || number == 26 || number == 30 || number == 31 || number == 32 ||
         number == 34 || number == 35 || number == 46;
}
std::string model_stand_in(std::string value) {
  for (char& c : value) c = c == '$' ? '\x01' : c == '@' ? '\x02' : c;
  return value;
}

std::string model_expand(const std::string& text, const std::vector<ModelName>& names) {
  if (text.find('$') == std::string::npos && text.find('@') == std::string::npos) return text;
  std::string work = text.substr(0, 255);
  auto scan = [&](const ModelName& m) {
    if (work.find(m.name) == std::string::npos) return false;
    if (m.number == 68) {
      for (std::size_t at = work.find("@X"); at != std::string::npos; at = work.find("@X")) {
        const std::string code = work.substr(at, 4);
        model_replace(work, code, at_x_text(code).str());
      }
    } else if (m.number == 66) {
      // $IFMEMBER-n: the digits and one character after them go; the main
      // board (0) is the only conference, of which the caller is a member.
      for (int round = 0; round < 10; ++round) {
        const std::size_t at = work.find(m.name);
        if (at == std::string::npos) break;
        std::size_t end = at + m.name.size();
        int n = 0;
        while (end < work.size() && std::isdigit(static_cast<unsigned char>(work[end])))
          n = (n * 10 + (work[end++] - '0')) & 0x7FFF;
        work.erase(at + m.name.size(), end - (at + m.name.size()) + (end < work.size() ? 1 : 0));
        if (n != 0) break;
        work.replace(at, m.name.size(), "YES");
      }
    } else {
      model_replace(work, m.name, model_data(m.number) ? model_stand_in(m.value) : m.value);
      if (model_action(m.number)) model_replace(work, m.name, "");
    }
    return true;
  };
  int restarts = 1;
  for (int number = 4; number <= 70; ++number) {
    for (const ModelName& m : names) {
      if (m.number != number || !scan(m)) continue;
      if (number > 4 && restarts < 20) {
        ++restarts;
        number = 3;
      }
    }
  }
  for (int number = 1; number <= 3; ++number)
    for (const ModelName& m : names)
      if (m.number == number) scan(m);
  for (char& c : work) c = c == '\x01' ? '$' : c == '\x02' ? '@' : c;
  return work;
}

// A caller and a board with a known value for every macro.
void set_every_value() {
  macro_arg2 = "two";
  macro_arg3 = "three";
  macro_arg4 = "four";
  macro_arg5 = 65535;
  macro_arg6 = 1000;
  macro_arg7 = -1234567;
  const std::uint8_t single_1234[4] = {0x00, 0x40, 0x1A, 0x8B};  // 1234.0
  std::memcpy(macro_arg8, single_1234, 4);
  session.pcb_sys.connect_speed_field.put("2400 ");
  session.pcb_sys.dte_speed.put("19200");
  com.port = 2;
  door_res_name = "C:\\PCB\\DOOR.RES";
  session.system_dir = "C:\\PCB";
  session.first_name = "JOHN";
  scratch_name = "SCR1.ZIP";
  mail_name = "MAIL1.ZIP";
  savestr(session.pcb_dat.sysop_name, "THE SYSOP");
  session.full_name = "JOHN DOE";
  session.user_record.conf_byte = 3;
  session.pcb_sys.minutes_left_field = 1234;
  savestr(session.pcb_dat.node_id, "2");
  session.conference = 0;
  savestr(session.pcb_dat.host_board_name, "THE BOARD");
  session.pcb_sys.download_k = 2048;
  std::memset(session.user_record.daily_bytes, 0, 8);
  session.user_record.extra_download_k = 0;
  session.user_record.city.put("SPRINGFIELD");
  session.user_record.data_phone.put("555-1234");
  const std::uint8_t double_5mib[8] = {0, 0, 0, 0, 0, 0, 0x20, 0x97};  // 5,242,880
  std::memcpy(session.user_record.total_down_bytes, double_5mib, 8);
  std::memset(session.user_record.total_up_bytes, 0, 8);
  session.user_record.downloads = 1234;
  session.user_record.expiry_date.put("931231");
  session.user_record.home_phone.put("555-9876");
  session.user_record.last_date_on.put("930102");
  session.user_record.last_time_on.put("12:34");
  session.user_record.times_on = 12345;
  session.security_level = 110;
  session.pcb_sys.time_allowed = 1440;
  session.pcb_sys.logon_minute = 14 * 60;
  session.user_record.uploads = 7;
  session.pcb_dat.event_time = "02:30";
  session.start_dir = "C:\\DOORS\\TUMBRX";
  last_message_number = 0;
  std::memset(message_count, 0, 4);
  session.user_record.page_length = 23;
}

// The values set_every_value gives, by number: the table the model uses. The
// clock stands at 14:30 on 3 March 1993; graphics are on, so the colour
// words give the colour sequences of the output.
std::vector<ModelName> every_value() {
  return {
      {1, "$2$", "two"},
      {2, "$3$", "three"},
      {3, "$4$", "four"},
      {4, "$5W$", "65,535"},
      {5, "$6W$", "1,000"},
      {6, "$7L$", "-1,234,567"},
      {7, "$8S$", "1,234"},
      {8, "$C$", "2400"},
      {9, "$B$", "19200"},
      {10, "$N$", "2"},
      {11, "$R$", "C:\\PCB\\DOOR.RES"},
      {12, "$@$", "@C:\\PCB\\$DOOR.NAM"},
      {13, "$FIRST$", "JOHN"},
      {14, "$SCRATCH$", "SCR1.ZIP"},
      {15, "$MAIL$", "MAIL1.ZIP"},
      {16, "$SYSOP$", "THE SYSOP"},
      {17, "$NAME$", "JOHN DOE"},
      {18, "$CONF$", "3"},
      {19, "$TIME$", "1,234"},
      {20, "$NODE$", "2"},
      {21, "$CONFNUM$", "0"},
      {22, "@BOARDNAME@", "THE BOARD"},
      {23, "@BYTELIMIT@", "2,048k"},
      {24, "@BYTESLEFT@", "2,048k"},
      {25, "@CITY@", "SPRINGFIELD"},
      {26, "@DATAPHONE@", "555-1234"},
      {27, "@DAYBYTES@", "0k"},
      {28, "@DLBYTES@", "5,120k"},
      {29, "@DLFILES@", "1,234"},
      {30, "@EXPDATE@", "12-31-93"},
      {31, "@FIRST@", "JOHN"},
      {32, "@HOMEPHONE@", "555-9876"},
      {33, "@INCONF@", ""},
      {34, "@LASTDATEON@", "01-02-93"},
      {35, "@LASTTIMEON@", "12:34"},
      {36, "@NUMCALLS@", "-1"},
      {37, "@NUMTIMESON@", "12,345"},
      {38, "@SECURITY@", "110"},
      {39, "@SYSDATE@", "03-03-93"},
      {40, "@SYSTIME@", "14:30"},
      {41, "@TIMELEFT@", "1,234"},
      {42, "@TIMELIMIT@", "1,440"},
      {43, "@TIMEUSED@", "30"},
      {44, "@UPBYTES@", "0k"},
      {45, "@UPFILES@", "7"},
      {46, "@USER@", "JOHN DOE"},
      {47, "$LASTMSGNO$", "0"},
      {48, "$MSGCOUNT$", "0"},
      {49, "$YES$", "YES"},
      {50, "$NO$", "NO"},
      {51, "@EVENT@", "02:30"},
      {52, "$RED$", colour_text(1).str()},
      {53, "$GREEN$", colour_text(2).str()},
      {54, "$YELLOW$", colour_text(3).str()},
      {55, "$BLUE$", colour_text(4).str()},
      {56, "$MAGENTA$", colour_text(5).str()},
      {57, "$CYAN$", colour_text(6).str()},
      {58, "$WHITE$", colour_text(7).str()},
      {59, "$GRAY$", colour_text(8).str()},
      {60, "$DEFAULT$", colour_text(0).str()},
      {61, "@CLS@", "\x1b[2J\x0c"},
      {62, "$CLREOL$", "\x1b[K"},
      {63, "$NONSTOP$", ""},
      {64, "@MORE@", ""},
      {66, "$IFMEMBER-", ""},
      {67, "$PLAY$", "C:\\DOORS\\TUMBRX"},
      {68, "@X", ""},
      {69, "@BEEP@", ""},
      {70, "@BPS@", "2400"},
  };
}

class EveryMacroTest : public MacrosTest {
 protected:
  void SetUp() override {
    MacrosTest::SetUp();
    host_clock_set(HostDateTime{1993, 3, 3, 14, 30, 0, 0, 0}, false);
    session.graphics_mode = true;
    set_every_value();
  }
  void TearDown() override {
    host_clock_clear();
    MacrosTest::TearDown();
  }
};

TEST_F(EveryMacroTest, EachName_GivesItsValue) {
  for (const ModelName& m : every_value()) {
    if (m.number == 66 || m.number == 68) continue;
    EXPECT_EQ(expanded("<" + m.name + ">"), "<" + m.value + ">") << m.name;
  }
  EXPECT_EQ(expanded("<$IFMEMBER-0$>"), "<YES>");
  EXPECT_EQ(expanded("<@X0E>"), "<\x1b[0;1;33m>");
}

// Every name at once: side by side, sharing their signs, inside each other,
// cut by the 255 limit, and in random texts of names, pieces and signs, with
// values that themselves hold names.
TEST_F(EveryMacroTest, TextsOfEveryName_ExpandAsTheRulesSay) {
  const std::vector<ModelName> names = every_value();
  std::vector<std::string> all;
  std::string side_by_side;
  for (const ModelName& m : names) {
    all.push_back(m.name);
    side_by_side += m.name;
  }
  const std::string long_run = repeat("x", 240);
  const std::vector<std::string> texts = {
      side_by_side,
      "$" + side_by_side + "@",
      "$$YES$$",    // a pair of signs that closes once the middle goes
      "$YES$YES$",  // two names sharing a sign: only the first
      "$$NO$NO$$",
      "$YE$NO$S$",  // a name made when the inner one goes
      "@@CLS@@BEEP@@",
      "$FI$YES$RST$",
      "$IFMEMBER-0$IFMEMBER-0$",
      "$IFMEMBER-12$YES$ $IFMEMBER-$ $IFMEMBER-",
      "@X@X0E@X1F@X",
      "@@X0E0E",
      long_run + "$YES$" + "$NO$",   // a name ends at 255 exactly, another beyond
      long_run + "abcdefghij$YES$",  // the name is cut: no name
      long_run + "abcdefghi$YES$",   // cut to "$YES", no closing sign
      long_run + "abcdefgh$YES$",    // just fits
      repeat("$NAME$", 40),          // grows past 255: the tail is cut
      repeat("$CLREOL$@CLS@", 20) + "$YES$",
      repeat("$YES$", 30) + repeat("$NO$", 30),
      repeat("@X0E", 70),
  };
  for (const std::string& text : texts) {
    ASSERT_EQ(expanded(text.substr(0, 255)), model_expand(text.substr(0, 255), names)) << "text: " << text;
  }

  static const char* const pieces[] = {"$",    "@",  "$$", "@@",  "X",     "0E",   "1F",  "7",         "0",
                                       "-",    " ",  "ab", "YES", "FIRST", "NAME", "RED", "IFMEMBER-", "$IFMEMBER-0$",
                                       "@X0E", "@X1"};
  std::mt19937 random(1993);
  for (int round = 0; round < 3000; ++round) {
    if (round % 100 == 0) {
      // Values that bring in names of their own.
      std::string v;
      for (int i = random() % 4; i > 0; --i) v += all[random() % all.size()];
      session.first_name = v;
      session.full_name = "A" + all[random() % all.size()] + "B";
      macro_arg2 = all[random() % all.size()] + "$3$";
      macro_arg3 = "$2$" + v;
      macro_arg4 = v + "$4$";
    }
    std::vector<ModelName> values = names;
    for (ModelName& m : values) {
      if (m.number == 13 || m.number == 31) m.value = session.first_name.str();
      if (m.number == 17 || m.number == 46) m.value = session.full_name.str();
      if (m.number == 1) m.value = macro_arg2.str();
      if (m.number == 2) m.value = macro_arg3.str();
      if (m.number == 3) m.value = macro_arg4.str();
    }
    std::string text;
    const int count = 1 + static_cast<int>(random() % (round % 5 == 0 ? 90 : 20));
    for (int i = 0; i < count; ++i) {
      if (random() % 3 == 0) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      else text += all[random() % all.size()];
    }
    text = text.substr(0, 255);
    line_count = 5;
    ASSERT_EQ(expanded(text), model_expand(text, values)) << "text: " << text;
  }
}

// The shortcut for lines whose names stand apart against the passes alone:
// the same texts, in the same state, give the same line and leave the same
// line count. The texts hold what the shortcut must see through: names side
// by side and sharing signs, values that make a name, an "@X" or a
// "$IFMEMBER-" with the text around them, empty values, values with signs,
// texts that grow to their cut, and the lines the door shows most. The
// colour last asked for is the same too.
TEST_F(EveryMacroTest, Shortcut_GivesTheLineOfThePasses) {
  std::vector<std::string> names;
  for (const ModelName& m : every_value())
    if (m.number != 61 && m.number != 63 && m.number != 64) names.push_back(m.name);  // no clearing or waiting
  static const char* const pieces[] = {
      "$", "@",  "$$",    "@@",   "X",       "I", "IF",  "IFMEMBER-", "0",    "NO",           "YES", "FI", "RST", " ",
      ",", "ab", "$YES$", "$NO$", "\x1b[0m", "E", "$YE", "S$",        "@X0E", "$IFMEMBER-0$", "-",   "2",  "$2$", "4$"};
  // First names that are nothing, a letter that makes a code, the rest of a
  // name, a conference test, signs, and a name's middle; board names with
  // and without names and codes of their own.
  static const char* const first_names[] = {"JOHN", "",    "X", "XAVIER", "IFMEMBER-0", "FMEMBER-0", "MEMBER-0",
                                            "ES",   "A$B", "@", "NO",     "RST",        "Jo Ann",    "IF"};
  static const char* const board_names[] = {"THE BOARD", "A$RED$B", "@X0E!", "X"};
  static const char* const node_ids[] = {"2", "", "S", "X"};
  const std::vector<std::string> texts = {
      "\x1b[0;1;32m$FIRST$, you have \x1b[0;1;33m@TIMELEFT@\x1b[0;1;32m minutes left for this call.",
      "$YELLOW$Enter your guess for the first number $GREEN$(1-20)$YELLOW$: ",
      "$YELLOW$($GREEN$@TIMELEFT@ left$YELLOW$) $GREEN$Your Command, $FIRST$? ",
      "$YE$FIRST$S$",
      "$$FIRST$$",
      "@$FIRST$0E",
      "@@BOARDNAME@0E",
      "$I$FIRST$",
      "$IF$FIRST$",
      "$IF$FIRST$ ",
      "@$NODE$X0E",
      "$$NODE$IFMEMBER-0",
      "$RED$FIR$NODE$T$",
      "@@INCONF@X0E",
      "$@INCONF@YES$",
      "@CITY@$NO$@CITY@",
      "$NO$@FIRST@$YES$",
      "<@BOARDNAME@> $FIRST$",
      std::string(236, 'x') + "$RED$$GREEN$",
      std::string(240, 'x') + "$RED$$GREEN$",
      std::string(244, 'x') + "$NO$$YES$",
      std::string(242, 'x') + "@SYSDATE@",
      repeat("$NO$ ", 10) + "$NO$",
      repeat("$2$ ", 11),
      repeat("$NO$ ", 9),
  };
  auto compare = [](const std::string& text) {
    Text<255> shortcut = text;
    Text<255> passes = text;
    line_count = 5;
    last_colour = "none";
    expand_macros(shortcut);
    const int shortcut_lines = line_count;
    const std::string shortcut_colour = last_colour.str();
    line_count = 5;
    last_colour = "none";
    expand_macros_in_turn(passes);
    ASSERT_EQ(shortcut.str(), passes.str()) << "text: " << text << ", first name: " << session.first_name.str()
                                            << ", board: " << session.pcb_dat.host_board_name.view();
    ASSERT_EQ(shortcut_lines, line_count) << "text: " << text;
    ASSERT_EQ(shortcut_colour, last_colour.str()) << "text: " << text;
  };
  std::mt19937 random(1995);
  for (std::size_t b = 0; b < std::size(board_names); ++b) {
    savestr(session.pcb_dat.host_board_name, board_names[b]);
    savestr(session.pcb_dat.node_id, node_ids[b]);
    for (const char* first : first_names) {
      session.first_name = first;
      for (int minutes : {30, 1234}) {
        session.pcb_sys.minutes_left_field = static_cast<std::int16_t>(minutes);
        for (const std::string& text : texts) compare(text.substr(0, 255));
        for (int round = 0; round < 60; ++round) {
          std::string text;
          const int count = 1 + static_cast<int>(random() % (round % 7 == 0 ? 60 : 12));
          for (int i = 0; i < count; ++i) {
            if (random() % 2 == 0) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            else text += names[random() % names.size()];
          }
          compare(text.substr(0, 255));
        }
      }
    }
  }
}

// A name from the caller's record is shown as visible_text shows it, for
// every character it can hold.
TEST_F(MacrosTest, NamesFromTheRecord_AreShownAsVisibleText) {
  for (int from = 1; from < 256; from += 40) {
    std::string name;
    for (int c = from; c < from + 40 && c < 256; ++c) name += static_cast<char>(c);
    session.full_name = name;
    session.first_name = name;
    const std::string visible = visible_text(session.full_name.view());
    EXPECT_EQ(expanded("$NAME$"), visible) << from;
    EXPECT_EQ(expanded("<@FIRST@>"), "<" + visible_text(session.first_name.view()) + ">") << from;
  }
}

TEST_F(EveryMacroTest, ActionWords_ActOncePerPass_WhereverTheyStand) {
  struct Case {
    const char* text;
    const char* shown;
    int lines;  // line_count after
  } cases[] = {
      {"a$NONSTOP$b$NONSTOP$c", "abc", -30000},
      {"@MORE@x", "x", 24},
      {"@CLS@x@CLS@", "\x1b[2J\x0cx\x1b[2J\x0c", 1},
      // By the table's order, not the text's: the clear (61) acts before the
      // non-stop (63) wherever each stands.
      {"$NONSTOP$@CLS@", "\x1b[2J\x0c", -30000},
      {"@CLS@$NONSTOP$", "\x1b[2J\x0c", -30000},
      {"$NONSTOP", "$NONSTOP", 5},
  };
  for (const auto& c : cases) {
    line_count = 5;
    EXPECT_EQ(expanded(c.text), c.shown) << c.text;
    EXPECT_EQ(line_count, c.lines) << c.text;
  }
}

// Texts of names, their pieces and the characters between them: names that
// share a "$", names cut, names inside values, codes whole and cut.
TEST_F(MacrosTest, AnyTextOfNames_ExpandsAsTheRulesSay) {
  static const char* const pieces[] = {
      "$",      "@",    "$$", "YES", "NO",    "FIRST", "NAME",     "USER",    "RED",    "GRAY",   "X",
      "0E",     "1F",   " ",  "ab",  "$YES$", "$NO$",  "$FIRST$",  "@FIRST@", "$NAME$", "@USER@", "$RED$",
      "$GRAY$", "@X0E", "@X", "$2$", "$3",    "4$",    "$YES$NO$", "@X@X",    "$@$",
  };
  session.first_name = "JO$NO$";
  session.full_name = "JOHN $YES$";
  macro_arg2 = "two $YES$";
  macro_arg3 = "$2$";
  macro_arg4 = "@X0E";
  for (bool graphics : {false, true}) {
    SCOPED_TRACE(graphics ? "graphics" : "no graphics");
    session.graphics_mode = graphics;
    const std::vector<ModelName> names = {
        {1, "$2$", "two $YES$"},
        {2, "$3$", "$2$"},
        {3, "$4$", "@X0E"},
        {12, "$@$", "@\\$DOOR.NAM"},
        {13, "$FIRST$", "JO$NO$"},
        {17, "$NAME$", "JOHN $YES$"},
        {31, "@FIRST@", "JO$NO$"},
        {46, "@USER@", "JOHN $YES$"},
        {49, "$YES$", "YES"},
        {50, "$NO$", "NO"},
        {52, "$RED$", colour_text(1).str()},
        {59, "$GRAY$", colour_text(8).str()},
        {68, "@X", ""},
    };
    std::mt19937 random(1991);
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      const int count = 1 + static_cast<int>(random() % 24);
      for (int i = 0; i < count; ++i) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      text = text.substr(0, 255);
      ASSERT_EQ(expanded(text), model_expand(text, names)) << "text: " << text;
    }
  }
}

TEST_F(MacrosTest, RepeatedWords_AreAllReplaced_PastTheTenOfOneScan) {
  EXPECT_EQ(expanded(repeat("$YES$", 11)), repeat("YES", 11));
  EXPECT_EQ(expanded(repeat("$NO$ ", 25)), repeat("NO ", 25));
  session.full_name = "JOHN DOE";
  EXPECT_EQ(expanded("$NAME$ $NAME$"), "JOHN DOE JOHN DOE");
}

TEST_F(MacrosTest, AValueHoldingAMacro_IsExpandedToo) {
  session.graphics_mode = true;
  savestr(session.pcb_dat.host_board_name, "A$RED$B");
  EXPECT_EQ(expanded("@BOARDNAME@"), "A\x1b[0;1;31mB");
}

// What the caller's record holds is shown as it stands: its signs are never a
// macro or a colour code, wherever the name stands and whatever follows it.
TEST_F(MacrosTest, ValuesFromTheCallersRecord_AreNeverActedUpon) {
  session.graphics_mode = true;
  savestr(session.pcb_dat.sysop_name, "THE SYSOP");
  session.full_name = "@X0C$SYSOP$ $2$";
  session.first_name = "$RED$";
  session.user_record.city.put("@CLS@@BEEP@ $IFMEMBER-0$");
  macro_arg2 = "two";
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"$NAME$", "@X0C$SYSOP$ $2$"},
      {"@USER@!", "@X0C$SYSOP$ $2$!"},
      {"[$FIRST$] $SYSOP$", "[$RED$] THE SYSOP"},
      {"@FIRST@$2$", "$RED$two"},
      {"@CITY@", "@CLS@@BEEP@ $IFMEMBER-0$"},
      {"@X0E$NAME$", "\x1b[0;1;33m@X0C$SYSOP$ $2$"},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(c.text), c.shown) << c.text;
  // Control characters from the record arrive as a visible stand-in.
  session.full_name = "A\x1b[2JB\r\nC\x1a";
  EXPECT_EQ(expanded("$NAME$"), "A?[2JB??C?");
}

TEST_F(MacrosTest, ParameterThree_IsScannedOnlyForFour) {
  session.first_name = "JOHN";
  macro_arg3 = "$FIRST$.TXT";
  EXPECT_EQ(expanded("[$3$]"), "[$FIRST$.TXT]");
  macro_arg3 = "see $4$";
  macro_arg4 = "four";
  EXPECT_EQ(expanded("$3$"), "see four");
  macro_arg2 = "$3$";
  EXPECT_EQ(expanded("$2$"), "see four");
}

TEST_F(MacrosTest, SameColourCodeTwice_GivesTwoSequences_OrNothingWithoutGraphics) {
  session.graphics_mode = true;
  EXPECT_EQ(expanded("@X1F@X1F"), "\x1b[0;1;44m\x1b[0;1;44m");
  session.graphics_mode = false;
  EXPECT_EQ(expanded("@X1F@X1F"), "");
  EXPECT_EQ(expanded("a@X1Fb$RED$c"), "abc");
}

TEST_F(MacrosTest, InvalidOrCutOffCodes_Disappear) {
  session.graphics_mode = true;
  EXPECT_EQ(expanded("x@XG0y"), "xy");
  EXPECT_EQ(expanded("x@X1fy"), "xy");
  EXPECT_EQ(expanded("tail@X1"), "tail");
  EXPECT_EQ(expanded("tail@X"), "tail");
}

TEST_F(MacrosTest, Numbers_AreGroupedInThousands) {
  struct Case {
    std::uint16_t value;
    const char* shown;
  } cases[] = {{65535, "65,535"}, {512, "512"}, {1000, "1,000"}, {0, "0"}};
  for (const auto& c : cases) {
    macro_arg5 = c.value;
    EXPECT_EQ(expanded("$5W$"), c.shown);
  }
  struct Long {
    std::int32_t value;
    const char* shown;
  } longs[] = {
      {-1234567, "-1,234,567"},   {-123, "-,123"},                  // the sign counts as a digit of the grouping
      {-123456, "-,123,456"},     {-2147483647 - 1, "-2,147,483"},  // the text keeps its first 8 characters
      {2147483647, "21,474,836"}, {999, "999"},
  };
  for (const auto& c : longs) {
    macro_arg7 = c.value;
    EXPECT_EQ(expanded("$7L$"), c.shown) << c.value;
  }
  session.pcb_sys.minutes_left_field = -123;
  EXPECT_EQ(expanded("$TIME$ @TIMELEFT@"), "-,123 -,123");
}

// Every 16-bit number a macro shows is its decimal text grouped in
// thousands, as group_thousands groups it.
TEST_F(MacrosTest, SixteenBitNumbers_AreTheirGroupedText_ForEveryValue) {
  for (int v = -32768; v <= 32767; ++v) {
    session.pcb_sys.minutes_left_field = static_cast<std::int16_t>(v);
    macro_arg5 = static_cast<std::uint16_t>(v);
    const std::string want = group_thousands(text_of_integer(static_cast<std::int16_t>(v)).view()) + " " +
                             group_thousands(text_of_word(static_cast<std::uint16_t>(v)).view());
    ASSERT_EQ(expanded("$TIME$ $5W$"), want) << v;
  }
  session.pcb_sys.download_k = -5;
  EXPECT_EQ(expanded("@BYTELIMIT@"), "-5k");
  session.pcb_sys.download_k = 1234;
  EXPECT_EQ(expanded("@BYTELIMIT@"), "1,234k");
}

TEST_F(MacrosTest, DownloadLimits_UnlimitedOrKilobytes) {
  session.pcb_sys.download_k = 32767;
  EXPECT_EQ(expanded("@BYTELIMIT@ @BYTESLEFT@"), "Unlimited Unlimited");
  session.pcb_sys.download_k = 2048;
  std::memset(session.user_record.daily_bytes, 0, 8);
  session.user_record.extra_download_k = 0;
  EXPECT_EQ(expanded("@BYTELIMIT@ @BYTESLEFT@"), "2,048k 2,048k");
}

TEST_F(MacrosTest, NamesAreCaseSensitive_AndPlainTextIsLeftAlone) {
  EXPECT_EQ(expanded("$nonstop$"), "$nonstop$");
  EXPECT_EQ(line_count, 0);
  EXPECT_EQ(expanded("{no macros here}"), "{no macros here}");
  EXPECT_EQ(expanded("$UNKNOWN$ @WORD@"), "$UNKNOWN$ @WORD@");
}

TEST_F(MacrosTest, BraceText_IsLeftAloneWhileCapturingForALanguage) {
  capture();
  session.pcb_sys.language_field.put(".FR");
  EXPECT_EQ(expanded("{$YES$}"), "{$YES$}");
  EXPECT_EQ(expanded("x{$YES$}"), "x{YES}");
  session.pcb_sys.language_field.put("    ");
  EXPECT_EQ(expanded("{$YES$}"), "{YES}");
}

TEST_F(MacrosTest, ClearScreen_IsSentWithoutGraphics_AndRestartsTheCount) {
  session.graphics_mode = false;
  line_count = 17;
  EXPECT_EQ(expanded("@CLS@Hello"), "\x1b[2J\x0cHello");
  EXPECT_EQ(line_count, 1);
  EXPECT_EQ(expanded("a$CLREOL$b"), "a\x1b[Kb");
}

TEST_F(MacrosTest, ActionWords_ActAndVanish) {
  EXPECT_EQ(expanded("go $NONSTOP$on"), "go on");
  EXPECT_EQ(line_count, line_count_non_stop);
  capture();
  EXPECT_EQ(expanded("ring@BEEP@!"), "ring!");
  EXPECT_EQ(captured(), "\a");
}

TEST_F(MacrosTest, Wait_HappensBeforeAnyOfTheTextIsShown) {
  capture();
  host_keyboard_push("\r");
  display_text("Press @WAIT@ now");
  const std::string out = captured();
  const std::size_t prompt = out.find("Press (Enter) to continue:");
  const std::size_t text = out.find("Press  now");
  ASSERT_NE(prompt, std::string::npos) << out;
  ASSERT_NE(text, std::string::npos) << out;
  EXPECT_LT(prompt, text);
}

TEST_F(MacrosTest, PcboardDatValues_StayAsWrittenUntilTheFileIsRead) {
  const std::string text = "$SYSOP$ $NODE$ @BOARDNAME@";
  EXPECT_EQ(expanded(text), text);
  savestr(session.pcb_dat.sysop_name, "THE SYSOP");
  savestr(session.pcb_dat.node_id, "2");
  savestr(session.pcb_dat.host_board_name, "THE BOARD");
  EXPECT_EQ(expanded(text), "THE SYSOP 2 THE BOARD");
  savestr(session.pcb_dat.node_id, "");
  EXPECT_EQ(expanded("($NODE$)"), "()");
}

TEST_F(MacrosTest, IfMember_OfTheMainBoard) {
  EXPECT_EQ(expanded("$IFMEMBER-0$"), "YES");
  // Conference 5 is unknown: its digits and closing sign go, the name is
  // scanned again at the next restart with what follows it.
  EXPECT_EQ(expanded("$IFMEMBER-5$ rest"), "YESrest");
}

TEST_F(MacrosTest, CallerAndTimeValues) {
  session.first_name = "JOHN";
  session.pcb_sys.minutes_left_field = 1234;
  session.pcb_sys.connect_speed_field.put("2400 ");
  session.pcb_sys.dte_speed.put("19200");
  session.user_record.expiry_date.put("931231");
  EXPECT_EQ(expanded("$FIRST$ $TIME$ @TIMELEFT@ $C$ $B$ @BPS@ @EXPDATE@"), "JOHN 1,234 1,234 2400 19200 2400 12-31-93");
}

}  // namespace
