// The PC's I/O bus: port reads and writes reach the 8259 at 20h/21h and each
// UART at its address; a port nothing answers reads FFh. A write or read done
// with interrupts enabled lets a request it caused be served straight after.
#pragma once

#include <cstdint>

std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);

// Tests: the machine as at power-on. Every host line is closed and HVKCOMn is
// read afresh, every UART and the controller are back to their first state,
// interrupts are enabled and the vectors hold the BIOS's handlers.
void pc_hardware_reset();
