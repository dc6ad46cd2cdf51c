// The UART of each COM port as the serial driver programs it: an 8250, 16450 or
// 16550A with its registers at an I/O address, the caller's host line behind
// it, and its interrupt line into the 8259. One model per port number; the
// BIOS serial services use the same model, so both drivers share one line.
#pragma once

#include <cstdint>

enum class UartChip : std::uint8_t { i8250, ns16450, ns16550a };

// Register offsets from the base address.
enum : std::uint16_t {
  uart_data = 0,           // RBR read, THR write; DLL with DLAB
  uart_ier = 1,            // DLM with DLAB
  uart_iir_fcr = 2,        // IIR read, FCR write
  uart_lcr = 3,
  uart_mcr = 4,
  uart_lsr = 5,
  uart_msr = 6,
  uart_scratch = 7,
};

struct UartModel {
  int port_number = 0;
  std::uint16_t base = 0;        // 0: at no I/O address
  std::uint8_t irq = 0;
  UartChip chip = UartChip::ns16550a;
  std::uint8_t ier = 0;
  std::uint8_t lcr = 0x03;       // 8 data bits, no parity, 1 stop bit
  std::uint8_t mcr = 0x03;       // DTR and RTS, as the host system left them
  std::uint8_t scratch = 0;
  std::uint8_t divisor_low = 12; // 9600 bps; stored, never passed to the host
  std::uint8_t divisor_high = 0;
  bool fifo_on = false;
  std::uint8_t rx_trigger = 1;
  bool thr_full = false;         // THR holds a byte the host could not take yet
  std::uint8_t thr = 0;
  bool thre_interrupt = false;   // the transmitter-empty interrupt is pending
  std::uint8_t line_errors = 0;  // LSR bits 1..4 until LSR is read
  std::uint8_t rbr = 0;          // the last byte read
  std::uint8_t msr_lines = 0;    // MSR bits 4..7 as last seen
  std::uint8_t msr_deltas = 0;   // MSR bits 0..3 until MSR is read
};

// Puts port n's UART at the I/O address with the interrupt line, and opens the
// port's host line (HVKCOMn). The serial driver calls it when it sets the port
// up. A UART at the same address before is moved off it.
void line_attach(int port_number, std::uint16_t base_address, std::uint8_t irq);

// Port n's model (1..8), opening its host line; nullptr for other numbers.
UartModel* uart_of_port(int port_number);
// The model whose registers include the port, or nullptr.
UartModel* uart_at(std::uint16_t port);

std::uint8_t uart_port_in(UartModel& uart, std::uint16_t offset);
void uart_port_out(UartModel& uart, std::uint16_t offset, std::uint8_t value);

// Moves bytes between every open line and its model, and delivers the
// interrupts that result. Runs at every yield.
void uart_yield();

// --- Tests -------------------------------------------------------------------
void uart_reset_all();
void uart_set_chip(int port_number, UartChip chip);
// The next read of LSR shows these error bits (1..4) against the byte at the
// head of the receiver, as the chip reports a parity or framing error.
void uart_inject_line_error(int port_number, std::uint8_t lsr_bits);
