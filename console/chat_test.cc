/*
 * Runs the sysop chat, the node list and the poll for chat requests, and compares the local
 * screen, the caller's output and the state left behind. Chat tests press F10 with the typed keys
 * behind it; the input has to end in the sysop's ESC or a lost caller, since the chat loop has no
 * other way out. Node tests write a small node status file first, and the request tests build on
 * them by setting the clock, because the poll measures its interval in seconds since midnight.
 */
#include "console/chat.h"

#include <cstring>
#include <vector>

#include "console/console_test_fixture.h"
#include "console/status_line.h"
#include "platform/host_wait.h"

namespace {

// PC scan codes; key() turns one into the string that press takes.
constexpr std::uint8_t f10 = 68;
constexpr std::uint8_t alt_m = 50;
constexpr std::uint8_t bright_white = 0x0F;  // the caller's side
constexpr std::uint8_t bright_green = 0x0A;  // the sysop's side

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Counts matches that do not overlap. The needle must not be empty: the search would then find the
// same place forever.
std::size_t count_of(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

// The row of the caller window whose text begins with the given text, or 0.
int row_beginning(const std::string& text) {
  // The topmost match wins, so the text must be long enough not to fit a row above the chat.
  for (int row = 1; row <= caller_rows; ++row)
    if (host_screen_row_text(row).compare(0, text.size(), text) == 0) return row;
  return 0;
}

class Chat : public ConsoleTest {};

TEST_F(Chat, F10_BothSidesTypeInTheirColours_TheCallersEscIsSwallowed) {
  // With graphics on, the $GREEN$ and $WHITE$ that sysop_chat shows before each key reach the
  // caller as colour sequences.
  session.graphics_mode = true;
  // The literal is split because b is a hex digit and would join the \x1b escape.
  caller_types(
      "a\x1b"
      "b");
  // The sysop answers once the caller's keys are on the screen; the sysop's
  // ESC then ends the chat.
  console_test::at_yield = [] {
    // Pushing the sysop's keys any earlier could let the ESC end the chat before the caller's b is
    // read.
    if (!current_line.ends_with("b")) return false;
    host_keyboard_push("hi\x1b");
    return true;
  };
  press(key(f10));
  EXPECT_FALSE(session.chat_active);
  EXPECT_EQ(activity_code, '7') << "the activity stays at chat";
  EXPECT_EQ(line_count, line_count_cancelled) << "the prompt is shown again after the chat";

  // The caller's ESC leaves no gap: a and b fill columns 1 and 2, the sysop's h and i columns 3
  // and 4.
  const int row = row_beginning("abhi");
  ASSERT_NE(row, 0) << local_screen();
  EXPECT_EQ(host_screen_cell(1, row).attr, bright_white) << "the caller types in white";
  EXPECT_EQ(host_screen_cell(2, row).attr, bright_white);
  EXPECT_EQ(host_screen_cell(3, row).attr, bright_green) << "the sysop in green";
  EXPECT_EQ(host_screen_cell(4, row).attr, bright_green);
  EXPECT_TRUE(contains(local_screen(), "Press (ESC) to exit chat mode."));

  const std::string caller = caller_sees();
  EXPECT_FALSE(contains(caller, "Press (ESC)")) << "the hint is the sysop's";
  const std::size_t begun = caller.find("Sysop CHAT active at " + std::string(time_text().view()));
  const std::size_t ended = caller.find("Sysop CHAT ended at ");
  ASSERT_NE(begun, std::string::npos) << caller;
  ASSERT_NE(ended, std::string::npos) << caller;
  // Cut to the part between the two log lines, so that colour sequences before or after the chat
  // cannot satisfy the checks.
  const std::string talk = caller.substr(begun, ended - begun);
  EXPECT_TRUE(contains(talk, "a")) << talk;
  EXPECT_TRUE(contains(talk, "\x1b[0;1;37mb")) << "the caller's ESC is not echoed: " << talk;
  EXPECT_TRUE(contains(talk, "\x1b[0;1;32mh"));
  const std::string log = read_file("CALLER.LOG");
  EXPECT_TRUE(contains(log, "      Sysop CHAT active at "));
  EXPECT_TRUE(contains(log, "      Sysop CHAT ended at "));
}

// Keys the sysop types while output runs wait in type_ahead; they stay the
// sysop's even when the last key read before them was the caller's.
TEST_F(Chat, KeysTypedLocallyDuringOutput_AreTheSysops) {
  session.graphics_mode = true;
  // sysop_chat looks at type_ahead before it calls get_key. On the first pass it holds h and ESC,
  // on the second the ESC alone, so both count as the sysop's although key_from_caller is true.
  // Taken as the caller's, the ESC would not end the chat.
  type_ahead = "h\x1b";
  key_from_caller = true;
  press(key(f10));
  EXPECT_FALSE(session.chat_active) << "the sysop's ESC ended the chat";
  const int row = row_beginning("h ");
  ASSERT_NE(row, 0) << local_screen();
  EXPECT_EQ(host_screen_cell(1, row).attr, bright_green);
}

TEST_F(Chat, F10_DisplayOff_IsSwitchedOnForTheChat) {
  // The switch is kept as text, " 0" for off and "-1" for on. sysop_chat does not put the old
  // value back, so it still reads "-1" after the chat.
  session.pcb_sys.display_on.put(" 0");
  press(key(f10) + "\x1b");
  EXPECT_EQ(session.pcb_sys.display_on.view(), "-1");
}

TEST_F(Chat, F10_DuringAChat_DoesNothing) {
  // Set by hand to stand for a running chat. sysop_chat then returns at once, so it neither logs a
  // line nor clears the flag, and no ESC is needed here.
  session.chat_active = true;
  press(key(f10));
  EXPECT_TRUE(session.chat_active);
  EXPECT_FALSE(contains(caller_sees(), "Sysop CHAT"));
}

TEST_F(Chat, CarrierLost_EndsTheChatWithoutShowingTheLostKey) {
  // No ESC is typed: get_key's lost_key has to end the loop by itself. show_chat_key returns on it
  // without output, and the closing log line is still written.
  caller_hangs_up();
  press(key(f10));
  EXPECT_FALSE(session.chat_active);
  EXPECT_TRUE(session.aborting);
  EXPECT_FALSE(contains(local_screen(), "\xE3")) << "227 is no character of the chat";
  EXPECT_TRUE(contains(local_screen(), "Sysop CHAT ended at "));
}

TEST_F(Chat, RunOfLetters_FillsColumns1To78AndThe79thStartsANewLine) {
  // Without a blank the limit at column 68 plays no part. The 79th x finds the cursor at column
  // 79, beyond 78, so the new line comes before it is shown.
  press(key(f10) + std::string(79, 'x') + "\x1b");
  const int row = row_beginning(std::string(78, 'x'));
  ASSERT_NE(row, 0) << local_screen();
  EXPECT_EQ(host_screen_cell(79, row).ch, ' ');
  EXPECT_EQ(columns(host_screen_row_text(row + 1), 1, 2), "x ");
  EXPECT_TRUE(contains(caller_sees(), std::string(78, 'x') + "\r\nx"));
}

struct WrapCase {
  const char* name;
  std::string typed;
  std::string first_row;  // what the row of the chat holds
  std::string next_row;   // what the row after it begins with
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class ChatWrap : public Chat, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrap, Chat_WrapsByTheCursorColumn) {
  const WrapCase& c = GetParam();
  press(key(f10) + c.typed + "\x1b");
  const int row = row_beginning(c.first_row);
  ASSERT_NE(row, 0) << local_screen();
  // Compares one column more than first_row, so an extra character on the row fails the test.
  EXPECT_EQ(columns(host_screen_row_text(row), 1, 80).substr(0, c.first_row.size() + 1), c.first_row + " ")
      << local_screen();
  EXPECT_EQ(host_screen_row_text(row + 1).substr(0, c.next_row.size()), c.next_row) << local_screen();
}

// In the first case the closing log line is expected right below, which shows that no new line
// came before the b. In the third, the blank itself is replaced by a new line; the b then finds
// the cursor at column 1 and starts no second one. These names are already valid test names and
// are passed on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Columns, ChatWrap,
    ::testing::Values(
        // After the blank the cursor stands at column 68: the word goes on.
        WrapCase{"BlankTo68_SameLine", std::string(66, 'a') + " b", std::string(66, 'a') + " b", "Sysop CHAT ended"},
        // After the blank the cursor stands at column 69: a new line.
        WrapCase{"BlankTo69_NewLine", std::string(67, 'a') + " b", std::string(67, 'a'), "b"},
        // A blank beyond column 78 is a line end of its own.
        WrapCase{"BlankAtColumn79_EndsTheLine", std::string(78, 'a') + " b", std::string(78, 'a'), "b"},
        WrapCase{"Enter_EndsTheLine", "ab\rcd", "ab", "cd"}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(Chat, Backspace_AtColumn1DoesNothing_AtColumn10ErasesOnBothScreens) {
  // The first backspace finds column 1 and sends nothing. After nine digits the cursor stands at
  // column 10, and the second one erases the 9.
  press(key(f10) + "\b123456789\b\x1b");
  const int row = row_beginning("12345678 ");
  ASSERT_NE(row, 0) << local_screen();
  // One line down for the new line after the loop, one for the log line and one for the new line
  // after that.
  EXPECT_EQ(local_cursor_row(), row + 3) << "the chat ended on the lines after";
  const std::string caller = caller_sees();
  EXPECT_EQ(count_of(caller, "\b \b"), 1u) << "only the backspace at column 10 reaches the caller";
  EXPECT_TRUE(contains(caller, "9\b \b"));
}

// --- The node list -------------------------------------------------------

struct Node {
  // Must hold at least two characters, as write_node_file copies exactly two bytes.
  const char* head;
  const char* number;
  const char* name;
  const char* city;
};

// Replaces the whole file, so a test can change the nodes between two polls. The header pins
// NodeRecord to 53 bytes, so the struct's bytes can be written as they are.
void write_node_file(const std::string& path, const std::vector<Node>& nodes) {
  std::string bytes;
  for (const Node& n : nodes) {
    NodeRecord r{};
    std::memcpy(r.head, n.head, 2);
    r.node_number.put(n.number);
    r.name.put(n.name);
    r.city.put(n.city);
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class NodeList : public Chat {
 protected:
  void SetUp() override {
    Chat::SetUp();
    // Only the path is set here; the file does not exist until a test writes it.
    savestr(session.pcb_dat.node_status_file, "NODES.DAT");
  }
};

TEST_F(NodeList, AltM_ListsTheNodesInUse) {
  write_node_file("NODES.DAT", {{"A ", "1 ", "ALICE", "BOSTON, MA"},
                                {"  ", "  ", "", ""},
                                {"R ", "3 ", "CAROL", ""},
                                {"  ", "  ", "", ""},
                                {"Z ", "5 ", "EVE", "PARIS"}});
  press(key(alt_m));
  const std::string caller = caller_sees();
  // A line is a blank, the two-character number, four blanks, the status padded to 21 and three
  // more blanks. "Available for Chat" has 18 characters, which leaves six blanks before ALICE.
  // CAROL has no city and so no dash, and Z, a code without a text of its own, gets the default.
  EXPECT_TRUE(contains(caller,
                       "Node          Status                     Caller\r\n"
                       "----   ---------------------   -------------------------\r\n"
                       " 1     Available for Chat      ALICE - BOSTON, MA\x1b[K\r\n"
                       " 3     Chat Request Sent       CAROL\x1b[K\r\n"
                       " 5     Chatting with Node      EVE - PARIS\x1b[K\r\n"))
      << caller;
  // show_node clears to the end of the line once per node and the heading does not, so this counts
  // the nodes listed.
  EXPECT_EQ(count_of(caller, "\x1b[K\r\n"), 3u) << "the two records not in use are skipped";
  EXPECT_TRUE(contains(local_screen(), " 5     Chatting with Node      EVE - PARIS"));
  EXPECT_EQ(line_count, line_count_cancelled) << "the prompt is shown again";
}

TEST_F(NodeList, EveryStatusCode_HasItsText) {
  const struct {
    char code;
    const char* text;
  } codes[] = {{' ', "No Caller this Node"}, {'A', "Available for Chat"}, {'D', "Out of Code in Door"},
               {'L', "Auto Logoff Pending"}, {'R', "Chat Request Sent"},  {'U', "Unavailable for Chat"},
               {'T', "Transferring a File"}, {'E', "Entering a Message"}, {'G', "Chatting with Group"},
               {'X', "Drop to DOS Pending"}, {'Q', "Chatting with Node "}};
  std::vector<Node> nodes;
  std::vector<std::string> heads;
  heads.reserve(std::size(codes));
  for (const auto& c : codes) heads.push_back(std::string(1, c.code) + " ");
  // Node keeps bare pointers, so heads is filled completely before the first c_str() is taken: a
  // later push_back could move the strings. The number "7 " is what puts a record in use, so even
  // the blank status code is listed.
  for (const std::string& h : heads) nodes.push_back({h.c_str(), "7 ", "X", ""});
  write_node_file("NODES.DAT", nodes);
  session.user_record.page_length = 0;  // no More prompt
  show_nodes();
  const std::string caller = caller_sees();
  for (const auto& c : codes) {
    std::string padded = c.text;
    padded.resize(21, ' ');
    EXPECT_TRUE(contains(caller, " 7     " + padded + "   X\x1b[K")) << "code '" << c.code << "'";
  }
}

TEST_F(NodeList, MissingFile_ShowsNothing) {
  // The failed open makes show_nodes return before it writes the heading.
  show_nodes();
  EXPECT_EQ(caller_sees(), "");
}

TEST_F(NodeList, NoAtTheMorePrompt_StopsTheList) {
  std::vector<Node> nodes;
  const char* names[] = {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"};
  for (const char* name : names) nodes.push_back({"A ", "1 ", name, ""});
  write_node_file("NODES.DAT", nodes);
  // Small enough that the prompt comes before the eighth node. After the N, show_nodes still reads
  // the remaining records but shows none of them.
  session.user_record.page_length = 6;
  caller_types("N\r");
  show_nodes();
  const std::string caller = caller_sees();
  EXPECT_TRUE(contains(caller, "More:")) << caller;
  EXPECT_TRUE(contains(caller, "   N1"));
  EXPECT_FALSE(contains(caller, "   N8")) << caller;
}

// --- Chat requests from other nodes ----------------------------------------

class ChatRequest : public NodeList {
 protected:
  void SetUp() override {
    NodeList::SetUp();
    session.pcb_dat.network = true;
    savestr(session.pcb_dat.node_id, "2");
    // last_poll starts at 0, so a first poll at 10:00:00, second 36000, is due at once.
    session.pcb_dat.node_poll_seconds = 60;
    session.graphics_mode = true;
    session.pcb_sys.time_allowed = 3000;  // the clock is put anywhere in the day
    no_request();
  }
  // The date stays the same whatever the hour. Going from 23:59:50 to 0:00:10 therefore sets the
  // clock back, which is enough for a poll that sees only the seconds since midnight.
  void at(int hour, int minute, int second) {
    HostDateTime t;
    t.year = 1992;
    t.month = 1;
    t.day = 15;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    host_clock_set(t, false);
  }
  void no_request() {
    // The heads hold status codes, none of which reads as this node's number 2.
    write_node_file("NODES.DAT", {{"A ", "1 ", "ALICE", ""},
                                  {"A ", "2 ", "SOME CALLER", ""},
                                  {"A ", "3 ", "CAROL", ""},
                                  {"  ", "  ", "", ""},
                                  {"U ", "5 ", "BOB THE CALLER", ""}});
  }
  // Node 5 (record 4) asks node 2 for a chat.
  void request_from_node_5() {
    // The head now names the node asked, " 2". The asking node is told by its place in the file:
    // once record 4 is read, the position is 5, and that is the number announced.
    write_node_file("NODES.DAT", {{"A ", "1 ", "ALICE", ""},
                                  {"A ", "2 ", "SOME CALLER", ""},
                                  {"A ", "3 ", "CAROL", ""},
                                  {"  ", "  ", "", ""},
                                  {" 2", "5 ", "BOB THE CALLER", ""}});
  }
  // caller_sees gives only what has come since its last call, so each check covers the polls since
  // the one before. A test that looks at the output twice has to keep it in a variable.
  bool announced() { return contains(caller_sees(), "wants to CHAT with you!"); }
};

TEST_F(ChatRequest, RequestFromNode5_IsAnnouncedInRedWithABeep_Once) {
  write_file("HVKREQ", "PRESS F10 TO ANSWER\r\n");
  request_from_node_5();
  at(10, 0, 0);
  // The count runs on, so the test compares it with its value before the poll.
  const int beeps = host_screen_beep_count();
  poll_node_chat();
  const std::string caller = caller_sees();
  EXPECT_TRUE(contains(caller, "\x1b[0;1;31m(BOB THE CALLER) on node (5) wants to CHAT with you!\a\r\n")) << caller;
  EXPECT_TRUE(contains(caller, "PRESS F10 TO ANSWER"));
  EXPECT_EQ(macro_arg3.view(), "BOB THE CALLER");
  EXPECT_EQ(macro_arg5, 5);
  EXPECT_EQ(host_screen_beep_count(), beeps + 1);
  EXPECT_FALSE(chat_requests_on);
  EXPECT_EQ(line_count, line_count_cancelled) << "the prompt is shown again";

  // Five minutes are well past the interval of 60 seconds, so it is the cleared chat_requests_on
  // that keeps this poll silent.
  at(10, 5, 0);
  poll_node_chat();
  EXPECT_FALSE(announced()) << "one announcement a run";
}

// The first poll stores 36000, so the next is due at 36060: 10:00:30 is 36030 and too early,
// 10:01:00 is 36060 and just due.
TEST_F(ChatRequest, TwoInputsWithinTheInterval_PollTheFileOnce) {
  at(10, 0, 0);
  poll_node_chat();
  EXPECT_FALSE(announced());
  request_from_node_5();
  at(10, 0, 30);
  poll_node_chat();
  EXPECT_FALSE(announced()) << "30 seconds after the last poll";
  at(10, 1, 0);
  poll_node_chat();
  EXPECT_TRUE(announced());
}

// 23:59:50 is second 86390, so the next poll is due at 86420. At 0:00:10 the clock reads less than
// last_poll and a day is added: 86410 is too early. At 0:00:20 it is 86420, and the poll runs.
TEST_F(ChatRequest, AfterMidnight_ThePollIsDueByTheIntervalAcrossIt) {
  session.pcb_dat.node_poll_seconds = 30;
  at(23, 59, 50);
  poll_node_chat();
  request_from_node_5();
  at(0, 0, 10);
  poll_node_chat();
  EXPECT_FALSE(announced()) << "20 seconds after the last poll";
  at(0, 0, 20);
  poll_node_chat();
  EXPECT_TRUE(announced());
}

// On the host's clock: a poll a second apart from the last reads the file
// again; within the same second it does not.
TEST_F(ChatRequest, OnTheHostsClock_ThePollComesAgainOnceItsIntervalHasPassed) {
  // Gives up any set time, so the real clock decides when the poll is due.
  host_clock_clear();
  session.pcb_dat.node_poll_seconds = 1;
  // Just past a whole second, so that the first polls fall in one second.
  host_wait_until_next_second();
  host_yield(10);
  poll_node_chat();
  const std::int32_t polled = seconds_since_midnight();
  request_from_node_5();
  poll_node_chat();
  // If the second had changed in between, the second poll would have been due and the next check
  // would prove nothing.
  ASSERT_EQ(seconds_since_midnight(), polled);
  EXPECT_FALSE(announced()) << "within the second of the last poll";
  // Reads the clock again after each wait instead of relying on one wait to have changed the
  // second.
  while (seconds_since_midnight() == polled) {
    host_wait_until_next_second();
    host_yield(10);
  }
  poll_node_chat();
  EXPECT_TRUE(announced());
}

TEST_F(ChatRequest, BoardNotNetworked_NeverPolls) {
  session.pcb_dat.network = false;
  // A request is waiting, so only the network setting keeps it from being announced.
  request_from_node_5();
  at(10, 0, 0);
  poll_node_chat();
  EXPECT_FALSE(announced());
  EXPECT_TRUE(chat_requests_on);
}

TEST_F(ChatRequest, NodeWithoutANumber_TakesNoRecordForARequest) {
  // An empty number reads as 0, as do the "A " heads in the file. Without the check for 0 in
  // poll_node_chat those records would match and be announced as requests.
  free_str(session.pcb_dat.node_id);
  at(10, 0, 0);
  poll_node_chat();  // "A " reads as node 0, which is no node
  EXPECT_FALSE(announced());
  EXPECT_TRUE(chat_requests_on);
}

}  // namespace
