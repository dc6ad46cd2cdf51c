// The local keyboard as the PC's BIOS keyboard buffer: keys wait in a queue as
// the PC sends them (a byte for an ordinary key, 0 and the scan code for an
// extended one), filled from the sysop's terminal or pushed in by a test.
#pragma once

#include <cstdint>
#include <string_view>

// The queue holds this many bytes; keys typed beyond it are lost, as they are
// when the PC's keyboard buffer is full.
constexpr int keyboard_queue_size = 256;

// How long an Esc waits for the rest of a key sequence before it counts as
// the Esc key.
extern int keyboard_escape_ms;

// Takes keys from the terminal's input descriptor (the screen attaches it when
// it opens a terminal). The descriptor wakes the idle wait and is read after
// every wait, so a key never leaves poll() spinning.
void host_keyboard_attach(int fd);
void host_keyboard_detach();
bool host_keyboard_attached();

// A key is waiting. Reads what the terminal has sent first.
bool host_keyboard_ready();
// The next byte, waiting (through the idle wait) until one arrives; 0 at once
// when no key can ever arrive (no terminal and nothing pushed in).
std::uint8_t host_keyboard_read();

// Pushes PC key bytes into the queue, as if typed: "\0\x3B" is F1.
void host_keyboard_push(std::string_view pc_keys);
// Pushes terminal bytes through the decoder, as if the terminal sent them;
// an unfinished sequence waits for more or for the Esc time-out.
void host_keyboard_push_terminal(std::string_view terminal_bytes);
// Empties the queue and any unfinished sequence.
void host_keyboard_clear();
// Bytes the queue had no room for since the start (or the last clear).
int host_keyboard_lost_count();
