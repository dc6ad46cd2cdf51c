// The telnet protocol on a caller's line (HVKCOMn=telnet:N): the offer made at
// the start, the answers to the client's requests, the commands removed from
// what the caller sends and the escapes added to what the door sends. The line
// layer alone uses it; the kit above sees only the caller's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telnet {
constexpr std::uint8_t se = 240;
constexpr std::uint8_t nop = 241;
constexpr std::uint8_t sb = 250;
constexpr std::uint8_t will = 251;
constexpr std::uint8_t wont = 252;
constexpr std::uint8_t do_ = 253;
constexpr std::uint8_t dont = 254;
constexpr std::uint8_t iac = 255;

constexpr std::uint8_t binary = 0;
constexpr std::uint8_t echo = 1;
constexpr std::uint8_t suppress_go_ahead = 3;
}  // namespace telnet

// One side of one option: off, on, or asked for and not yet answered.
enum class TelnetOption : std::uint8_t { off, on, asked };

// What a door byte can become on the wire: a NUL owed to a bare CR, then the
// byte, doubled when it is IAC.
constexpr std::size_t telnet_encoded_max = 3;

struct TelnetFilter {
  std::uint8_t state = 0;          // the receive state machine's state
  TelnetOption ours[256] = {};     // options this side performs (WILL)
  TelnetOption theirs[256] = {};   // options the client performs (DO)
  bool cr_owes_nul = false;        // a CR went out outside binary mode
  std::uint8_t replies[510] = {};  // answers not yet handed to the line
  std::size_t reply_count = 0;
};

// Starts a connection: everything forgotten, and the offer (WILL ECHO, WILL
// SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY) waiting among the replies.
void telnet_start(TelnetFilter& t);

// Takes n bytes as the client sent them and writes the caller's own bytes to
// out, returning their count (never more than n; out may be in itself). IAC
// commands and subnegotiations are removed, IAC IAC gives 0xFF, CR NUL and CR LF
// give CR, and a bare NUL is dropped. A command split across calls is taken up
// where it stopped. Requests are answered among the replies.
std::size_t telnet_receive(TelnetFilter& t, const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Writes what one door byte becomes on the wire to out (at most
// telnet_encoded_max bytes) and returns the count: 0xFF doubled, and outside
// binary mode a CR that is not followed by LF followed by NUL.
std::size_t telnet_encode(TelnetFilter& t, std::uint8_t byte, std::uint8_t* out);

// Moves waiting replies to out, only whole commands, at most room bytes, and
// returns the count. A NUL owed to a CR goes first, so no command separates it
// from its CR.
std::size_t telnet_take_replies(TelnetFilter& t, std::uint8_t* out, std::size_t room);

bool telnet_we_perform(const TelnetFilter& t, std::uint8_t option);
bool telnet_client_performs(const TelnetFilter& t, std::uint8_t option);
