// standin_door: a stand-in for the door in tumbserve's tests. It opens COM1
// through the host layer exactly as the door does (so telnet and the character
// set run as they would), greets, echoes every key in brackets, and on q says
// goodbye and hangs up. It gives up after ten seconds, so a test never waits
// on it for ever.
#include <chrono>
#include <string>

#include "platform/host_line.h"
#include "platform/host_wait.h"

namespace {

void send(const std::string& s) {
  for (char c : s) {
    while (!line_output_put(1, static_cast<std::uint8_t>(c))) {
      host_yield(10);
      line_pump(1);
    }
  }
  line_flush(1);
}

}  // namespace

int main() {
  line_open(1);
  if (!line_carrier(1)) return 3;
  send("stand-in door\r\n");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line_carrier(1) && std::chrono::steady_clock::now() < until) {
    host_yield(10);
    line_pump(1);
    while (line_input_count(1) > 0) {
      std::uint8_t key = line_input_take(1);
      if (key == 'q') {
        send("bye\r\n");
        line_set_dtr(1, false);
        return 0;
      }
      send("[" + std::string(1, static_cast<char>(key)) + "]");
    }
  }
  return line_carrier(1) ? 4 : 0;
}
