/*
 * Fills console_hooks with the console's functions and registers console_reset as a reset hook, so
 * the door can reach the console through the hooks without naming those functions.
 */
#include "console/console_install.h"

#include "console/chat.h"
#include "console/console_reset.h"
#include "console/status_line.h"
#include "console/sysop_keys.h"
#include "door/console_hooks.h"
#include "door/kit_reset.h"

void console_install() {
  console_hooks.show_status = show_status;
  console_hooks.sysop_key = sysop_key;
  console_hooks.poll_node_chat = poll_node_chat;
  console_hooks.status_init = status_init;
  console_hooks.status_close = status_close;
  console_hooks.reset_chat_state = reset_chat_state;
  kit_add_reset_hook(console_reset);
}
