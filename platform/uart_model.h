// The UART of each COM port as the serial driver programs it: an 8250, 16450 or
// 16550A with its registers at an I/O address, the caller's host line behind
// it, and its interrupt line into the 8259. One model per port number; the
// BIOS serial services use the same model, so both drivers share one line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/hardware_version.h"
#include "platform/host_line.h"

enum class UartChip : std::uint8_t { i8250, ns16450, ns16550a };

// Register offsets from the base address.
enum : std::uint16_t {
  uart_data = 0,     // RBR read, THR write; DLL with DLAB
  uart_ier = 1,      // DLM with DLAB
  uart_iir_fcr = 2,  // IIR read, FCR write
  uart_lcr = 3,
  uart_mcr = 4,
  uart_lsr = 5,
  uart_msr = 6,
  uart_scratch = 7,
};

struct UartModel {
  int port_number = 0;
  std::uint16_t base = 0;  // 0: at no I/O address
  std::uint8_t irq = 0;
  UartChip chip = UartChip::ns16550a;
  std::uint8_t ier = 0;
  std::uint8_t lcr = 0x03;  // 8 data bits, no parity, 1 stop bit
  std::uint8_t mcr = 0x03;  // DTR and RTS, as the host system left them
  std::uint8_t scratch = 0;
  std::uint8_t divisor_low = 12;  // 9600 bps; stored, never passed to the host
  std::uint8_t divisor_high = 0;
  bool fifo_on = false;
  std::uint8_t rx_trigger = 1;
  bool thr_full = false;  // THR holds a byte the host could not take yet
  std::uint8_t thr = 0;
  bool thre_interrupt = false;   // the transmitter-empty interrupt is pending
  std::uint8_t line_errors = 0;  // LSR bits 1..4 until LSR is read
  std::uint8_t rbr = 0;          // the last byte read
  std::uint8_t msr_lines = 0;    // MSR bits 4..7 as last seen
  std::uint8_t msr_deltas = 0;   // MSR bits 0..3 until MSR is read
  std::uint8_t request = 0;      // the controller's line it raises now (a bit), 0: none
};

// Puts port n's UART at the I/O address with the interrupt line, and opens the
// port's host line (HVKCOMn). The serial driver calls it when it sets the port
// up. A UART at the same address before is moved off it.
void line_attach(int port_number, std::uint16_t base_address, std::uint8_t irq);

// The models, indexed by port number 1..8 (index 0 unused); a model whose
// port_number is 0 is not prepared yet.
extern UartModel uart_models[host_line_count + 1];
// uart_of_port for a model not prepared yet, or another number.
UartModel* uart_of_port_first(int port_number);
// Port n's model (1..8), opening its host line; nullptr for other numbers.
// The BIOS services find it at every call.
inline UartModel* uart_of_port(int port_number) {
  if (port_number >= 1 && port_number <= host_line_count && uart_models[port_number].port_number != 0)
    return &uart_models[port_number];
  return uart_of_port_first(port_number);
}
// The model whose registers include the port, or nullptr.
UartModel* uart_at(std::uint16_t port);
// Changes whenever a model moves onto or off an I/O address, so a model found
// by uart_at answers at that address for as long as it stays the same.
extern std::uint32_t uart_layout_version;
// Every change of a model's registers or state moves hardware_version on;
// only this file and uart_model.cc change a model.

std::uint8_t uart_port_in(UartModel& uart, std::uint16_t offset);
void uart_port_out(UartModel& uart, std::uint16_t offset, std::uint8_t value);
// A run of bytes written to THR, each the moment the transmitter is empty
// again: the host line takes what it can at once, and the first byte it
// cannot take waits in THR (the transmitter is busy) while the rest are not
// taken. Returns the count taken, that byte included. With DLAB set, or THR
// still full, it is one register write.
std::size_t uart_transmit_block(UartModel& uart, const std::uint8_t* bytes, std::size_t count);

// Moves bytes between every open line and its model, and delivers the
// interrupts that result. Runs at every yield.
void uart_yield();

// --- IIR, LSR and MSR without a call -----------------------------------------
// The serial driver reads these three at every pass of its handler. These give
// the values uart_port_in gives, with the same effects, straight from the
// model and its line's levels (host_line.h).

// After a change that can end the model's interrupt request.
void uart_update_request(UartModel& uart);
// MSR's lines are now these: the delta bits note what moved.
void uart_note_modem_lines(UartModel& uart, std::uint8_t lines);

constexpr std::size_t uart_fifo_depth = 16;

// IIR as the chip gives it, highest priority first: line status, received
// data (or, with the FIFO, the character time-out below the trigger level),
// transmitter empty, modem status. The host line's received bytes stand for
// the line itself, so the receiver shows as many of them as it has room for.
inline std::uint8_t uart_identify(const UartModel& u) {
  std::uint8_t id = 0x01;
  std::size_t rx = std::min(line_levels[u.port_number].received, u.fifo_on ? uart_fifo_depth : std::size_t{1});
  if ((u.ier & 0x04) && u.line_errors) {
    id = 0x06;
  } else if ((u.ier & 0x01) && rx > 0) {
    id = (u.fifo_on && rx < u.rx_trigger) ? 0x0C : 0x04;
  } else if ((u.ier & 0x02) && u.thre_interrupt) {
    id = 0x02;
  } else if ((u.ier & 0x08) && u.msr_deltas) {
    id = 0x00;
  }
  if (u.fifo_on) id |= 0xC0;
  return id;
}

// Reading IIR while it names the empty transmitter ends that interrupt.
inline std::uint8_t uart_read_iir(UartModel& u) {
  std::uint8_t id = uart_identify(u);
  if ((id & 0x0F) == 0x02) {
    ++hardware_version;
    u.thre_interrupt = false;
    uart_update_request(u);
  }
  return id;
}

// Reading LSR clears its error bits.
inline std::uint8_t uart_read_lsr(UartModel& u) {
  const LineLevels& line = line_levels[u.port_number];
  std::uint8_t lsr = u.line_errors;
  if (line.received > 0) lsr |= 0x01;
  if (!u.thr_full) {
    lsr |= 0x20;
    if (line.output_empty) lsr |= 0x40;
  }
  if (u.line_errors) {
    ++hardware_version;
    if (u.fifo_on) lsr |= 0x80;
    u.line_errors = 0;
    uart_update_request(u);
  }
  return lsr;
}

// The modem's lines as MSR bits 4..7. The line's levels are current after
// every call into it; only a hang-up signal since then must be noted by the
// line first.
inline std::uint8_t uart_modem_lines_now(int port_number) {
  if (line_hangup_signal) line_modem_lines(port_number);
  return line_levels[port_number].modem_status;
}

// MSR's lines brought up to the line's, the delta bits noting what moved.
inline void uart_refresh_modem_status(UartModel& u) {
  const std::uint8_t lines = uart_modem_lines_now(u.port_number);
  if (lines != u.msr_lines) uart_note_modem_lines(u, lines);
}

// Reading MSR clears its delta bits.
inline std::uint8_t uart_read_msr(UartModel& u) {
  uart_refresh_modem_status(u);
  std::uint8_t msr = static_cast<std::uint8_t>(u.msr_lines | u.msr_deltas);
  if (u.msr_deltas) {
    ++hardware_version;
    u.msr_deltas = 0;
    uart_update_request(u);
  }
  return msr;
}

// The UART as its driver leaves it between texts: no interrupt requested or
// pending, nothing received or in error, no modem change unread (the lines
// brought up to date first), the transmitter empty and THR at its address.
// A test seam: while uart_rest_withheld is set no UART is at rest, and a
// driver sends as it does at any other moment. Tests hold a driver's send at
// rest to that path with it.
extern bool uart_rest_withheld;

// A driver that found its port's model at rest when hardware_version was
// version finds it so still: nothing in the models has changed since, no
// hang-up signal waits to be noted, and rest is not withheld.
inline bool uart_unchanged_since(std::uint64_t version) {
  return version == hardware_version && !line_hangup_signal && !uart_rest_withheld;
}

inline bool uart_at_rest(UartModel& u) {
  if (uart_rest_withheld) return false;
  uart_refresh_modem_status(u);
  return u.request == 0 && !u.thre_interrupt && !u.thr_full && !(u.lcr & 0x80) && u.line_errors == 0 &&
         u.msr_deltas == 0 && line_levels[u.port_number].received == 0;
}

// A run of count bytes written to THR at rest is taken whole, the host line
// taking it at once (line_output_takes_whole).
inline bool uart_takes_whole_at_rest(const UartModel& u, std::size_t count) {
  return line_output_takes_whole(u.port_number, count);
}

// uart_transmit_block_served of such a run: the line takes it, and the model
// stays at rest. (A hang-up signal since the question is noted at the next
// call into the line, as it would be had it come just after this.)
inline void uart_transmit_whole_at_rest(UartModel& u, const std::uint8_t* bytes, std::size_t count) {
  line_output_append(u.port_number, bytes, count);
}

// A run written to THR at rest by a driver whose handler takes the
// transmitter-empty interrupt the moment it comes and finds nothing more to
// send: the host line takes what it can, the first byte it cannot take waits
// in THR, and the interrupt of a transmitter that took everything is raised
// and ended at once, so the model stays at rest. Returns the count taken,
// that byte included.
inline std::size_t uart_transmit_block_served(UartModel& u, const std::uint8_t* bytes, std::size_t count) {
  std::size_t taken = line_output_write(u.port_number, bytes, count);
  if (taken < count) {
    // A full THR raises nothing, so the request stays as it was: none.
    ++hardware_version;
    u.thr = bytes[taken++];
    u.thr_full = true;
  }
  return taken;
}

// --- Tests -------------------------------------------------------------------
void uart_reset_all();
void uart_set_chip(int port_number, UartChip chip);
// The next read of LSR shows these error bits (1..4) against the byte at the
// head of the receiver, as the chip reports a parity or framing error.
void uart_inject_line_error(int port_number, std::uint8_t lsr_bits);
