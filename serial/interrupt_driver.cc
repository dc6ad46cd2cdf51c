#include "serial/interrupt_driver.h"

#include "foundation/multitasker.h"
#include "foundation/text_helpers.h"
#include "platform/host_wait.h"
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
constexpr std::uint8_t ier_transmit_empty = 0x02;
constexpr std::uint8_t fcr_fifo_trigger_14 = 0xC1;

std::uint16_t reg(std::uint16_t offset) { return static_cast<std::uint16_t>(com.base_address + offset); }

// The UART that answers at the port's address, found again only when a model
// moves or the port does: the handler and the service passes read its status
// registers straight from the model, as the bus would deliver them. nullptr:
// no single model answers there, and the bus is asked. Asking the bus at
// every register read costs BM_DisplayFile_1MiB/0 (bench/display_file_perftest.cc)
// a fifth more instructions; a table test of com_port_test.cc holds the
// model found here to the bus's answer as models and the port move.
UartModel* port_uart = nullptr;
std::uint32_t port_uart_layout = 0;
std::uint16_t port_uart_base = com_not_set_up;

[[gnu::noinline]] UartModel* find_port_uart() {
  port_uart_layout = uart_layout_version;
  port_uart_base = com.base_address;
  port_uart = uart_at(com.base_address);
  for (std::uint16_t offset = 0; port_uart && offset < 8; ++offset)
    if (uart_at(reg(offset)) != port_uart) port_uart = nullptr;
  return port_uart;
}

[[gnu::always_inline]] inline UartModel* uart() {
  if (port_uart_layout == uart_layout_version && port_uart_base == com.base_address) return port_uart;
  return find_port_uart();
}

// What the bus does after any access: a request it caused is served at once
// while interrupts are enabled.
[[gnu::always_inline]] inline std::uint8_t accessed(std::uint8_t value) {
  if (interrupts_enabled()) deliver_interrupts();
  return value;
}

[[gnu::always_inline]] inline std::uint8_t read_iir() {
  UartModel* u = uart();
  return u ? accessed(uart_read_iir(*u)) : port_in(reg(uart_iir_fcr));
}

[[gnu::always_inline]] inline std::uint8_t read_lsr() {
  UartModel* u = uart();
  return u ? accessed(uart_read_lsr(*u)) : port_in(reg(uart_lsr));
}

[[gnu::always_inline]] inline std::uint8_t read_msr() {
  UartModel* u = uart();
  return u ? accessed(uart_read_msr(*u)) : port_in(reg(uart_msr));
}

// The string write to THR: as many bytes as the transmitter takes at once.
std::size_t write_thr_block(const std::uint8_t* bytes, std::size_t n) {
  UartModel* u = uart();
  if (!u) return port_out_block(reg(uart_data), bytes, n);
  std::size_t taken = uart_transmit_block(*u, bytes, n);
  accessed(0);
  return taken;
}

bool carrier_present();

// Waits, serving the port, while more than at_most bytes are queued. An XOFF
// from a caller who has since gone can never be answered, so without carrier
// output runs again rather than holding the door for ever.
[[gnu::noinline]] void wait_for_transmit_slowly(std::uint16_t at_most) {
  while (com.transmit.count > at_most) {
    service_pass();
    // Output held by the caller's XOFF waits for his next byte or his
    // hang-up, which the line's descriptor tells at once (a device's carrier
    // within the second): a caller who paused the screen and went away costs
    // one wake-up a second, not a hundred.
    if (com.xoff_paused) host_wait_until_next_second();
    give_up_time_slice();
    if (com.xoff_paused && !carrier_present()) resume_output();
  }
}

// new_line asks at every line, and the ring is nearly always below the level.
[[gnu::always_inline]] inline void wait_for_transmit(std::uint16_t at_most) {
  if (com.transmit.count > at_most) wait_for_transmit_slowly(at_most);
}

// The text joins the ring in one update, and the service pass starts the
// transmitter. Out of line: the usual text is sent at rest and needs none of
// this.
[[gnu::noinline]] void queue_text(const std::uint8_t* bytes, std::size_t n) {
  disable_interrupts();
  queue_put_block(com.transmit, bytes, n);
  enable_interrupts();
  service_pass();
}

// The port's model when the transmitter, the model and the controller are at
// rest for a text, else nullptr. The conditions are read in this order
// (uart_at_rest brings MSR up to date, a change of state). What it found is
// kept with the hardware version it read it at.
[[gnu::noinline]] UartModel* found_at_rest() {
  UartModel* u = uart();
  if (!u || !(u->ier & ier_transmit_empty) || !(u->mcr & mcr_out2) ||
      !interrupts_serve_at_once(u->irq, com_interrupt_handler) || !uart_at_rest(*u))
    return nullptr;
  if (!com.ignore_cts && !(u->msr_lines & msr_cts)) return nullptr;
  com.rest_seen = RestSeen{u, com.base_address, com.ignore_cts, hardware_version};
  return u;
}

// Nothing that found_at_rest read has changed since it found the port at
// rest: the model, the line's levels and the controller are at the version
// it saw (every change of them moves it on), and so are the settings it
// read; interrupts are enabled, the test seams are off and no hang-up signal
// waits to be noted. A text sent through the line's shortcut changes none of
// them, so the texts of a display after the first need no more than this.
// Checking afresh at every text costs BM_DisplayFile_1MiB/0
// (bench/display_file_perftest.cc) a sixth more instructions; a random
// differential test of com_port_test.cc holds the two to the same path
// (rest_checked_at_every_text).
[[gnu::always_inline]] inline UartModel* still_at_rest() {
  const RestSeen& seen = com.rest_seen;
  if (seen.uart == nullptr || !uart_unchanged_since(seen.hardware_version) || seen.base_address != com.base_address ||
      seen.ignore_cts != com.ignore_cts || !interrupts_enabled() || rest_checked_at_every_text)
    return nullptr;
  return seen.uart;
}

// Still at rest as the last text found it, MSR reads as its lines, with no
// change to note or clear and no request to serve: new_line asks at every line.
bool carrier_present() {
  if (const UartModel* u = still_at_rest()) return u->msr_lines & msr_dcd;
  return read_msr() & msr_dcd;
}

// The usual text, sent while the port is at rest: the ring empty, the
// transmitter idle and free to send, and the handler ready to run the moment
// the transmitter is empty. Queued, the text would go to the UART in one write
// from the service pass, and the handler would find nothing more to send; this
// makes that write alone and leaves the ring, the UART and the controller as
// that would. What the host cannot take yet waits in THR and the ring.
// Without it BM_DisplayFile_1MiB/0 (bench/display_file_perftest.cc) takes 45 %
// more instructions; a random differential test of com_port_test.cc holds it
// to the ring's path (uart_rest_withheld).
bool send_at_rest(const std::uint8_t* bytes, std::size_t n) {
  if (com.transmit.count != 0 || com.transmit_busy || com.xoff_paused) return false;
  UartModel* u = still_at_rest();
  if (!u) u = found_at_rest();
  if (!u) return false;
  const std::size_t taken = uart_transmit_block_served(*u, bytes, n);
  queue_pass(com.transmit, taken);
  if (taken < n) queue_text(bytes + taken, n - taken);
  return true;
}

}  // namespace

bool rest_checked_at_every_text = false;

UartModel* interrupt_port_uart() { return uart(); }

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
    std::uint8_t iir = read_iir();
    if (iir & 0x01) break;
    switch (iir & 0x06) {
      case 0x04:  // received data, or the FIFO's character time-out
        receive_routine();
        break;
      case 0x02: transmit_routine(); break;
      case 0x00: read_msr(); break;
      default:  // line status, never enabled; reading LSR ends it
        read_lsr();
        break;
    }
  }
  pic_port_out(pic_command_port, pic_end_of_interrupt);
  accessed(0);
}

void receive_routine() {
  std::uint8_t lsr = read_lsr();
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

// The transmitter takes the queued bytes that lie one after another in the
// ring in one string write, as many as it can send without waiting; the
// transmitter-empty interrupt brings the rest. While a received byte waits,
// only one goes: the handler serves the receiver first, so an XOFF or a ^K
// behind that byte stops the output just where it would stop a byte at a time.
void transmit_routine() {
  if (com.transmit_busy) return;
  com.transmit_busy = true;
  std::uint8_t lsr = read_lsr();
  if (!(lsr & lsr_thr_empty)) {
    com.transmit_busy = false;
    return;
  }
  bool may_send = com.transmit.count > 0 && !com.xoff_paused && (com.ignore_cts || (read_msr() & msr_cts));
  if (may_send) {
    const std::uint8_t* run = nullptr;
    std::size_t n = queue_run(com.transmit, run);
    if (lsr & lsr_data_ready) n = 1;
    queue_skip(com.transmit, write_thr_block(run, n));
  }
  com.transmit_busy = false;
}

// The transmitter-empty interrupt follows only a byte written, so an idle
// transmitter is started from here; the waits repeat it, which also restarts
// output that CTS or an XOFF held. Inside the handler interrupts stay off.
void service_pass() {
  if (com.transmit.count == 0 || com.port == 0) return;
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

namespace {

// The whole text joins the queue in one update: the handler never sees part
// of it, and at most 255 bytes above 2,700 always fit.
[[gnu::noinline]] void send_at_rest_or_queued(const std::uint8_t* bytes, std::size_t n) {
  if (send_at_rest(bytes, n)) return;
  if (com.transmit.count > transmit_block_level) wait_for_transmit(transmit_wait_level);
  queue_text(bytes, n);
}

}  // namespace

// The usual text of a display: the port still at rest as the last text found
// it, and the line taking the text whole. That is send_at_rest's path, its
// ring moved on first, so that nothing but the copy into the line is left to
// do after it.
void interrupt_send(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  if ((com.transmit.count | com.transmit_busy | com.xoff_paused) == 0) {
    UartModel* u = still_at_rest();
    if (u && uart_takes_whole_at_rest(*u, n)) {
      queue_pass(com.transmit, n);
      uart_transmit_whole_at_rest(*u, bytes, n);
      return;
    }
  }
  send_at_rest_or_queued(bytes, n);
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
      if (com.seven_bit) c &= 0x7F;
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
