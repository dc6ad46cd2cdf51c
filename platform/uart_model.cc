#include "platform/uart_model.h"

#include <algorithm>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/interrupts.h"

namespace {

constexpr std::size_t fifo_depth = 16;
constexpr std::uint8_t trigger_levels[4] = {1, 4, 8, 14};

UartModel uarts[host_line_count + 1];
bool hook_added = false;
// The models at an I/O address, in port order, and the interrupt line each
// one raises now (0: none). Every register access re-reads only its own
// model's line: the others change only at a yield or an attach, which read
// them all.
int attached[host_line_count];
int attached_count = 0;
std::uint8_t request_of[host_line_count + 1];
std::uint8_t requested_lines = 0;

// The bytes the receiver holds: the host line's received bytes stand for the
// line itself, so the receiver shows as many of them as it has room for.
std::size_t received(const UartModel& u) {
  std::size_t waiting = line_input_count(u.port_number);
  return std::min(waiting, u.fifo_on ? fifo_depth : std::size_t{1});
}

// IIR as the chip gives it, highest priority first: line status, received
// data (or, with the FIFO, the character time-out below the trigger level),
// transmitter empty, modem status.
std::uint8_t identify(const UartModel& u) {
  std::uint8_t id = 0x01;
  std::size_t rx = received(u);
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

// OUT2 connects the UART's interrupt output to the controller, as on the PC.
bool requesting(const UartModel& u) {
  return u.base != 0 && u.irq < 8 && (u.mcr & 0x08) && !(identify(u) & 0x01);
}

void raise_requests() {
  std::uint8_t lines = 0;
  for (int n = 1; n <= host_line_count; ++n) lines = static_cast<std::uint8_t>(lines | request_of[n]);
  requested_lines = lines;
  pic_set_requests(lines);
}

std::uint8_t request_line(const UartModel& u) {
  return u.base != 0 && requesting(u) ? static_cast<std::uint8_t>(1u << u.irq) : 0;
}

void update_requests() {
  for (int n = 1; n <= host_line_count; ++n) request_of[n] = request_line(uarts[n]);
  raise_requests();
}

// After an access to one model's registers.
void update_requests_of(const UartModel& u) {
  std::uint8_t& line = request_of[&u - uarts];
  std::uint8_t now = request_line(u);
  if (now == line) {
    pic_set_requests(requested_lines);
    return;
  }
  line = now;
  raise_requests();
}

// After a read that left everything the interrupt depends on as it was.
void keep_requests() { pic_set_requests(requested_lines); }

void find_attached() {
  attached_count = 0;
  for (int n = 1; n <= host_line_count; ++n)
    if (uarts[n].base != 0) attached[attached_count++] = n;
}

std::uint8_t modem_bits(const ModemLines& m) {
  return static_cast<std::uint8_t>((m.cts ? 0x10 : 0) | (m.dsr ? 0x20 : 0) | (m.ri ? 0x40 : 0) |
                                   (m.dcd ? 0x80 : 0));
}

void refresh_modem_status(UartModel& u) {
  std::uint8_t now = modem_bits(line_modem_lines(u.port_number));
  std::uint8_t changed = static_cast<std::uint8_t>(now ^ u.msr_lines);
  std::uint8_t d = u.msr_deltas;
  if (changed & 0x10) d |= 0x01;
  if (changed & 0x20) d |= 0x02;
  if ((u.msr_lines & 0x40) && !(now & 0x40)) d |= 0x04;  // ring's trailing edge
  if (changed & 0x80) d |= 0x08;
  u.msr_deltas = d;
  u.msr_lines = now;
}

// A byte the host could not take waits in THR; once it goes, the transmitter
// is empty again and says so by interrupt.
void move_held_byte(UartModel& u) {
  if (u.thr_full && line_output_put(u.port_number, u.thr)) {
    u.thr_full = false;
    u.thre_interrupt = true;
  }
}

void write_thr(UartModel& u, std::uint8_t value) {
  u.thre_interrupt = false;
  if (u.thr_full) {
    u.thr = value;  // overwrites the byte still waiting, as the chip's THR does
    return;
  }
  if (line_output_put(u.port_number, value)) {
    u.thre_interrupt = true;
  } else {
    u.thr = value;
    u.thr_full = true;
  }
}

void write_fcr(UartModel& u, std::uint8_t value) {
  if (u.chip != UartChip::ns16550a) return;  // no FIFO, no FCR
  // The receiver keeps no bytes of its own, so turning the FIFO on or off
  // loses nothing that the caller sent.
  u.fifo_on = value & 0x01;
  if (!u.fifo_on) {
    u.rx_trigger = 1;
    return;
  }
  if (value & 0x02) line_input_drop(u.port_number, fifo_depth);
  u.rx_trigger = trigger_levels[value >> 6];
}

void write_mcr(UartModel& u, std::uint8_t value) {
  std::uint8_t old = u.mcr;
  u.mcr = value & 0x1F;
  if ((old ^ u.mcr) & 0x01) line_set_dtr(u.port_number, u.mcr & 0x01);
  if ((old ^ u.mcr) & 0x02) line_set_rts(u.port_number, u.mcr & 0x02);
}

std::uint8_t read_lsr(UartModel& u) {
  std::uint8_t lsr = u.line_errors;
  if (line_input_count(u.port_number) > 0) lsr |= 0x01;
  if (!u.thr_full) {
    lsr |= 0x20;
    if (line_output_empty(u.port_number)) lsr |= 0x40;
  }
  if (u.fifo_on && u.line_errors) lsr |= 0x80;
  u.line_errors = 0;
  return lsr;
}

void prepare(UartModel& u, int port_number) {
  u = UartModel{};
  u.port_number = port_number;
  line_open(port_number);
  u.msr_lines = modem_bits(line_modem_lines(port_number));
  if (!hook_added) {
    host_add_yield_hook(uart_yield);
    hook_added = true;
  }
}

}  // namespace

UartModel* uart_of_port(int port_number) {
  if (port_number < 1 || port_number > host_line_count) return nullptr;
  UartModel& u = uarts[port_number];
  if (u.port_number == 0) prepare(u, port_number);
  return &u;
}

UartModel* uart_at(std::uint16_t port) {
  for (int i = 0; i < attached_count; ++i) {
    UartModel& u = uarts[attached[i]];
    if (static_cast<std::uint16_t>(port - u.base) < 8) return &u;
  }
  return nullptr;
}

void line_attach(int port_number, std::uint16_t base_address, std::uint8_t irq) {
  UartModel* u = uart_of_port(port_number);
  if (!u) return;
  for (int n = 1; n <= host_line_count; ++n) {
    if (n != port_number && uarts[n].base == base_address) uarts[n].base = 0;
  }
  u->base = base_address;
  u->irq = irq;
  find_attached();
  update_requests();
}

// Reads the interrupt depends on only when they take a byte or clear a
// condition; the others leave it as it stands.
std::uint8_t uart_port_in(UartModel& u, std::uint16_t offset) {
  bool dlab = u.lcr & 0x80;
  std::uint8_t value = 0xFF;
  bool changed = false;
  switch (offset & 7) {
    case uart_data:
      if (dlab) {
        value = u.divisor_low;
      } else {
        if (line_input_count(u.port_number) > 0) {
          u.rbr = line_input_take(u.port_number);
          changed = true;
        }
        value = u.rbr;
      }
      break;
    case uart_ier:
      value = dlab ? u.divisor_high : u.ier;
      break;
    case uart_iir_fcr:
      value = identify(u);
      if ((value & 0x0F) == 0x02) {
        u.thre_interrupt = false;
        changed = true;
      }
      break;
    case uart_lcr:
      value = u.lcr;
      break;
    case uart_mcr:
      value = u.mcr;
      break;
    case uart_lsr:
      changed = u.line_errors != 0;
      value = read_lsr(u);
      break;
    case uart_msr:
      refresh_modem_status(u);
      value = static_cast<std::uint8_t>(u.msr_lines | u.msr_deltas);
      changed = u.msr_deltas != 0;
      u.msr_deltas = 0;
      break;
    case uart_scratch:
      value = u.chip == UartChip::i8250 ? 0xFF : u.scratch;
      break;
  }
  if (changed) update_requests_of(u);
  else keep_requests();
  return value;
}

void uart_port_out(UartModel& u, std::uint16_t offset, std::uint8_t value) {
  bool dlab = u.lcr & 0x80;
  switch (offset & 7) {
    case uart_data:
      if (dlab) {
        u.divisor_low = value;
      } else {
        write_thr(u, value);
      }
      break;
    case uart_ier:
      if (dlab) {
        u.divisor_high = value;
      } else {
        std::uint8_t old = u.ier;
        u.ier = value & 0x0F;
        if (!(old & 0x02) && (u.ier & 0x02) && !u.thr_full) u.thre_interrupt = true;
      }
      break;
    case uart_iir_fcr:
      write_fcr(u, value);
      break;
    case uart_lcr:
      u.lcr = value;
      break;
    case uart_mcr:
      write_mcr(u, value);
      break;
    case uart_scratch:
      if (u.chip != UartChip::i8250) u.scratch = value;
      break;
    default:  // LSR and MSR: the chip's factory test registers
      break;
  }
  update_requests_of(u);
}

void uart_yield() {
  for (int n = 1; n <= host_line_count; ++n) {
    UartModel& u = uarts[n];
    if (u.port_number == 0) continue;
    line_pump(n);
    move_held_byte(u);
    refresh_modem_status(u);
  }
  update_requests();
  if (interrupts_enabled()) deliver_interrupts();
}

void uart_reset_all() {
  for (UartModel& u : uarts) u = UartModel{};
  find_attached();
  update_requests();
}

void uart_set_chip(int port_number, UartChip chip) {
  UartModel* u = uart_of_port(port_number);
  if (!u) return;
  u->chip = chip;
  if (chip != UartChip::ns16550a) {
    u->fifo_on = false;
    u->rx_trigger = 1;
  }
  update_requests();
}

void uart_inject_line_error(int port_number, std::uint8_t lsr_bits) {
  UartModel* u = uart_of_port(port_number);
  if (!u) return;
  u->line_errors = static_cast<std::uint8_t>(u->line_errors | (lsr_bits & 0x1E));
  update_requests();
}
