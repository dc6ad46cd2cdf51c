// The PC's printer ports as the BIOS printer service (INT 17h) gives them:
// port n (0 for LPT1 .. 2 for LPT3) writes to the host file or device named by
// HVKLPTn (default /dev/lp0 .. /dev/lp2), opened for appending, never blocking.
#pragma once

#include <cstdint>

constexpr int host_printer_count = 3;
// Status bits of the reply (AH).
constexpr std::uint8_t printer_status_time_out = 0x01;
constexpr std::uint8_t printer_status_selected = 0x10;
constexpr std::uint8_t printer_status_not_busy = 0x80;

// INT 17h function 0: prints one character and gives the printer's status.
// A printer that cannot be opened, a write that fails or would block, and a
// port outside 0..2 answer with the time-out bit. The file is opened at the
// first character and tried again after a failure, so a printer switched on
// later is found.
std::uint8_t host_printer_write(int printer, std::uint8_t character);

// Tests: closes the printers and reads HVKLPTn again at the next character.
void host_printer_reset();
