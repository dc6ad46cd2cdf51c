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
  if (interrupts_enabled()) deliver_interrupts();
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
  if (interrupts_enabled()) deliver_interrupts();
}

void pc_hardware_reset() {
  host_line_reset();
  uart_reset_all();
  interrupts_reset();
}
