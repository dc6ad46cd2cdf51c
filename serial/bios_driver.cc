/*
 * Input moves by polling alone: the readiness, carrier and key calls each take at most one byte
 * into com.receive per poll.
 */
#include "serial/bios_driver.h"

#include "foundation/multitasker.h"
#include "platform/bios_serial.h"
#include "serial/com_port.h"

namespace {

// The BIOS numbers ports from 0, so COM1 is 0; com.port 0 would wrap to 65535 and must be ruled
// out first.
std::uint16_t bios_port() { return static_cast<std::uint16_t>(com.port - 1); }

std::uint16_t status() { return bios_serial(bios_serial_status, 0, bios_port()); }

}  // namespace

// With the queue full, the byte is still taken from the BIOS and dropped.
void bios_poll() {
  if (com.port == 0) return;
  if (!((status() >> 8) & 0x01)) return;
  std::uint8_t c = static_cast<std::uint8_t>(bios_serial(bios_serial_receive, 0, bios_port()));
  if (com.receive.count < com_queue_size) queue_put(com.receive, c);
}

bool bios_carrier() {
  if (com.port == 0) return false;
  bios_poll();
  return status() & 0x80;
}

bool bios_key_ready() {
  if (com.port == 0) return false;
  bios_poll();
  return com.receive.count > 0;
}

std::uint8_t bios_read_key() {
  while (!bios_key_ready()) {
    if (!bios_carrier()) break;
    give_up_time_slice();
  }
  // bios_carrier polls too, so a byte may have been queued just before the loop broke; it goes out
  // ahead of lost_key.
  if (com.receive.count > 0) return queue_take(com.receive);
  return lost_key;
}

void bios_send(std::string_view text) {
  bios_serial_send_block(bios_port(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
