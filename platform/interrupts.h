// The PC's interrupt system: the processor's interrupt flag, the vector table
// and the 8259 (mask at 21h, commands at 20h). No threads: a requested, unmasked
// line runs its handler when interrupts are enabled again, at port I/O with them
// enabled, and at every yield.
#pragma once

#include <cstdint>

#include "platform/hardware_version.h"

// An interrupt handler: a plain function, entered with interrupts disabled.
using InterruptHandler = void (*)();

constexpr std::uint16_t pic_command_port = 0x20;
constexpr std::uint16_t pic_mask_port = 0x21;
constexpr std::uint8_t pic_end_of_interrupt = 0x20;
// The first controller's lines 0..7 are vectors 8..15.
constexpr std::uint8_t pic_first_vector = 8;

// The processor's interrupt flag; only the calls below change it.
extern bool processor_interrupt_flag;

void disable_interrupts();
// Enables interrupts and at once runs the handlers of pending lines.
void enable_interrupts();
inline bool interrupts_enabled() { return processor_interrupt_flag; }

// The vector table; nullptr is "none". Vectors 8..15 start with the BIOS's
// handler for an unexpected interrupt, which masks the line and ends it.
InterruptHandler get_interrupt_vector(std::uint8_t number);
void set_interrupt_vector(std::uint8_t number, InterruptHandler handler);

// The controller's ports (20h and 21h).
std::uint8_t pic_port_in(std::uint16_t port);
void pic_port_out(std::uint16_t port, std::uint8_t value);

// The request lines as the devices drive them (bit n: line n is asserted).
// A line stays requested while its device holds it, as a level would.
void pic_set_requests(std::uint8_t lines);
std::uint8_t pic_requests();

// Runs the handler of each pending, unmasked line not blocked by one in
// service, while interrupts are enabled. The UART model and port I/O call it.
// Every port access with interrupts enabled comes here, and most find nothing
// to do: interrupt_waiting says whether an unmasked line is requested, set at
// every change of the requests and the mask. Without it the BIOS driver's
// BM_DisplayFile_1MiB/1 (bench/display_file_perftest.cc) takes a call more at
// every service; a test of interrupts_test.cc holds it to the controller's
// registers.
extern bool interrupt_waiting;
void deliver_pending_interrupts();
inline void deliver_interrupts() {
  if (processor_interrupt_flag && interrupt_waiting) deliver_pending_interrupts();
}
// Every change of the controller's mask, requests or lines in service and of
// the vectors moves hardware_version on: what interrupts_serve_at_once
// answered holds, while interrupts stay enabled, as long as it stays the same.
//
// A request on the line now would run this handler at once, and nothing else
// waits: interrupts enabled, no line requested or in service, the line
// unmasked and its vector the handler.
bool interrupts_serve_at_once(std::uint8_t line, InterruptHandler handler);

// Tests: power-on state (mask B8h as a PC's BIOS leaves it, nothing in
// service, interrupts enabled, the BIOS's vectors).
void interrupts_reset();
