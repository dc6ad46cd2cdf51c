// The serial port driver: the caller's line through the UART's interrupts or
// through the BIOS serial services, behind one set of operations. ComPort holds
// the driver's own state; the port number, the driver in use, seven_bit and
// ignore_cts are the session's (door/session_state.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/interrupts.h"
#include "serial/com_queue.h"

constexpr std::uint16_t com_not_set_up = 65535;
// Output waits above transmit_block_level queued bytes until no more than
// transmit_wait_level remain, so a slow caller stalls the door now and then
// rather than at every line.
constexpr std::uint16_t transmit_block_level = 2700;
constexpr std::uint16_t transmit_wait_level = 2400;
constexpr std::uint8_t xoff_while_sending = 19;  // ^S
constexpr std::uint8_t xoff_none = 255;          // while get_key waits for a key
constexpr std::uint8_t cancel_key = 11;          // ^K

struct ComPort {
  std::uint16_t base_address = com_not_set_up;
  std::uint16_t irq = com_not_set_up;
  std::uint16_t vector = 0;
  std::uint16_t pic_mask = 0;
  InterruptHandler saved_vector = nullptr;  // none while not installed
  std::uint8_t saved_lcr = 0;
  std::uint8_t saved_mcr = 0;
  std::uint8_t saved_ier = 0;
  std::uint8_t saved_pic = 0;
  ComQueue receive;
  ComQueue transmit;
  std::uint8_t xoff_char = xoff_while_sending;
  bool xoff_paused = false;
  bool transmit_busy = false;
};

extern ComPort com;

// The built-in I/O addresses and interrupt lines, indexed by port number 1..8
// (index 0 unused); 0 means no built-in setting.
extern const std::uint16_t com_base_table[9];
extern const std::uint16_t com_irq_table[9];

// Sets the port up (COMBASE, COMIRQ, the tables) and installs the interrupt
// driver, or with serial_via_bios only sets the port up. local_mode: no port.
void com_open();
// Interrupt driver: waits for the output to leave and restores the UART, the
// vector and the controller. Then the BIOS driver is in use under both.
void com_close();
// Queues (interrupt driver) or sends (BIOS) the text for the caller only.
// Sets xoff_char to ^S. Nothing with no port.
void send_to_caller(std::string_view text);
bool com_key_ready();
// The next byte from the caller; 227 (lost_key) when the carrier went while
// waiting. Called after com_key_ready was true.
std::uint8_t com_read_key();
bool com_carrier();
// A modem answers on the line (a serial device with modem lines): only then
// are modem commands worth sending.
bool com_has_modem();
// Waits until the transmit queue is empty (interrupt driver).
void com_drain();
void com_lower_dtr();
void com_raise_dtr();
// Empties both queues and marks the output cancelled, its mark not shown yet
// (line_count_cancel_unshown; no type-ahead, no command line). The caller's or
// the sysop's ^K.
void cancel_output();

// Empties both queues, as door_init does at the start of a run.
void com_clear_queues();
// Waits until at most the given number of bytes are queued for the caller
// (new_line waits for transmit_wait_level). Returns at once under the BIOS.
void com_wait_transmit(std::uint16_t at_most);

// Tests: the driver's state as at program start (nothing installed; the
// session's fields are the test's to set).
void com_reset();
