#include "platform/host_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

struct Printer {
  int fd = -1;
};

Printer printers[host_printer_count];

// A device the sysop did not name is only opened, never created: writing a
// plain file called /dev/lp0 would hide a missing printer.
int open_printer(int n) {
  const std::string setting_name = "HVKLPT" + std::to_string(n + 1);
  const char* setting = std::getenv(setting_name.c_str());
  if (setting != nullptr && *setting != '\0')
    return open(setting, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  const std::string device = "/dev/lp" + std::to_string(n);
  return open(device.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

void close_printer(Printer& p) {
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
}

}  // namespace

std::uint8_t host_printer_write(int printer, std::uint8_t character) {
  if (printer < 0 || printer >= host_printer_count) return printer_status_time_out;
  Printer& p = printers[printer];
  if (p.fd < 0) p.fd = open_printer(printer);
  if (p.fd < 0) return printer_status_time_out;
  ssize_t written;
  do {
    written = write(p.fd, &character, 1);
  } while (written < 0 && errno == EINTR);
  if (written != 1) {
    // A printer that would block is busy past the BIOS's patience; one that
    // failed is opened afresh next time.
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) close_printer(p);
    return printer_status_time_out;
  }
  return printer_status_selected | printer_status_not_busy;
}

void host_printer_reset() {
  for (Printer& p : printers) close_printer(p);
}
