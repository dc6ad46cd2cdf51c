#include "platform/telnet_filter.h"

#include <array>
#include <cstring>

namespace {

// Receive states. After IAC, the four verbs wait for their option byte; a
// subnegotiation runs until IAC SE.
// clang-format off
enum State : std::uint8_t { data, after_cr, after_iac, got_will, got_wont, got_do, got_dont, in_sb, in_sb_iac, state_count };

// What a received byte is to the state machine.
enum Kind : std::uint8_t { k_nul, k_lf, k_cr, k_byte, k_se, k_command, k_sb, k_will, k_wont, k_do, k_dont, k_iac, kind_count };

enum Action : std::uint8_t {
  drop,    // not the caller's
  keep,    // the caller's byte
  keep_ff, // IAC IAC: one 0xFF of the caller's
  option,  // the option byte of the verb the state names
};

struct Step {
  Action action;
  State next;
};

constexpr std::array<Kind, 256> kinds = [] {
  std::array<Kind, 256> k{};
  for (int b = 0; b < 256; ++b) k[b] = k_byte;
  k[0] = k_nul;
  k['\n'] = k_lf;
  k['\r'] = k_cr;
  k[telnet::se] = k_se;
  for (int b = telnet::nop; b < telnet::sb; ++b) k[b] = k_command;  // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA
  k[telnet::sb] = k_sb;
  k[telnet::will] = k_will;
  k[telnet::wont] = k_wont;
  k[telnet::do_] = k_do;
  k[telnet::dont] = k_dont;
  k[telnet::iac] = k_iac;
  return k;
}();

// One row per state, one column per kind:
//   nul lf cr byte se command sb will wont do dont iac
// Outside IAC the bytes 240..254 are the caller's like any other. A bare NUL is
// the network terminal's no-operation and is dropped. A command byte inside a
// subnegotiation other than IAC SE or IAC IAC ends it (a client that never
// sends SE must not swallow the caller's typing for good).
constexpr Step steps[state_count][kind_count] = {
    /* data */ {{drop, data}, {keep, data}, {keep, after_cr}, {keep, data}, {keep, data}, {keep, data},
                {keep, data}, {keep, data}, {keep, data}, {keep, data}, {keep, data}, {drop, after_iac}},
    /* after_cr */ {{drop, data}, {drop, data}, {keep, after_cr}, {keep, data}, {keep, data}, {keep, data},
                    {keep, data}, {keep, data}, {keep, data}, {keep, data}, {keep, data}, {drop, after_iac}},
    /* after_iac */ {{drop, data}, {drop, data}, {drop, data}, {drop, data}, {drop, data}, {drop, data},
                     {drop, in_sb}, {drop, got_will}, {drop, got_wont}, {drop, got_do}, {drop, got_dont},
                     {keep_ff, data}},
    /* got_will */ {{option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                    {option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                    {option, data}, {option, data}},
    /* got_wont */ {{option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                    {option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                    {option, data}, {option, data}},
    /* got_do */ {{option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                  {option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                  {option, data}, {option, data}},
    /* got_dont */ {{option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                    {option, data}, {option, data}, {option, data}, {option, data}, {option, data},
                    {option, data}, {option, data}},
    /* in_sb */ {{drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, in_sb},
                 {drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, in_sb_iac}},
    /* in_sb_iac */ {{drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, in_sb}, {drop, data}, {drop, data},
                     {drop, in_sb}, {drop, got_will}, {drop, got_wont}, {drop, got_do}, {drop, got_dont},
                     {drop, in_sb}},
};
// clang-format on

// The options this side agrees to perform, and those it lets the client
// perform; every other request is refused.
bool we_may(std::uint8_t o) { return o == telnet::binary || o == telnet::echo || o == telnet::suppress_go_ahead; }
bool they_may(std::uint8_t o) { return o == telnet::binary || o == telnet::suppress_go_ahead; }

void reply(TelnetFilter& t, std::uint8_t verb, std::uint8_t o) {
  // A client that floods requests gets answers while there is room; the
  // rest are lost rather than held without bound.
  if (t.reply_count + 3 > sizeof t.replies) return;
  t.replies[t.reply_count++] = telnet::iac;
  t.replies[t.reply_count++] = verb;
  t.replies[t.reply_count++] = o;
}

void ask(TelnetFilter& t, TelnetOption& side, std::uint8_t verb, std::uint8_t o) {
  side = TelnetOption::asked;
  reply(t, verb, o);
}

// A request to turn a side on: agreed once (an answer to our own offer needs
// none), refused when not allowed. A request to turn it off: acknowledged
// only when it was on. Nothing is answered that does not change a state, so
// two sides can never answer each other for ever.
void turn_on(TelnetFilter& t, TelnetOption& side, bool allowed, std::uint8_t yes, std::uint8_t no, std::uint8_t o) {
  if (!allowed) {
    reply(t, no, o);
    return;
  }
  if (side == TelnetOption::off) reply(t, yes, o);
  side = TelnetOption::on;
}

void turn_off(TelnetFilter& t, TelnetOption& side, std::uint8_t no, std::uint8_t o) {
  if (side == TelnetOption::on) reply(t, no, o);
  side = TelnetOption::off;
}

void negotiate(TelnetFilter& t, State verb, std::uint8_t o) {
  switch (verb) {
    case got_will: turn_on(t, t.theirs[o], they_may(o), telnet::do_, telnet::dont, o); break;
    case got_wont: turn_off(t, t.theirs[o], telnet::dont, o); break;
    case got_do: turn_on(t, t.ours[o], we_may(o), telnet::will, telnet::wont, o); break;
    case got_dont: turn_off(t, t.ours[o], telnet::wont, o); break;
    default: break;
  }
}

}  // namespace

void telnet_start(TelnetFilter& t) {
  t = TelnetFilter{};
  ask(t, t.ours[telnet::echo], telnet::will, telnet::echo);
  ask(t, t.ours[telnet::suppress_go_ahead], telnet::will, telnet::suppress_go_ahead);
  ask(t, t.ours[telnet::binary], telnet::will, telnet::binary);
  ask(t, t.theirs[telnet::binary], telnet::do_, telnet::binary);
}

std::size_t telnet_receive(TelnetFilter& t, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  std::size_t kept = 0;
  State state = static_cast<State>(t.state);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = in[i];
    const Step& s = steps[state][kinds[b]];
    switch (s.action) {
      case drop: break;
      case keep: out[kept++] = b; break;
      case keep_ff: out[kept++] = telnet::iac; break;
      case option: negotiate(t, state, b); break;
    }
    state = s.next;
  }
  t.state = state;
  return kept;
}

std::size_t telnet_encode(TelnetFilter& t, std::uint8_t byte, std::uint8_t* out) {
  std::size_t n = 0;
  // Outside binary mode a CR means "start of line" only when LF or NUL
  // follows; the door's bare CR (back to the line's start) must be CR NUL.
  if (t.cr_owes_nul) {
    if (byte != '\n') out[n++] = 0;
    t.cr_owes_nul = false;
  }
  out[n++] = byte;
  if (byte == telnet::iac) out[n++] = telnet::iac;
  if (byte == '\r' && t.ours[telnet::binary] != TelnetOption::on) t.cr_owes_nul = true;
  return n;
}

std::size_t telnet_take_replies(TelnetFilter& t, std::uint8_t* out, std::size_t room) {
  if (t.reply_count == 0) return 0;
  std::size_t n = 0;
  if (t.cr_owes_nul) {
    if (room == 0) return 0;
    out[n++] = 0;
    t.cr_owes_nul = false;
  }
  std::size_t whole = (room - n) / 3 * 3;
  if (whole > t.reply_count) whole = t.reply_count;
  std::memcpy(out + n, t.replies, whole);
  std::memmove(t.replies, t.replies + whole, t.reply_count - whole);
  t.reply_count -= whole;
  return n + whole;
}

bool telnet_we_perform(const TelnetFilter& t, std::uint8_t option) { return t.ours[option] == TelnetOption::on; }

bool telnet_client_performs(const TelnetFilter& t, std::uint8_t option) { return t.theirs[option] == TelnetOption::on; }
