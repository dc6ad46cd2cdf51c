// Waiting for chat and the node list: least forms.
#include "console/chat.h"

bool chat_requests_on = true;
std::int32_t last_poll = 0;

void sysop_chat() {}
void show_nodes() {}
void poll_node_chat() {}
