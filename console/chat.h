// Chat between the sysop and the caller, the node list from PCBoard's node
// status file, and the announcement of chat requests from other nodes.
// session.chat_active is true while the chat runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/pcboard_records.h"

// One record of PCBoard's node status file; record k (from 0) is node k + 1.
// The file is PCBoard's: the door only reads it.
struct NodeRecord {
  // The node list reads the first byte as the status code; the chat poll
  // reads both as the number of the node a chat request is addressed to.
  char head[2];
  Field<2> node_number;  // shown as it stands; a blank first means not in use
  Field<25> name;
  Field<24> city;
};
static_assert(sizeof(NodeRecord) == 53);
static_assert(offsetof(NodeRecord, name) == 4);
static_assert(offsetof(NodeRecord, city) == 29);

constexpr std::uint16_t node_record_size = sizeof(NodeRecord);
constexpr std::uint16_t node_records_per_buffer = 20;

// The chat's state, reset with chat_state = ChatState{} (reset_chat_state).
struct ChatState {
  // True until a chat request has been announced: one announcement a run.
  bool requests_on = true;
  // Seconds since midnight at the last poll of the node status file.
  std::int32_t last_poll = 0;
};
extern ChatState chat_state;

inline bool& chat_requests_on = chat_state.requests_on;
inline std::int32_t& last_poll = chat_state.last_poll;

// The two sides type to each other, the caller in white and the sysop in
// green, until the sysop presses ESC on the local keyboard or the caller is
// lost. Does nothing when a chat is already running.
void sysop_chat();
// Lists the nodes in use, with what each is doing and who is on it.
void show_nodes();
// On a networked board, at most once per poll interval: announces a caller on
// another node who asks this node for a chat.
void poll_node_chat();
// Back to the start of a run: requests on, no poll yet.
void reset_chat_state();
