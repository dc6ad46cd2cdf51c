// The caller's line on its way in: bytes from a caller at the far end of a
// socket pair (raw, telnet, UTF-8, or both), through the UART and the 8259
// models, read with com_key_ready and com_read_key under the interrupt driver
// and the BIOS driver, while the door sends now and then and the line shows
// errors; at the end the caller hangs up.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "caller_io/output_state.h"
#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"
#include "platform/bios_serial.h"
#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "platform/uart_model.h"
#include "serial/com_port.h"

namespace {

int caller = -1;

// A few waits of the door: what the caller sent arrives, output leaves, and
// the caller takes it, so the socket never fills.
void settle() {
  for (int i = 0; i < 3; ++i) host_yield(0);
  if (caller < 0) return;
  char sink[4096];
  while (read(caller, sink, sizeof sink) > 0) {}
}

void caller_sends(const std::string& bytes) {
  if (caller < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(caller, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  settle();
}

// Every key waiting now; none may be a lost carrier while the caller is there.
std::string read_keys(bool interrupts, bool seven_bit) {
  std::string keys;
  for (int i = 0; i < 4000 && com_key_ready(); ++i) {
    const std::uint8_t key = com_read_key();
    if (interrupts && key == lost_key && com_carrier()) __builtin_trap();
    if (interrupts && seven_bit && key >= 0x80 && key != lost_key) __builtin_trap();
    keys += static_cast<char>(key);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  fuzz::set_drop_when_idle(false);
  bios_serial_timeout_ms = 20;
  const bool interrupts = in.ConsumeBool();
  const bool telnet = in.ConsumeBool();
  const bool utf8 = in.ConsumeBool();
  const bool seven_bit = in.ConsumeBool();
  const bool no_fifo = in.ConsumeBool();
  const bool ignore_cts = in.ConsumeBool();
  static constexpr UartChip chips[] = {UartChip::i8250, UartChip::ns16450, UartChip::ns16550a};
  const UartChip chip = in.PickValueInArray(chips);

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  caller = fds[1];
  fcntl(caller, F_SETFL, fcntl(caller, F_GETFL) | O_NONBLOCK);
  setenv("HVKCOM1", ((telnet ? "telnet:" : "fd:") + std::to_string(fds[0])).c_str(), 1);
  if (utf8) setenv("HVKCHARSET", "utf8", 1);
  if (no_fifo) setenv("NO16550", "ON", 1);
  pc_hardware_reset();
  com_reset();
  uart_set_chip(1, chip);
  com.local = false;
  com.port = 1;
  com.via_bios = !interrupts;
  com.seven_bit = seven_bit;
  com.ignore_cts = ignore_cts;

  std::string sent;
  std::string received;
  bool errors_injected = false;
  fuzz::run([&] {
    com_open();
    settle();
    while (in.remaining_bytes() > 0) {
      switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1: {
          const std::string chunk = in.ConsumeRandomLengthString(64);
          sent += chunk;
          caller_sends(chunk);
          break;
        }
        case 2: received += read_keys(interrupts, seven_bit); break;
        case 3:
          send_to_caller(in.ConsumeRandomLengthString(64));
          settle();
          break;
        case 4:
          uart_inject_line_error(1, static_cast<std::uint8_t>(in.ConsumeIntegral<std::uint8_t>() & 0x1E));
          errors_injected = true;
          break;
        case 5:
          com_carrier();
          settle();
          break;
      }
    }
    for (int i = 0; i < 20; ++i) {
      settle();
      received += read_keys(interrupts, seven_bit);
    }
  });
  // Through the BIOS nothing is filtered: a plain line brings every byte, in order.
  if (!interrupts && !telnet && !utf8 && !errors_injected && received != sent) {
    std::fprintf(stderr, "the BIOS driver read %zu bytes of %zu sent\n", received.size(), sent.size());
    __builtin_trap();
  }
  fuzz::run([&] {
    close(caller);
    caller = -1;
    settle();
    for (int i = 0; i < 4000 && com_key_ready(); ++i) com_read_key();
    if (com_carrier()) __builtin_trap();
    com_close();
  });
  pc_hardware_reset();
  com_reset();
  com.port = 0;
  com.local = true;
  close(fds[0]);
  unsetenv("HVKCOM1");
  unsetenv("HVKCHARSET");
  unsetenv("NO16550");
  return 0;
}
