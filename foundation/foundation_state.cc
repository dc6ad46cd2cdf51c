#include "foundation/foundation_settings.h"

#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/multitasker.h"
#include "foundation/record_file.h"

FoundationSettings foundation_settings;

void foundation_reset() {
  foundation_settings = FoundationSettings{};
  dos_regs = DosRegisters{};
  current_name.clear();
  for (Text<64>& name : handle_names) name.clear();
  dos_write_short = false;
  recfile_error = false;
  clear_heap_max_avail_for_test();
  multitasker_kind = multitasker_unknown;
}
