#include "serial/interrupt_driver.h"

#include "caller_io/output_state.h"
#include "door/session_state.h"
#include "foundation/multitasker.h"
#include "foundation/text_helpers.h"
#include "platform/interrupts.h"
#include "platform/pc_hardware.h"
#include "platform/uart_model.h"
#include "serial/com_port.h"

namespace {

constexpr std::uint8_t lsr_data_ready = 0x01;
constexpr std::uint8_t lsr_line_errors = 0x1E;  // overrun, parity, framing, break
constexpr std::uint8_t lsr_thr_empty = 0x20;
constexpr std::uint8_t msr_cts = 0x10;
constexpr std::uint8_t msr_dcd = 0x80;
constexpr std::uint8_t lcr_dlab = 0x80;
constexpr std::uint8_t mcr_out2 = 0x08;
constexpr std::uint8_t ier_receive_and_transmit = 0x03;
constexpr std::uint8_t fcr_fifo_trigger_14 = 0xC1;

std::uint16_t reg(std::uint16_t offset) { return static_cast<std::uint16_t>(com.base_address + offset); }

bool carrier_present() { return port_in(reg(uart_msr)) & msr_dcd; }

// Waits, serving the port, while more than at_most bytes are queued. An XOFF
// from a caller who has since gone can never be answered, so without carrier
// output runs again rather than holding the door for ever.
void wait_for_transmit(std::uint16_t at_most) {
  while (com.transmit.count > at_most) {
    service_pass();
    give_up_time_slice();
    if (com.xoff_paused && !carrier_present()) resume_output();
  }
}

}  // namespace

void install_interrupt_driver() {
  com.saved_vector = get_interrupt_vector(static_cast<std::uint8_t>(com.vector));
  set_interrupt_vector(static_cast<std::uint8_t>(com.vector), com_interrupt_handler);
  disable_interrupts();
  com.saved_lcr = port_in(reg(uart_lcr));
  com.saved_mcr = port_in(reg(uart_mcr));
  // DLAB is cleared before IER is read: while it is set, that address is the
  // divisor latch.
  port_out(reg(uart_lcr), com.saved_lcr & ~lcr_dlab);
  com.saved_ier = port_in(reg(uart_ier));
  com.saved_pic = port_in(pic_mask_port);
  if (!env_flag("NO16550")) port_out(reg(uart_iir_fcr), fcr_fifo_trigger_14);
  port_out(reg(uart_mcr), port_in(reg(uart_mcr)) | mcr_out2);
  port_out(reg(uart_ier), ier_receive_and_transmit);
  port_out(pic_mask_port, static_cast<std::uint8_t>(port_in(pic_mask_port) & ~com.pic_mask));
  enable_interrupts();
  disable_interrupts();
  queue_clear(com.receive);
  enable_interrupts();
}

void restore_port() {
  if (com.base_address == com_not_set_up || com.saved_vector == nullptr) return;
  interrupt_drain();
  disable_interrupts();
  set_interrupt_vector(static_cast<std::uint8_t>(com.vector), com.saved_vector);
  // IER before LCR: a saved LCR with DLAB set would turn IER's address into
  // the divisor latch.
  port_out(reg(uart_ier), com.saved_ier);
  port_out(reg(uart_lcr), com.saved_lcr);
  port_out(reg(uart_mcr), com.saved_mcr);
  std::uint8_t mask = port_in(pic_mask_port);
  port_out(pic_mask_port, static_cast<std::uint8_t>((mask & ~com.pic_mask) | (com.saved_pic & com.pic_mask)));
  if (!env_flag("NO16550")) port_out(reg(uart_iir_fcr), 0);
  enable_interrupts();
  com.saved_vector = nullptr;
}

void com_interrupt_handler() {
  for (;;) {
    std::uint8_t iir = port_in(reg(uart_iir_fcr));
    if (iir & 0x01) break;
    switch (iir & 0x06) {
      case 0x04:  // received data, or the FIFO's character time-out
        receive_routine();
        break;
      case 0x02:
        transmit_routine();
        break;
      case 0x00:
        port_in(reg(uart_msr));
        break;
      default:    // line status, never enabled; reading LSR ends it
        port_in(reg(uart_lsr));
        break;
    }
  }
  port_out(pic_command_port, pic_end_of_interrupt);
}

void receive_routine() {
  std::uint8_t lsr = port_in(reg(uart_lsr));
  if (lsr & lsr_line_errors) {
    port_in(reg(uart_data));
    return;
  }
  if (!(lsr & lsr_data_ready)) return;
  std::uint8_t c = port_in(reg(uart_data));
  if (com.xoff_paused) {
    // Any byte resumes, not only ^Q, and is not a key.
    resume_output();
    return;
  }
  if (c == com.xoff_char) {
    com.xoff_paused = true;
    return;
  }
  if (c == cancel_key) {
    cancel_output();
    return;
  }
  // 227 in the key stream means carrier lost; the caller cannot send it.
  if (c == lost_key) return;
  queue_put(com.receive, c);
}

void transmit_routine() {
  if (com.transmit_busy) return;
  com.transmit_busy = true;
  if (!(port_in(reg(uart_lsr)) & lsr_thr_empty)) {
    com.transmit_busy = false;
    return;
  }
  bool may_send = com.transmit.count > 0 && !com.xoff_paused &&
                  (session.pcb_dat.ignore_cts || (port_in(reg(uart_msr)) & msr_cts));
  if (may_send) port_out(reg(uart_data), queue_take(com.transmit));
  com.transmit_busy = false;
}

// The transmitter-empty interrupt follows only a byte written, so an idle
// transmitter is started from here; the waits repeat it, which also restarts
// output that CTS or an XOFF held. Inside the handler interrupts stay off.
void service_pass() {
  if (com.transmit.count == 0 || session.com_port == 0) return;
  bool enabled = interrupts_enabled();
  disable_interrupts();
  receive_routine();
  transmit_routine();
  if (enabled) enable_interrupts();
}

void resume_output() {
  com.xoff_paused = false;
  service_pass();
}

void interrupt_send(std::string_view text) {
  if (com.transmit.count > transmit_block_level) wait_for_transmit(transmit_wait_level);
  for (char c : text) {
    disable_interrupts();
    queue_put(com.transmit, static_cast<std::uint8_t>(c));
    enable_interrupts();
  }
  service_pass();
}

bool interrupt_key_ready() {
  service_pass();
  return com.receive.count > 0;
}

std::uint8_t interrupt_read_key() {
  for (;;) {
    if (interrupt_key_ready()) {
      disable_interrupts();
      std::uint8_t c = queue_take(com.receive);
      enable_interrupts();
      if (session.seven_bit) c &= 0x7F;
      return c;
    }
    give_up_time_slice();
    if (!carrier_present()) {
      resume_output();
      return lost_key;
    }
  }
}

bool interrupt_carrier() { return carrier_present(); }

void interrupt_drain() {
  enable_interrupts();
  wait_for_transmit(0);
}

void interrupt_wait_transmit(std::uint16_t at_most) { wait_for_transmit(at_most); }
