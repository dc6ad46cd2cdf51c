// The macro expansion's edge cases: the restart that finds an eleventh word,
// values that bring in macros and values that do not, colour codes twice and
// without graphics, grouped numbers, the download limits, the action words and
// their order, and the PCBOARD.DAT values that do not exist before it is read.
#include "caller_io/macros.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "console/local_screen.h"
#include "door/door_run.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "platform/host_keyboard.h"
#include "platform/host_screen.h"

namespace {

namespace fs = std::filesystem;

class MacrosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    std::random_device r;
    dir_ = fs::temp_directory_path() / ("hvk-macros-" + std::to_string(r()) + std::to_string(r()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    dos_error_pause_ms = 0;
    set_program_arguments(0, nullptr);
    door_init();
    host_screen_reset(ScreenShape{});
    console_init();
    host_keyboard_clear();
  }
  void TearDown() override {
    close_capture();
    host_keyboard_clear();
    dos_error_pause_ms = 3000;
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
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

  fs::path dir_;

 private:
  fs::path saved_cwd_;
};

// --- The expansion in full against its rules ------------------------------------

// The expansion as its rules state it, for names whose values are plain and
// act on nothing: each name in table order searched for in the whole text,
// replaced up to ten times from the start, a restart at 4 after each one found
// above 4 (19 at most), then $2$, $3$ and $4$ once. Colours without graphics
// and every @X code are empty then.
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

std::string model_expand(const std::string& text, const std::vector<ModelName>& names) {
  if (text.find('$') == std::string::npos && text.find('@') == std::string::npos) return text;
  std::string work = text;
  auto scan = [&](const ModelName& m) {
    if (work.find(m.name) == std::string::npos) return false;
    if (m.number == 68) {
      for (std::size_t at = work.find("@X"); at != std::string::npos; at = work.find("@X")) {
        const std::string code = work.substr(at, 4);
        model_replace(work, code, at_x_text(code).str());
      }
    } else {
      model_replace(work, m.name, m.value);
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
  return work;
}

// Texts of names, their pieces and the characters between them: names that
// share a "$", names cut, names inside values, codes whole and cut.
TEST_F(MacrosTest, AnyTextOfNames_ExpandsAsTheRulesSay) {
  static const char* const pieces[] = {
      "$", "@", "$$", "YES", "NO", "FIRST", "NAME", "USER", "RED", "GRAY", "X", "0E", "1F", " ", "ab",
      "$YES$", "$NO$", "$FIRST$", "@FIRST@", "$NAME$", "@USER@", "$RED$", "$GRAY$", "@X0E", "@X", "$2$",
      "$3", "4$", "$YES$NO$", "@X@X", "$@$",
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
        {1, "$2$", "two $YES$"},       {2, "$3$", "$2$"},
        {3, "$4$", "@X0E"},            {12, "$@$", "@\\$DOOR.NAM"},
        {13, "$FIRST$", "JO$NO$"},     {17, "$NAME$", "JOHN $YES$"},
        {31, "@FIRST@", "JO$NO$"},     {46, "@USER@", "JOHN $YES$"},
        {49, "$YES$", "YES"},          {50, "$NO$", "NO"},
        {52, "$RED$", colour_text(1).str()}, {59, "$GRAY$", colour_text(8).str()},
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
  session.full_name = "A$RED$B";
  EXPECT_EQ(expanded("@USER@"), "A\x1b[0;1;31mB");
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
  macro_arg7 = -1234567;
  EXPECT_EQ(expanded("$7L$"), "-1,234,567");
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
  EXPECT_EQ(line_count, -30000);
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
  EXPECT_EQ(expanded("$FIRST$ $TIME$ @TIMELEFT@ $C$ $B$ @BPS@ @EXPDATE@"),
            "JOHN 1,234 1,234 2400 19200 2400 12-31-93");
}

}  // namespace
