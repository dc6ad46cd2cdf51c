// The serial port driver: the caller's line through the UART's interrupts or
// through the BIOS serial services, behind one set of operations. ComPort holds
// the port's settings, which the session layer gives it before com_open (the
// port number, the driver, seven_bit, ignore_cts from PCBOARD.DAT), and the
// driver's own state.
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
// The key of a lost carrier (and the byte a lost line reads as).
constexpr std::uint8_t lost_key = 227;

struct UartModel;

// What the interrupt driver last found when it checked that the port was at
// rest for a text (interrupt_driver.cc): the port's model, the settings it
// read, and the version of the hardware models then (hardware_version.h).
// uart nullptr: nothing found.
struct RestSeen {
  UartModel* uart = nullptr;
  std::uint16_t base_address = com_not_set_up;
  bool ignore_cts = false;
  std::uint64_t hardware_version = 0;
};

struct ComPort {
  // The settings.
  std::int16_t port = 0;    // 1..8, 0 for none
  bool via_bios = true;     // BIOS driver, else the UART interrupt driver
  bool seven_bit = false;   // received bytes lose their eighth bit
  bool ignore_cts = false;  // send without the modem's clear-to-send
  bool local = false;       // the caller sits at the local console: com_open opens no port
  // The driver's state.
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
  RestSeen rest_seen;
};

extern ComPort com;

// The built-in I/O addresses and interrupt lines, indexed by port number 1..8
// (index 0 unused); 0 means no built-in setting.
extern const std::uint16_t com_base_table[9];
extern const std::uint16_t com_irq_table[9];

// Sets the port up (COMBASE, COMIRQ, the tables) and installs the interrupt
// driver, or with via_bios only sets the port up. local: no port.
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
// Empties both queues and tells the output-cancel hook, which marks the output
// cancelled, its mark not shown yet (the session layer's: line_count_cancel_unshown,
// no type-ahead, no command line). The caller's or the sysop's ^K. Called with
// interrupts disabled.
void cancel_output();
// The hook cancel_output calls; the session layer installs it. Not reset.
using OutputCancelHook = void (*)();
void set_output_cancel_hook(OutputCancelHook hook);

// Empties both queues, as door_init does at the start of a run.
void com_clear_queues();
// Waits until at most the given number of bytes are queued for the caller
// (new_line waits for transmit_wait_level). Returns at once under the BIOS.
void com_wait_transmit(std::uint16_t at_most);

// Tests: the port as at program start, its settings included (nothing installed).
void com_reset();
// The serial layer's state as at program start: com_reset, and texts sent at
// rest straight to the UART again, the port's rest found once for the texts
// after it (the test seams of platform/uart_model.h and
// serial/interrupt_driver.h off).
void serial_reset();
