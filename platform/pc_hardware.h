// The PC's I/O bus: port reads and writes reach the 8259 at 20h/21h and each
// UART at its address; a port nothing answers reads FFh. A write or read done
// with interrupts enabled lets a request it caused be served straight after.
#pragma once

#include <cstddef>
#include <cstdint>

std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);
// A string written to one port (the processor's REP OUTSB). A UART's transmit
// register takes the bytes its transmitter can send without waiting and
// stops at the first one it must hold (uart_transmit_block); any other port
// takes each byte as port_out would. Returns the count taken.
std::size_t port_out_block(std::uint16_t port, const std::uint8_t* bytes, std::size_t count);

// Tests: the machine as at power-on. Every host line is closed and HVKCOMn is
// read afresh, every UART and the controller are back to their first state,
// interrupts are enabled and the vectors hold the BIOS's handlers.
void pc_hardware_reset();
