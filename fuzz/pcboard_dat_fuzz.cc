// PCBOARD.DAT as the door reads it at start-up (READBAS, line by line), and the
// values other parts take from it: the work names, the event time, the macros
// that show its texts and the caller-input filter it switches.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "caller_io/macros.h"
#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "fuzz/fuzz_harness.h"
#include "serial/com_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope input = fuzz::begin({"TUMBRX.CNF", fuzz::temp_dir()});
  fuzz::write_file("PCBOARD.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::run([] {
    read_pcboard_dat();
    if (com.port < 0 || com.port > 9) __builtin_trap();
    make_work_names();
    check_event(EventMode::start);
    Text<255> shown = "$SYSOP$ $NODE$ @BOARDNAME@ @EVENT@ $SCRATCH$ $MAIL$ $DEFAULT$@X07";
    expand_macros(shown);
    for (int c = 0; c < 256; ++c) {
      char k = static_cast<char>(c);
      filter_input_char(k);
    }
  });
  return 0;
}
