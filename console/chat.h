// Chat between the sysop and the caller, the node list from PCBoard's node
// status file, and the announcement of chat requests from other nodes.
#pragma once

#include <cstdint>

extern bool chat_requests_on;
extern std::int32_t last_poll;

void sysop_chat();
void show_nodes();
void poll_node_chat();
