// The caller's USERS record: load_user with any file and any record number,
// the macros that show the record's fields, and save_user, which must write
// the record back as it was read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "caller_io/macros.h"
#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "foundation/heap_text.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin({"TUMBRX.CNF", fuzz::temp_dir()});
  const std::uint16_t user_number = in.ConsumeIntegral<std::uint16_t>();
  const bool enforce_expiry = in.ConsumeBool();
  const std::uint16_t download_k = in.ConsumeIntegral<std::uint16_t>();
  const std::string users = in.ConsumeRemainingBytesAsString();
  fuzz::write_file("USERS", users);
  savestr(session.pcb_dat.users_file, "USERS");
  session.pcb_dat.enforce_expiry = enforce_expiry;
  session.pcb_sys.user_number = user_number;
  session.pcb_sys.download_k = download_k;

  if (fuzz::run([] { load_user(); }) != -1) return 0;
  fuzz::run([] {
    Text<255> a = "@CITY@ @DATAPHONE@ @HOMEPHONE@ @DAYBYTES@ @DLBYTES@ @UPBYTES@ @DLFILES@ @UPFILES@";
    expand_macros(a);
    Text<255> b = "@EXPDATE@ @LASTDATEON@ @LASTTIMEON@ @NUMTIMESON@ $CONF$ @BYTELIMIT@ @BYTESLEFT@ @SECURITY@";
    expand_macros(b);
    make_work_names();
    expert_mode();
    save_user();
  });
  if (fuzz::read_file("USERS") != users) {
    std::fprintf(stderr, "the USERS file changed through load_user and save_user\n");
    __builtin_trap();
  }
  return 0;
}
