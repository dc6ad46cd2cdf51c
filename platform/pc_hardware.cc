/*
 * Routes each port access to the interrupt controller or to the UART found at that address,
 * passing the UART a register offset from its base. Accesses that reach a device end in
 * deliver_interrupts, so state is already updated when a handler runs; unanswered ones return
 * before it.
 */
#include "platform/pc_hardware.h"

#include "platform/host_line.h"
#include "platform/interrupts.h"
#include "platform/uart_model.h"

std::uint8_t port_in(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  if (port == pic_command_port || port == pic_mask_port) {
    value = pic_port_in(port);
  } else if (UartModel* u = uart_at(port)) {
    value = uart_port_in(*u, static_cast<std::uint16_t>(port - u->base));
  } else {
    return value;
  }
  deliver_interrupts();
  return value;
}

void port_out(std::uint16_t port, std::uint8_t value) {
  if (port == pic_command_port || port == pic_mask_port) {
    pic_port_out(port, value);
  } else if (UartModel* u = uart_at(port)) {
    uart_port_out(*u, static_cast<std::uint16_t>(port - u->base), value);
  } else {
    return;
  }
  deliver_interrupts();
}

std::size_t port_out_block(std::uint16_t port, const std::uint8_t* bytes, std::size_t count) {
  UartModel* u = uart_at(port);
  if (u && port - u->base == uart_data) {
    // Interrupts are delivered once for the whole run, not after each byte as in the loop below.
    std::size_t taken = uart_transmit_block(*u, bytes, count);
    deliver_interrupts();
    return taken;
  }
  for (std::size_t i = 0; i < count; ++i) port_out(port, bytes[i]);
  return count;
}

void pc_hardware_reset() {
  host_line_reset();
  uart_reset_all();
  interrupts_reset();
}
