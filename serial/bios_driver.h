// The BIOS driver: the caller's line through the BIOS serial services, one
// character at a time. Nothing received is filtered here: XOFF, ^K and 227
// all reach the receive queue, and seven_bit is not applied.
#pragma once

#include <cstdint>
#include <string_view>

// Takes one waiting byte from the BIOS into the receive queue.
void bios_poll();
bool bios_key_ready();
std::uint8_t bios_read_key();
bool bios_carrier();
void bios_send(std::string_view text);
