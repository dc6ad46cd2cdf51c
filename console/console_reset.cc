#include "console/console_reset.h"

#include "console/chat.h"
#include "console/sysop_keys.h"
#include "foundation/text_file.h"

void console_reset() {
  if (input_file_active) text_close(input_file);
  sysop_keys_state = SysopKeysState{};
  reset_chat_state();
}
