#include "platform/bios_serial.h"

#include <chrono>

#include "platform/host_clock.h"
#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/interrupts.h"
#include "platform/uart_model.h"

int bios_serial_timeout_ms = 1000;

namespace {

constexpr std::uint8_t time_out = 0x80;

std::uint16_t ax(std::uint8_t ah, std::uint8_t al) { return static_cast<std::uint16_t>(ah << 8 | al); }

// Waits, yielding, until the line status shows one of the bits; false when the
// BIOS's time-out came first. Leaves the last status read in lsr.
// What it waits for comes through the line's descriptor (a byte, room for
// output, a hang-up), so each wait is told the time-out and sleeps until one
// of them or that.
[[gnu::noinline]] bool wait_for_status_slowly(UartModel& u, std::uint8_t bits, std::uint8_t& lsr) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bios_serial_timeout_ms);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    host_wait_until(host_monotonic_ms() + rest);
    host_yield(10);
    lsr = uart_read_lsr(u);
    if (lsr & bits) return true;
  }
}

// The clock is read only once the status has made the BIOS wait.
inline bool wait_for_status(UartModel& u, std::uint8_t bits, std::uint8_t& lsr) {
  lsr = uart_read_lsr(u);
  return (lsr & bits) || wait_for_status_slowly(u, bits, lsr);
}

}  // namespace

std::uint16_t bios_serial(std::uint8_t service, std::uint8_t al, std::uint16_t dx) {
  UartModel* u = uart_of_port(dx + 1);
  if (!u) return 0;
  std::uint16_t result = ax(service, al);
  std::uint8_t lsr = 0;
  switch (service) {
    case bios_serial_init:
    case bios_serial_status:
      lsr = uart_read_lsr(*u);
      result = ax(lsr, uart_read_msr(*u));
      break;
    case bios_serial_send:
      if (wait_for_status(*u, 0x20, lsr)) {
        uart_port_out(*u, uart_data, al);
        result = ax(static_cast<std::uint8_t>(lsr & 0x7F), al);
      } else {
        result = ax(static_cast<std::uint8_t>(lsr | time_out), al);
      }
      break;
    case bios_serial_receive:
      if (wait_for_status(*u, 0x01, lsr)) {
        result = ax(static_cast<std::uint8_t>(lsr & 0x1E), uart_port_in(*u, uart_data));
      } else {
        result = ax(static_cast<std::uint8_t>((lsr & 0x1E) | time_out), 0);
      }
      break;
    default: break;
  }
  if (interrupts_enabled()) deliver_interrupts();
  return result;
}

std::size_t bios_serial_send_block(std::uint16_t dx, const std::uint8_t* bytes, std::size_t count) {
  UartModel* u = uart_of_port(dx + 1);
  if (!u) return 0;
  std::size_t sent = 0;
  std::size_t at = 0;
  std::uint8_t lsr = 0;
  while (at < count) {
    if (!wait_for_status(*u, 0x20, lsr)) {
      ++at;  // timed out: this character is not sent, the next one is tried
      continue;
    }
    std::size_t taken = uart_transmit_block(*u, bytes + at, count - at);
    at += taken;
    sent += taken;
  }
  if (interrupts_enabled()) deliver_interrupts();
  return sent;
}
