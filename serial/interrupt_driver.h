// The interrupt driver: the UART's interrupt handler with its receive and
// transmit routines, the service pass that starts an idle transmitter, the
// installation and restore of the port, and this driver's side of the
// operations that com_port.h offers.
#pragma once

#include <cstdint>
#include <string_view>

void install_interrupt_driver();
// Puts the UART, the vector and the controller's line back as found; only
// when the port was set up and the handler installed.
void restore_port();

void com_interrupt_handler();
void receive_routine();
void transmit_routine();
// Runs the receive and then the transmit routine once, when output waits.
void service_pass();
// The XOFF is over: output runs again.
void resume_output();

void interrupt_send(std::string_view text);
bool interrupt_key_ready();
std::uint8_t interrupt_read_key();
bool interrupt_carrier();
void interrupt_drain();
void interrupt_wait_transmit(std::uint16_t at_most);

// The UART model the driver reads its port's registers from, found again
// only when a model moves or the port does; nullptr when no single model
// answers at all eight addresses, and the driver goes through the bus.
struct UartModel;
UartModel* interrupt_port_uart();

// A test seam: while set, every text checks afresh that the port is at rest
// rather than going by what the last text found. Tests hold the two to the
// same bytes and state with it.
extern bool rest_checked_at_every_text;
