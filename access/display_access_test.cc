/*
 * Runs the display check from end to end: a test writes a security list, queues the caller's keys,
 * has a file displayed, then searches what the caller saw and sometimes the caller log. The
 * fixture installs the hook, so display_requested_file reaches display_access_allowed; the
 * directory cases call that function directly. The list and the keys must be in place before the
 * display starts, because the check reads both while it runs.
 */
#include "access/display_access.h"

#include <gtest/gtest.h>

#include <string>

#include "caller_io/caller_line_test_fixture.h"
#include "caller_io/display_file.h"
#include "foundation/program_end.h"

namespace {

class DisplayAccess : public CallerLineTest {
 protected:
  void SetUp() override {
    CallerLineTest::SetUp();
    access_install();
    open_line();
    // A DISP request always comes after a translation file has been read.
    readbas_comment_char = ';';
    // Only the list's name is set here. The file itself comes from list(), so a test that never
    // calls it runs without one.
    savestr(session.pcb_dat.disp_security_file, "DISP.LST");
    write_file("NEWS.TXT", "News body\r\n");
  }

  void list(const std::string& entries) { write_file("DISP.LST", entries); }

  // The request as the translation file makes it: the answer to a password
  // question (when one comes), then Enter for the pause after a refusal.
  std::string request(const std::string& typed = "") {
    // With nothing typed, the first Enter is itself the empty answer to a password question and
    // the second is left for the pause.
    caller_types(typed + "\r\r");
    display_requested_file("NEWS.TXT");
    return caller_sees();
  }
};

TEST_F(DisplayAccess, LevelFifty_RefusesACallerAt49AndSaysWhy) {
  // The empty directory field covers a request from any directory, and read_entry turns FREE into
  // no password, so the level alone decides: 49 < 50 refuses.
  list(",*.*,50,FREE\r\n");
  session.security_level = 49;
  const std::string seen = request();
  // A *.* pattern is replaced by the requested name in the message, hence NEWS.TXT here.
  const std::size_t why = seen.find("Insufficient Download Security for (NEWS.TXT)");
  ASSERT_NE(why, std::string::npos) << seen;
  EXPECT_GT(seen.find("Rejected DISP request: NEWS.TXT"), why);
  EXPECT_EQ(seen.find("News body"), std::string::npos);
  const std::string log = caller_log();
  EXPECT_LT(log.find("      Insufficient Download Security for (NEWS.TXT)"),
            log.find("      Rejected DISP request: NEWS.TXT"));
}

TEST_F(DisplayAccess, LevelFifty_ShowsTheFileToACallerAt50WithoutAQuestion) {
  list(",*.*,50,FREE\r\n");
  // The check refuses only below the entry's level, so a caller exactly at 50 passes.
  session.security_level = 50;
  const std::string seen = request();
  EXPECT_NE(seen.find("News body"), std::string::npos);
  EXPECT_EQ(seen.find("password"), std::string::npos);
  EXPECT_EQ(caller_log(), "");
}

TEST_F(DisplayAccess, PatternOtherThanAll_IsTheNameShown) {
  list(",NEWS.*,50,\r\n");
  EXPECT_NE(request().find("Insufficient Download Security for (NEWS.*)"), std::string::npos);
}

// When the list runs out without a match the check returns true: a list restricts only the files
// it covers.
TEST_F(DisplayAccess, FileNoEntryMatches_IsShown) {
  list(",OTHER.TXT,100,SECRET\r\n");
  EXPECT_NE(request().find("News body"), std::string::npos);
}

TEST_F(DisplayAccess, FirstMatchingEntry_Decides) {
  // *.TXT at level 100 refuses before the NEWS.TXT entry is looked at; with the order swapped
  // below, level 0 decides and the file is shown.
  list(",*.TXT,100,\r\n,NEWS.TXT,0,\r\n");
  EXPECT_EQ(request().find("News body"), std::string::npos);
  list(",NEWS.TXT,0,\r\n,*.TXT,100,\r\n");
  EXPECT_NE(request().find("News body"), std::string::npos);
}

TEST_F(DisplayAccess, EntryOverTwoLines_TakesItsFieldsFromTheNextLine) {
  // The first line ends after the pattern, so the level is read from the next one as 50.
  list(",NEWS.TXT\r\n50,\r\n");
  EXPECT_EQ(request().find("News body"), std::string::npos);
}

struct DirectoryCase {
  const char* name;
  const char* requested;
  bool allowed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class DirectoryEntries : public DisplayAccess, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryEntries, ApplyOnlyToTheExactDirectoryText) {
  const DirectoryCase& c = GetParam();
  // The list's directory is upper-cased and loses its trailing backslash.
  list("c:\\docs\\,SECRET.TXT,100,\r\n");
  caller_types("\r");
  // The directory is compared as exact text and the request's own is not upper-cased, so c:\docs
  // misses C:\DOCS, no entry applies and the result is true. The file name goes through
  // wildcard_match instead, where secret.txt still matches.
  EXPECT_EQ(display_access_allowed(c.requested, "DISP.LST"), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Requests, DirectoryEntries,
                         ::testing::Values(DirectoryCase{"InThatDirectory", "C:\\DOCS\\SECRET.TXT", false},
                                           DirectoryCase{"NameInLowerCase", "C:\\DOCS\\secret.txt", false},
                                           DirectoryCase{"WithoutADirectory", "SECRET.TXT", true},
                                           DirectoryCase{"DirectoryInLowerCase", "c:\\docs\\SECRET.TXT", true},
                                           DirectoryCase{"AnotherDirectory", "C:\\PUB\\SECRET.TXT", true},
                                           DirectoryCase{"AnotherFile", "C:\\DOCS\\OTHER.TXT", true}),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique within the suite.
                           return std::string(info.param.name);
                         });

struct NoPasswordCase {
  const char* name;
  const char* password;
};

void PrintTo(const NoPasswordCase& c, std::ostream* os) { *os << c.name; }

class NoPassword : public DisplayAccess, public ::testing::WithParamInterface<NoPasswordCase> {};

// read_entry compares with FREE and NOTIME exactly, so the lower-case word counts only because the
// field reader has already upper-cased it.
TEST_P(NoPassword, ShowsTheFileWithoutAQuestion) {
  list(std::string(",NEWS.TXT,0,") + GetParam().password + "\r\n");
  const std::string seen = request();
  EXPECT_NE(seen.find("News body"), std::string::npos);
  EXPECT_EQ(seen.find("Enter password"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Words, NoPassword,
                         ::testing::Values(NoPasswordCase{"Empty", ""}, NoPasswordCase{"Free", "FREE"},
                                           NoPasswordCase{"NoTime", "NOTIME"}, NoPasswordCase{"FreeLowerCase", "free"}),
                         [](const ::testing::TestParamInfo<NoPasswordCase>& info) {
                           return std::string(info.param.name);
                         });

// These password tests rely on the level the base fixture leaves: at least 10, so the question
// comes, yet below 30 for the refusal in the next test.
TEST_F(DisplayAccess, Password_IsAskedWithDotsAndTakenInAnyCase) {
  list(",NEWS.TXT,10,SESAME\r\n");
  const std::string seen = request("SeSaMe");
  // Six dots stand for the six letters typed; the answer is upper-cased before it is compared with
  // SESAME.
  EXPECT_NE(seen.find("Enter password for (NEWS.TXT) access: ......"), std::string::npos);
  EXPECT_NE(seen.find("News body"), std::string::npos);
  EXPECT_EQ(seen.find("SeSaMe"), std::string::npos);
}

TEST_F(DisplayAccess, Password_BelowTheLevel_IsNotAsked) {
  // The level is tested before the password, so even the right answer waiting in the input cannot
  // help.
  list(",NEWS.TXT,30,SESAME\r\n");
  const std::string seen = request("sesame");
  EXPECT_EQ(seen.find("Enter password"), std::string::npos);
  EXPECT_NE(seen.find("Insufficient Download Security"), std::string::npos);
}

TEST_F(DisplayAccess, EmptyAnswer_RefusesWithoutTheIncorrectPasswordLine) {
  list(",NEWS.TXT,10,SESAME\r\n");
  // An empty answer returns before the comparison, so nothing is logged as incorrect, but the
  // display still reports the rejected request.
  const std::string seen = request("");
  EXPECT_EQ(seen.find("News body"), std::string::npos);
  EXPECT_EQ(seen.find("Incorrect"), std::string::npos);
  EXPECT_NE(seen.find("Rejected DISP request: NEWS.TXT"), std::string::npos);
  EXPECT_EQ(caller_log().find("Incorrect"), std::string::npos);
}

TEST_F(DisplayAccess, WrongAnswer_IsRefusedAndAppearsNowhere) {
  list(",NEWS.TXT,10,SESAME\r\n");
  const std::string seen = request("opensesame");
  EXPECT_EQ(seen.find("News body"), std::string::npos);
  EXPECT_NE(seen.find("Incorrect Password given for (NEWS.TXT)"), std::string::npos);
  EXPECT_NE(seen.find("Rejected DISP request: NEWS.TXT"), std::string::npos);
  const std::string log = caller_log();
  EXPECT_NE(log.find("      Incorrect Password given for (NEWS.TXT)"), std::string::npos);
  // The three forms are the answer as typed, the answer as upper-cased in place, and the list's
  // own password.
  for (const char* secret : {"opensesame", "OPENSESAME", "SESAME"}) {
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(DisplayAccess, CallerDroppedWhileTypingThePassword_IsRefusedWithoutAMessage) {
  list(",NEWS.TXT,10,SESAME\r\n");
  run_clock_fast(100);
  // No Enter follows, so the hang-up ends the field with part of an answer. The abort flag is
  // tested before the comparison, which is why no incorrect password is logged.
  caller_types("ses");
  caller_hangs_up();
  display_requested_file("NEWS.TXT");
  EXPECT_TRUE(session.aborting);
  EXPECT_EQ(caller_log().find("Incorrect"), std::string::npos);
}

TEST_F(DisplayAccess, MissingList_EndsTheRunWith701) {
  // Removing a file that does not exist is no error for std::filesystem::remove, so this holds
  // whether or not a list was written.
  std::filesystem::remove("DISP.LST");
  caller_types("\r");
  try {
    display_requested_file("NEWS.TXT");
    FAIL() << "the run went on";
  } catch (const ProgramEnd& end) {
    // 701 is the error number shown to the caller; 99 is the code the program ends with.
    EXPECT_EQ(end.code, 99);
  }
  const std::string seen = caller_sees();
  EXPECT_NE(seen.find("[701] Can't open: DISP.LST"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("News body"), std::string::npos);
}

TEST_F(DisplayAccess, UnnamedList_EndsTheRunWith701) {
  // With no name to show, the message stops after the colon, so the search below ends there too.
  free_str(session.pcb_dat.disp_security_file);
  try {
    display_requested_file("NEWS.TXT");
    FAIL() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 99);
  }
  EXPECT_NE(caller_sees().find("[701] Can't open: "), std::string::npos);
}

}  // namespace
