#include "serial/com_port.h"

#include "foundation/text_helpers.h"
#include "platform/host_line.h"
#include "platform/pc_hardware.h"
#include "platform/uart_model.h"
#include "serial/bios_driver.h"
#include "serial/interrupt_driver.h"

ComPort com;

const std::uint16_t com_base_table[9] = {0, 1016, 760, 1000, 744, 0, 0, 744, 1000};
const std::uint16_t com_irq_table[9] = {0, 4, 3, 4, 3, 0, 0, 5, 5};

namespace {

OutputCancelHook output_cancel_hook = nullptr;

constexpr std::size_t max_send = 255;
constexpr std::uint8_t mcr_dtr = 0x01;
constexpr std::uint8_t mcr_dtr_rts = 0x03;

bool port_ready() { return com.port != 0 && com.base_address != com_not_set_up; }

std::uint16_t mcr_port() { return static_cast<std::uint16_t>(com.base_address + uart_mcr); }

// Only the first interrupt controller's lines 1..7 exist for the driver, and
// the tables know ports 1..8; anything else is no port at all, which the
// carrier check then ends as for a port without settings.
void set_port_up() {
  com.xoff_paused = false;
  int port = com.port;
  if (port >= 1 && port <= 8) {
    com.base_address = word_of_text(env_value("COMBASE"));
    if (com.base_address == 0) com.base_address = com_base_table[port];
    com.irq = word_of_text(env_value("COMIRQ"));
    if (com.irq == 0) com.irq = com_irq_table[port];
    if (com.base_address == 0 || com.irq == 0 || com.irq > 7) {
      com.port = 0;
    } else {
      com.vector = static_cast<std::uint16_t>(8 + com.irq);
      com.pic_mask = static_cast<std::uint16_t>(1u << com.irq);
    }
  } else {
    com.port = 0;
  }
  com_clear_queues();
  if (com.port != 0) {
    line_attach(com.port, com.base_address, static_cast<std::uint8_t>(com.irq));
    port_out(mcr_port(), port_in(mcr_port()) | mcr_dtr_rts);
  }
}

}  // namespace

void com_open() {
  if (com.local) com.port = 0;
  // Opened a second time: the first installation goes back before the
  // second saves the UART, or the saved state would be the driver's own.
  if (com.saved_vector != nullptr) restore_port();
  set_port_up();
  if (!com.via_bios && com.port != 0) install_interrupt_driver();
}

void com_close() {
  if (!com.via_bios) restore_port();
  com.via_bios = true;
  if (com.port != 0) line_flush(com.port);
}

void send_to_caller(std::string_view text) {
  com.xoff_char = xoff_while_sending;
  if (com.port == 0) return;
  // The usual text is one part: it goes to the driver without the loop.
  if (!text.empty() && text.size() <= max_send) {
    if (com.via_bios) {
      bios_send(text);
    } else {
      interrupt_send(text);
    }
    return;
  }
  // The queue thresholds allow for at most 255 bytes a call; a longer text goes
  // as several.
  while (!text.empty()) {
    std::string_view part = text.substr(0, max_send);
    text.remove_prefix(part.size());
    if (com.via_bios) {
      bios_send(part);
    } else {
      interrupt_send(part);
    }
  }
}

bool com_key_ready() {
  if (com.port == 0) return false;
  return com.via_bios ? bios_key_ready() : interrupt_key_ready();
}

std::uint8_t com_read_key() {
  if (com.port == 0) return lost_key;
  return com.via_bios ? bios_read_key() : interrupt_read_key();
}

bool com_carrier() {
  if (com.port == 0) return false;
  return com.via_bios ? bios_carrier() : interrupt_carrier();
}

bool com_has_modem() { return com.port != 0 && line_has_modem(com.port); }

void com_drain() {
  if (!com.via_bios && com.port != 0) interrupt_drain();
  // What the UART handed over leaves the host now, not at the next wait.
  if (com.port != 0) line_flush(com.port);
}

void com_lower_dtr() {
  if (!port_ready()) return;
  port_out(mcr_port(), port_in(mcr_port()) & ~mcr_dtr);
}

void com_raise_dtr() {
  if (!port_ready()) return;
  port_out(mcr_port(), port_in(mcr_port()) | mcr_dtr_rts);
}

void cancel_output() {
  bool enabled = interrupts_enabled();
  disable_interrupts();
  queue_clear(com.receive);
  queue_clear(com.transmit);
  if (output_cancel_hook) output_cancel_hook();
  if (enabled) enable_interrupts();
}

void com_clear_queues() {
  bool enabled = interrupts_enabled();
  disable_interrupts();
  queue_clear(com.receive);
  queue_clear(com.transmit);
  if (enabled) enable_interrupts();
}

void com_wait_transmit(std::uint16_t at_most) {
  if (!com.via_bios && com.port != 0) interrupt_wait_transmit(at_most);
}

void set_output_cancel_hook(OutputCancelHook hook) { output_cancel_hook = hook; }

void com_reset() { com = ComPort{}; }

void serial_reset() {
  com_reset();
  uart_rest_withheld = false;
  rest_checked_at_every_text = false;
}
