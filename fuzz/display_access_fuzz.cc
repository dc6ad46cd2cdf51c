// The display security list: display_access_allowed with any list, any
// requested name and level, and the caller's password answer from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "access/display_access.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  const std::string requested = in.ConsumeRandomLengthString(128);
  session.security_level = in.ConsumeIntegral<std::int16_t>();
  readbas_comment_char = in.ConsumeBool() ? ';' : '#';
  fuzz::push_keys(in.ConsumeRandomLengthString(40));
  fuzz::write_file("DISPSEC", in.ConsumeRemainingBytesAsString());
  fuzz::run([&requested] { display_access_allowed(requested, "DISPSEC"); });
  return 0;
}
