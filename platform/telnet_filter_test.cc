/*
 * Drives the telnet filter with byte strings and checks both what reaches the caller and what is
 * answered to the client. Table cases begin from started(), where the offer has been taken but its
 * options are still asked, then pass client bytes through receive() or door bytes through
 * encode(). The filter carries its receive state, option states, queued answers and an owed NUL
 * from one call to the next, so each table case builds a fresh one.
 */
#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::string;

// Telnet bytes by name, so the tables read like the protocol.
const Bytes IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE", SB = "\xFA", SE = "\xF0";
// BINARY is built by count because its byte is zero: a plain "\0" literal would convert to an
// empty string and drop the option byte from every command using it.
const Bytes BINARY = Bytes(1, '\0'), ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1F", LINEMODE = "\x22";

// The order must match the ask() calls in telnet_start, since the replies are compared byte for
// byte.
Bytes offer() { return IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + BINARY; }

struct Result {
  Bytes caller;   // what the kit receives
  Bytes answers;  // what goes back to the client
};

Bytes take_replies(TelnetFilter& t) {
  // Larger than the 510-byte reply queue plus one owed NUL, so a single call empties the queue.
  std::uint8_t buf[600];
  std::size_t n = telnet_take_replies(t, buf, sizeof buf);
  return Bytes(reinterpret_cast<char*>(buf), n);
}

// Feeds the pieces one read at a time to a filter that has made its offer.
Result receive(TelnetFilter& t, const std::vector<Bytes>& reads) {
  Result r;
  for (const Bytes& piece : reads) {
    // The extra byte keeps the buffer non-empty for an empty piece, which the two-filter exchange
    // can pass when one side has nothing left to say.
    std::vector<std::uint8_t> out(piece.size() + 1);
    std::size_t n = telnet_receive(t, reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(), out.data());
    EXPECT_LE(n, piece.size());
    r.caller.append(reinterpret_cast<char*>(out.data()), n);
  }
  // Taken once after the last piece, so the answers to all the reads arrive joined together.
  r.answers = take_replies(t);
  return r;
}

TelnetFilter started() {
  TelnetFilter t;
  telnet_start(t);
  // Discards the offer so later answers hold only reactions to the client; the four offered
  // options remain asked.
  take_replies(t);
  return t;
}

Bytes encode(TelnetFilter& t, const Bytes& door_bytes) {
  Bytes wire;
  for (char c : door_bytes) {
    std::uint8_t buf[telnet_encoded_max];
    // A CR at the end of door_bytes leaves its NUL owed in the filter and absent from the result.
    std::size_t n = telnet_encode(t, static_cast<std::uint8_t>(c), buf);
    EXPECT_LE(n, telnet_encoded_max);
    wire.append(reinterpret_cast<char*>(buf), n);
  }
  return wire;
}

}  // namespace

TEST(TelnetFilter, Start_OffersEchoSuppressGoAheadAndBinaryBothWays) {
  TelnetFilter t;
  telnet_start(t);
  EXPECT_EQ(take_replies(t), offer());
  EXPECT_EQ(take_replies(t), "");
}

TEST(TelnetFilter, CallersBytes_CommandsRemovedAndLineEndsFolded) {
  struct Case {
    const char* what;
    std::vector<Bytes> reads;
    Bytes caller;
  };
  // Each string in reads is a separate telnet_receive call, which is how the split cases test the
  // saved state. Literals break after \xFF because a following b would be read as another hex
  // digit. In the last case the command moves the state from after_cr through after_iac to data,
  // so the LF is no longer folded into the CR.
  const Case cases[] = {
      {"plain text", {"hello"}, "hello"},
      {"IAC IAC is one 0xFF",
       {"a" + IAC + IAC + "b"},
       "a\xFF"
       "b"},
      {"IAC IAC split across reads",
       {"a" + IAC, IAC + "b"},
       "a\xFF"
       "b"},
      {"CR NUL is CR", {Bytes("x\r") + '\0' + "y"}, "x\ry"},
      {"CR LF is CR", {"x\r\ny"}, "x\ry"},
      {"CR LF split across reads", {"x\r", "\ny"}, "x\ry"},
      {"CR NUL split across reads", {"x\r", Bytes(1, '\0') + "y"}, "x\ry"},
      {"CR CR LF is two CRs", {"\r\r\n"}, "\r\r"},
      {"a lone LF stays", {"a\nb"}, "a\nb"},
      {"a bare NUL is no operation", {Bytes("a") + '\0' + "b"}, "ab"},
      {"bytes 240..254 outside IAC are the caller's", {"\xF0\xFA\xFB\xFE"}, "\xF0\xFA\xFB\xFE"},
      {"NOP, AYT and GA removed", {"a" + IAC + "\xF1" + IAC + "\xF6" + IAC + "\xF9" + "b"}, "ab"},
      {"subnegotiation removed", {"a" + IAC + SB + NAWS + Bytes("\x00\x50\x00\x19", 4) + IAC + SE + "b"}, "ab"},
      {"subnegotiation split at every byte", {"a", IAC, SB, TTYPE, Bytes(1, '\0'), "ANSI", IAC, SE, "b"}, "ab"},
      {"IAC IAC inside a subnegotiation does not end it", {IAC + SB + NAWS + IAC + IAC + "\x50" + IAC + SE + "c"}, "c"},
      {"a command inside a subnegotiation ends it", {IAC + SB + TTYPE + "junk" + IAC + "\xF1" + "ok"}, "ok"},
      {"option verb split from its option", {"a" + IAC + DO, ECHO_ + "b"}, "ab"},
      {"CR then a command then LF keeps the LF", {"\r" + IAC + "\xF1" + "\n"}, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetFilter t = started();
    EXPECT_EQ(receive(t, c.reads).caller, c.caller);
  }
}

TEST(TelnetFilter, ClientRequests_AgreedOnceRefusedOrAcknowledged) {
  struct Case {
    const char* what;
    Bytes sent;
    Bytes answers;
  };
  // Whether a request is answered depends on the state it finds. For echo agreed then withdrawn,
  // DO moves asked to on silently, the first DONT moves on to off and draws WONT, and the second
  // finds it off and draws nothing.
  const Case cases[] = {
      // Answers to the offer need no answer of their own.
      {"client agrees to everything", IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY, ""},
      {"client refuses binary", IAC + DONT + BINARY + IAC + WONT + BINARY, ""},
      {"client offers to suppress go-ahead", IAC + WILL + SGA, IAC + DO + SGA},
      {"client offers terminal type and window size", IAC + WILL + TTYPE + IAC + WILL + NAWS,
       IAC + DONT + TTYPE + IAC + DONT + NAWS},
      {"client asks for line mode", IAC + DO + LINEMODE, IAC + WONT + LINEMODE},
      {"client offers to echo", IAC + WILL + ECHO_, IAC + DONT + ECHO_},
      {"client says it won't do what it never did", IAC + WONT + TTYPE, ""},
      {"client says don't to what we never did", IAC + DONT + LINEMODE, ""},
      {"repeated agreement is not answered again", IAC + DO + ECHO_ + IAC + DO + ECHO_, ""},
      {"echo agreed then withdrawn is acknowledged once", IAC + DO + ECHO_ + IAC + DONT + ECHO_ + IAC + DONT + ECHO_,
       IAC + WONT + ECHO_},
      {"binary withdrawn after agreement", IAC + WILL + BINARY + IAC + WONT + BINARY, IAC + DONT + BINARY},
      {"binary asked again after refusal is agreed", IAC + DONT + BINARY + IAC + DO + BINARY, IAC + WILL + BINARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetFilter t = started();
    Result r = receive(t, {c.sent});
    EXPECT_EQ(r.caller, "");
    EXPECT_EQ(r.answers, c.answers);
  }
}

TEST(TelnetFilter, OptionStates_FollowTheClientsAnswers) {
  TelnetFilter t = started();
  // An option that is asked but unanswered does not count as performed.
  EXPECT_FALSE(telnet_we_perform(t, telnet::echo));
  // Binary is refused in one direction and agreed in the other, showing that the two sides are
  // tracked separately.
  receive(t, {IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DONT + BINARY + IAC + WILL + BINARY});
  EXPECT_TRUE(telnet_we_perform(t, telnet::echo));
  EXPECT_TRUE(telnet_we_perform(t, telnet::suppress_go_ahead));
  EXPECT_FALSE(telnet_we_perform(t, telnet::binary));
  EXPECT_TRUE(telnet_client_performs(t, telnet::binary));
}

TEST(TelnetFilter, TwoFiltersTalkingToEachOther_SettleWithoutEndlessAnswers) {
  // Each filter answers the other's words as a client would: the exchange
  // must die out, whatever the two agree on.
  TelnetFilter a, b;
  telnet_start(a);
  telnet_start(b);
  Bytes to_b = take_replies(a), to_a = take_replies(b);
  int rounds = 0;
  // Both queues must be empty to stop, as one side may finish first. Here round one yields DONT
  // ECHO and DO SUPPRESS-GO-AHEAD from each side, and round two yields nothing, so the loop ends
  // after 2 rounds. The cap turns an endless exchange into a failure.
  while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
    Result ra = receive(a, {to_a});
    Result rb = receive(b, {to_b});
    to_b = ra.answers;
    to_a = rb.answers;
    ++rounds;
  }
  EXPECT_LT(rounds, 10);
  EXPECT_TRUE(telnet_we_perform(a, telnet::binary));
  EXPECT_TRUE(telnet_client_performs(a, telnet::binary));
}

TEST(TelnetFilter, FloodOfRequests_AnswersBoundedAndInWholeCommands) {
  TelnetFilter t = started();
  Bytes flood;
  // Each refusal is answered even when repeated, so 1000 requests would need 3000 bytes; the queue
  // keeps the first 170 answers, 510 bytes, and drops the rest.
  for (int i = 0; i < 1000; ++i) flood += IAC + WILL + TTYPE;
  Result r = receive(t, {flood});
  EXPECT_EQ(r.caller, "");
  EXPECT_LE(r.answers.size(), sizeof t.replies);
  EXPECT_EQ(r.answers.size() % 3, 0u);
}

TEST(TelnetFilter, DoorBytes_IacDoubledAndBareCrGetsNulOutsideBinary) {
  struct Case {
    const char* what;
    bool binary_agreed;
    Bytes door;
    Bytes wire;
  };
  const Case cases[] = {
      {"0xFF doubled", true,
       "a\xFF"
       "b",
       "a\xFF\xFF"
       "b"},
      {"0xFF doubled outside binary too", false, "\xFF", "\xFF\xFF"},
      {"CR LF unchanged", false, "x\r\ny", "x\r\ny"},
      {"bare CR gets NUL outside binary", false, "x\ry", Bytes("x\r") + '\0' + "y"},
      {"bare CR then 0xFF", false, "\r\xFF", Bytes("\r") + '\0' + "\xFF\xFF"},
      {"bare CR stays bare in binary", true, "x\ry", "x\ry"},
      {"other controls unchanged", false, "\x1B[2J\x07\x08", "\x1B[2J\x07\x08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetFilter t = started();
    // Only this side's binary state affects encoding. Without the client's DO it stays asked,
    // which telnet_encode treats as outside binary mode.
    if (c.binary_agreed) receive(t, {IAC + DO + BINARY});
    EXPECT_EQ(encode(t, c.door), c.wire);
  }
}

TEST(TelnetFilter, AnswerAfterABareCr_OwedNulGoesFirst) {
  TelnetFilter t = started();
  // The NUL is held back because the next door byte might be LF, which would make it unnecessary.
  EXPECT_EQ(encode(t, "\r"), "\r");
  std::uint8_t in[] = {0xFF, 0xFB, 0x18};  // IAC WILL TTYPE
  std::uint8_t out[3];
  telnet_receive(t, in, sizeof in, out);
  EXPECT_EQ(take_replies(t), Bytes(1, '\0') + IAC + DONT + TTYPE);
  // The NUL was paid: the next door byte goes out alone.
  EXPECT_EQ(encode(t, "z"), "z");
}

TEST(TelnetFilter, TakeReplies_OnlyWholeCommandsFitTheRoom) {
  TelnetFilter t;
  telnet_start(t);
  std::uint8_t buf[16];
  // Room is rounded down to a multiple of 3: 2 gives 0 and 7 gives 6. The untaken commands move to
  // the front of the queue for the next call.
  EXPECT_EQ(telnet_take_replies(t, buf, 2), 0u);
  EXPECT_EQ(telnet_take_replies(t, buf, 7), 6u);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(buf), 6), IAC + WILL + ECHO_ + IAC + WILL + SGA);
  EXPECT_EQ(take_replies(t), IAC + WILL + BINARY + IAC + DO + BINARY);
}
