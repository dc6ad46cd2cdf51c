#include "platform/uart_model.h"

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/interrupts.h"

namespace {

constexpr std::uint8_t trigger_levels[4] = {1, 4, 8, 14};

bool hook_added = false;
// The models at an I/O address, in port order. Every register access
// re-reads only its own model's request: the others change only at a yield or
// an attach, which read them all.
int attached[host_line_count];
int attached_count = 0;
// OUT2 connects the UART's interrupt output to the controller, as on the PC.
bool requesting(const UartModel& u) { return u.base != 0 && u.irq < 8 && (u.mcr & 0x08) && !(uart_identify(u) & 0x01); }

// Only models at an I/O address can raise a line.
void raise_requests() {
  std::uint8_t lines = 0;
  for (int i = 0; i < attached_count; ++i) lines = static_cast<std::uint8_t>(lines | uart_models[attached[i]].request);
  pic_set_requests(lines);
}

std::uint8_t request_line(const UartModel& u) { return requesting(u) ? static_cast<std::uint8_t>(1u << u.irq) : 0; }

void update_requests() {
  for (int n = 1; n <= host_line_count; ++n) uart_models[n].request = request_line(uart_models[n]);
  raise_requests();
}

// After an access to one model's registers.
void update_requests_of(UartModel& u) {
  std::uint8_t now = request_line(u);
  if (now == u.request) return;
  u.request = now;
  raise_requests();
}

void find_attached() {
  ++uart_layout_version;
  attached_count = 0;
  for (int n = 1; n <= host_line_count; ++n)
    if (uart_models[n].base != 0) attached[attached_count++] = n;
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
  if (value & 0x02) line_input_drop(u.port_number, uart_fifo_depth);
  u.rx_trigger = trigger_levels[value >> 6];
}

void write_mcr(UartModel& u, std::uint8_t value) {
  std::uint8_t old = u.mcr;
  u.mcr = value & 0x1F;
  if ((old ^ u.mcr) & 0x01) line_set_dtr(u.port_number, u.mcr & 0x01);
  if ((old ^ u.mcr) & 0x02) line_set_rts(u.port_number, u.mcr & 0x02);
}

void prepare(UartModel& u, int port_number) {
  ++hardware_version;
  u = UartModel{};
  u.port_number = port_number;
  line_open(port_number);
  u.msr_lines = uart_modem_lines_now(port_number);
  if (!hook_added) {
    host_add_yield_hook(uart_yield);
    hook_added = true;
  }
}

}  // namespace

std::uint32_t uart_layout_version = 0;
bool uart_rest_withheld = false;

void uart_update_request(UartModel& u) {
  ++hardware_version;
  update_requests_of(u);
}

void uart_note_modem_lines(UartModel& u, std::uint8_t now) {
  ++hardware_version;
  std::uint8_t changed = static_cast<std::uint8_t>(now ^ u.msr_lines);
  std::uint8_t d = u.msr_deltas;
  if (changed & 0x10) d |= 0x01;
  if (changed & 0x20) d |= 0x02;
  if ((u.msr_lines & 0x40) && !(now & 0x40)) d |= 0x04;  // ring's trailing edge
  if (changed & 0x80) d |= 0x08;
  u.msr_deltas = d;
  u.msr_lines = now;
}

UartModel uart_models[host_line_count + 1];

UartModel* uart_of_port_first(int port_number) {
  if (port_number < 1 || port_number > host_line_count) return nullptr;
  UartModel& u = uart_models[port_number];
  if (u.port_number == 0) prepare(u, port_number);
  return &u;
}

UartModel* uart_at(std::uint16_t port) {
  for (int i = 0; i < attached_count; ++i) {
    UartModel& u = uart_models[attached[i]];
    if (static_cast<std::uint16_t>(port - u.base) < 8) return &u;
  }
  return nullptr;
}

void line_attach(int port_number, std::uint16_t base_address, std::uint8_t irq) {
  UartModel* u = uart_of_port(port_number);
  if (!u) return;
  ++hardware_version;
  for (int n = 1; n <= host_line_count; ++n) {
    if (n != port_number && uart_models[n].base == base_address) uart_models[n].base = 0;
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
  switch (offset & 7) {
    case uart_data:
      if (dlab) return u.divisor_low;
      if (line_levels[u.port_number].received > 0) {
        ++hardware_version;
        u.rbr = line_input_take(u.port_number);
        update_requests_of(u);
      }
      return u.rbr;
    case uart_ier: return dlab ? u.divisor_high : u.ier;
    case uart_iir_fcr: return uart_read_iir(u);
    case uart_lcr: return u.lcr;
    case uart_mcr: return u.mcr;
    case uart_lsr: return uart_read_lsr(u);
    case uart_msr: return uart_read_msr(u);
    default: return u.chip == UartChip::i8250 ? 0xFF : u.scratch;
  }
}

void uart_port_out(UartModel& u, std::uint16_t offset, std::uint8_t value) {
  ++hardware_version;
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
    case uart_iir_fcr: write_fcr(u, value); break;
    case uart_lcr: u.lcr = value; break;
    case uart_mcr: write_mcr(u, value); break;
    case uart_scratch:
      if (u.chip != UartChip::i8250) u.scratch = value;
      break;
    default:  // LSR and MSR: the chip's factory test registers
      break;
  }
  update_requests_of(u);
}

std::size_t uart_transmit_block(UartModel& u, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return 0;
  ++hardware_version;
  if ((u.lcr & 0x80) || u.thr_full) {
    // The divisor latch, or a transmitter still busy: one register write.
    uart_port_out(u, uart_data, bytes[0]);
    return 1;
  }
  std::size_t taken = line_output_write(u.port_number, bytes, count);
  if (taken < count) {
    u.thr = bytes[taken++];
    u.thr_full = true;
    u.thre_interrupt = false;
    update_requests_of(u);
  } else if (!u.thre_interrupt) {
    // A condition that comes can only raise the request, never end it.
    u.thre_interrupt = true;
    if (!u.request) update_requests_of(u);
  }
  return taken;
}

void uart_yield() {
  ++hardware_version;
  for (int n = 1; n <= host_line_count; ++n) {
    UartModel& u = uart_models[n];
    if (u.port_number == 0) continue;
    line_pump(n);
    move_held_byte(u);
    uart_refresh_modem_status(u);
  }
  update_requests();
  if (interrupts_enabled()) deliver_interrupts();
}

void uart_reset_all() {
  ++hardware_version;
  for (UartModel& u : uart_models) u = UartModel{};
  find_attached();
  update_requests();
}

void uart_set_chip(int port_number, UartChip chip) {
  UartModel* u = uart_of_port(port_number);
  if (!u) return;
  ++hardware_version;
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
  ++hardware_version;
  u->line_errors = static_cast<std::uint8_t>(u->line_errors | (lsr_bits & 0x1E));
  update_requests();
}
