/*
 * Passes the console's reset straight on to the chat's own reset.
 */
#include "console/console_reset.h"

#include "console/chat.h"

void console_reset() { reset_chat_state(); }
