/*
 * Restores the platform layer by calling each module's own reset in turn, starting with the
 * hardware.
 */
#include "platform/platform_reset.h"

#include "platform/host_files.h"
#include "platform/host_keyboard.h"
#include "platform/host_printer.h"
#include "platform/host_screen.h"
#include "platform/pc_hardware.h"

void platform_reset() {
  pc_hardware_reset();
  host_screen_reset(ScreenShape{});
  host_keyboard_clear();
  host_printer_reset();
  host_subst_clear();
  host_directory_listings_clear();
}
