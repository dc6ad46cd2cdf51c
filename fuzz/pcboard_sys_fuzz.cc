// PCBOARD.SYS as the door takes the caller from it, and as it goes back: every
// byte it read returns unchanged (the last conference from the USERS record
// aside), whatever the file held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"

namespace {

// What write_pcboard_sys must write after reading these bytes.
std::string written_back(const std::string& file) {
  std::string expected = file.substr(0, pcb_sys_size + pcb_sys_extension_size);
  // The last conference (offsets 142 and 143) is set in the image before it
  // is written, so as much of it as the file held is written too.
  if (expected.size() > 142) expected[142] = static_cast<char>(session.user_record.last_conference_byte);
  if (expected.size() > 143) expected[143] = 0;
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope input = fuzz::begin({"TUMBRX.CNF", fuzz::temp_dir()});
  const std::string file(reinterpret_cast<const char*>(data), size);
  fuzz::write_file("PCBOARD.SYS", file);
  const int end = fuzz::run([] { take_pcboard_sys(); });
  if (end != -1) return 0;  // no caller: the fatal path ended the run
  if (session.connect_speed.size() > 5 || session.first_name.size() > 15) __builtin_trap();
  fuzz::run([] { write_pcboard_sys(); });
  const std::string back = fuzz::read_file("PCBOARD.SYS");
  const std::string expected = written_back(file);
  if (back != expected) {
    std::size_t at = 0;
    while (at < back.size() && at < expected.size() && back[at] == expected[at]) ++at;
    std::fprintf(stderr, "PCBOARD.SYS did not come back as it was read: %zu bytes for %zu, first difference at %zu\n",
                 back.size(), expected.size(), at);
    __builtin_trap();
  }
  fuzz::run([] { blank_pcboard_sys(); });
  const std::string blanked = fuzz::read_file("PCBOARD.SYS");
  for (std::size_t i = 9; i < 128 && i < blanked.size(); ++i)
    if (blanked[i] != ' ') __builtin_trap();
  return 0;
}
