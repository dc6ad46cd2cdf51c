#include "platform/interrupts.h"

#include <bit>

namespace {

constexpr std::uint8_t power_on_mask = 0xB8;  // lines 3, 4, 5 and 7 masked
// A handler that never ends its interrupt, or a device that holds its line
// whatever the handler does, must not hold the main line here for ever.
constexpr int max_deliveries_per_call = 16;

struct Controller {
  std::uint8_t mask = power_on_mask;
  std::uint8_t in_service = 0;
  std::uint8_t requests = 0;
  bool read_in_service = false;  // OCW3: port 20h reads ISR, else IRR
};

Controller pic;
bool vectors_ready = false;
InterruptHandler vectors[256];

void unexpected_interrupt();

// After every change of the mask, the requests or the lines in service.
void settle() {
  ++hardware_version;
  interrupt_waiting = (pic.requests & ~pic.mask) != 0;
}

void prepare_vectors() {
  if (vectors_ready) return;
  ++hardware_version;
  vectors_ready = true;
  for (InterruptHandler& v : vectors) v = nullptr;
  for (int n = 0; n < 8; ++n) vectors[pic_first_vector + n] = unexpected_interrupt;
}

// The line to serve next: the highest-priority (lowest-numbered) requested,
// unmasked line above every line in service. -1: none.
int next_line() {
  unsigned pending = pic.requests & ~pic.mask & 0xFFu;
  unsigned either = pending | pic.in_service;
  if (either == 0) return -1;
  int n = std::countr_zero(either);
  return (pic.in_service >> n) & 1u ? -1 : n;
}

void end_highest_in_service() {
  for (int n = 0; n < 8; ++n) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << n);
    if (pic.in_service & bit) {
      pic.in_service = static_cast<std::uint8_t>(pic.in_service & ~bit);
      settle();
      return;
    }
  }
}

// What an AT BIOS does with an interrupt nobody asked for: mask the line that
// raised it, so it cannot come again, and end it.
void unexpected_interrupt() {
  for (int n = 0; n < 8; ++n) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << n);
    if (pic.in_service & bit) {
      pic.mask = static_cast<std::uint8_t>(pic.mask | bit);
      settle();
      break;
    }
  }
  end_highest_in_service();
}

}  // namespace

bool processor_interrupt_flag = true;
bool interrupt_waiting = false;

void disable_interrupts() { processor_interrupt_flag = false; }

void enable_interrupts() {
  processor_interrupt_flag = true;
  deliver_interrupts();
}

InterruptHandler get_interrupt_vector(std::uint8_t number) {
  prepare_vectors();
  return vectors[number];
}

void set_interrupt_vector(std::uint8_t number, InterruptHandler handler) {
  prepare_vectors();
  ++hardware_version;
  vectors[number] = handler;
}

std::uint8_t pic_port_in(std::uint16_t port) {
  if (port == pic_mask_port) return pic.mask;
  return pic.read_in_service ? pic.in_service : pic.requests;
}

void pic_port_out(std::uint16_t port, std::uint8_t value) {
  if (port == pic_mask_port) {
    pic.mask = value;
    settle();
    return;
  }
  if (value & 0x10) return;  // ICW1: the BIOS set the controller up long ago
  if (value & 0x08) {        // OCW3
    if (value & 0x02) pic.read_in_service = value & 0x01;
    return;
  }
  switch (value >> 5) {  // OCW2
    case 1:              // non-specific end of interrupt
    case 5:              // the same, rotating
      end_highest_in_service();
      break;
    case 3:  // specific end of interrupt
    case 7:
      pic.in_service = static_cast<std::uint8_t>(pic.in_service & ~(1u << (value & 7)));
      settle();
      break;
    default: break;
  }
}

void pic_set_requests(std::uint8_t lines) {
  pic.requests = lines;
  settle();
}

std::uint8_t pic_requests() { return pic.requests; }

void deliver_pending_interrupts() {
  if (!processor_interrupt_flag || !(pic.requests & ~pic.mask)) return;
  prepare_vectors();
  for (int i = 0; i < max_deliveries_per_call && processor_interrupt_flag; ++i) {
    int line = next_line();
    if (line < 0) return;
    InterruptHandler handler = vectors[pic_first_vector + line];
    if (!handler) return;
    pic.in_service = static_cast<std::uint8_t>(pic.in_service | (1u << line));
    settle();
    processor_interrupt_flag = false;
    handler();
    // IRET puts back the flags of the interrupted code, which had them enabled.
    processor_interrupt_flag = true;
  }
}

bool interrupts_serve_at_once(std::uint8_t line, InterruptHandler handler) {
  return processor_interrupt_flag && line < 8 && !(pic.requests & ~pic.mask) && pic.in_service == 0 &&
         !(pic.mask & (1u << line)) && vectors_ready && vectors[pic_first_vector + line] == handler;
}

void interrupts_reset() {
  ++hardware_version;
  pic = Controller{};
  settle();
  processor_interrupt_flag = true;
  vectors_ready = false;
  prepare_vectors();
}
