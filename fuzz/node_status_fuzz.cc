// PCBoard's node status file: the sysop's node list and the poll for chat
// requests from other nodes, with any file, node number and page length, and
// the answers at the More prompt from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/chat.h"
#include "door/session_state.h"
#include "foundation/heap_text.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  reset_chat_state();
  PcbDatConfig& dat = session.pcb_dat;
  dat.network = in.ConsumeBool();
  dat.node_poll_seconds = in.ConsumeIntegral<std::int16_t>();
  savestr(dat.node_id, in.ConsumeRandomLengthString(4));
  savestr(dat.node_status_file, "NODESTAT");
  session.user_record.page_length = in.ConsumeIntegralInRange<std::uint8_t>(0, 30);
  fuzz::push_keys(in.ConsumeRandomLengthString(40));
  fuzz::write_file("NODESTAT", in.ConsumeRemainingBytesAsString());
  fuzz::run([] {
    show_nodes();
    poll_node_chat();
  });
  return 0;
}
