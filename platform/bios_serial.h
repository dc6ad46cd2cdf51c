// The BIOS serial services (INT 14h) over the same UART models and host lines
// as the interrupt driver: send, receive and status one character at a time.
// DX is the port, 0 for COM1 (up to 7 for COM8); AH selects the service.
#pragma once

#include <cstddef>
#include <cstdint>

enum : std::uint8_t {
  bios_serial_init = 0,     // the line format is the host's: only the status
  bios_serial_send = 1,     // AL; AH = line status, bit 7 on time-out
  bios_serial_receive = 2,  // AL = the byte; AH = its error bits, bit 7 on time-out
  bios_serial_status = 3,   // AH = line status (bit 0 data ready), AL = modem status (bit 7 DCD)
};

// One INT 14h call; returns AX (AH in the high byte). A port beyond COM8
// returns 0.
std::uint16_t bios_serial(std::uint8_t service, std::uint8_t al, std::uint16_t dx);
// The send service for each byte of a text in turn, in one call: each waits
// for the transmitter up to the time-out as INT 14h send does, and a byte
// that timed out is not sent. Returns the count sent; a port beyond COM8
// sends nothing.
std::size_t bios_serial_send_block(std::uint16_t dx, const std::uint8_t* bytes, std::size_t count);

// How long send waits for the transmitter, and receive for a byte, before the
// BIOS gives up. One second unless a test shortens it.
extern int bios_serial_timeout_ms;
