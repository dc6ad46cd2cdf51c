// The command translation file HVKXMORE: translate_command with any file, any
// command line, level and language, the DISP- requests it makes checked
// against a security list that the input holds too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "caller_io/input.h"
#include "caller_io/output_state.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "foundation/heap_text.h"
#include "fuzz/confined.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string command = in.ConsumeRandomLengthString(80);
  const std::string language = in.ConsumeRandomLengthString(4);
  const std::string list = in.ConsumeRandomLengthString(200);
  const std::string keys = in.ConsumeRandomLengthString(60);
  const std::int16_t level = in.ConsumeIntegral<std::int16_t>();
  const bool semicolon = in.ConsumeBool();
  const std::string file = in.ConsumeRemainingBytesAsString();
  // A DISP- request shows the file it names: keep them all in the directory.
  if (!fuzz::confined(file) || !fuzz::confined(language)) return -1;

  const fuzz::InputScope input = fuzz::begin();
  session.command_line = command;
  session.language = language;
  session.security_level = level;
  readbas_comment_char = semicolon ? ';' : '#';
  savestr(session.pcb_dat.disp_security_file, "DISPSEC");
  fuzz::write_file("DISPSEC", list);
  fuzz::write_file("HVKXMORE", file);
  fuzz::push_keys(keys);
  fuzz::run([] { translate_command("HVKXMORE"); });
  return 0;
}
