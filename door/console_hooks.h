// The session layer's calls up to the sysop's console and the secured display
// access, which stand above it: function pointers those layers install
// (console_install in console/console_install.h, access_install in
// access/display_access.h). The programs install them before the door runs, as
// do the tests that want the console. Without the console nothing is drawn or
// polled; without the access layer no requested file is shown.
#pragma once

#include <string_view>

struct ConsoleHooks {
  void (*show_status)(int page) = nullptr;  // the status line's page (0: the current one)
  void (*sysop_key)() = nullptr;            // the scan code after a 0 from the local keyboard
  void (*poll_node_chat)() = nullptr;       // a node chat request waiting at a prompt
  void (*status_init)() = nullptr;          // the status lines at the door's start
  void (*status_close)() = nullptr;         // and at its end in a LOCAL run
  void (*reset_chat_state)() = nullptr;     // chat as at program start (door_init)
};

struct AccessHooks {
  // The security list named by PCBOARD.DAT allows the caller the file.
  bool (*display_allowed)(std::string_view file_name, std::string_view list_name) = nullptr;
};

extern ConsoleHooks console_hooks;
extern AccessHooks access_hooks;

inline void console_show_status(int page) {
  if (console_hooks.show_status) console_hooks.show_status(page);
}
inline void console_sysop_key() {
  if (console_hooks.sysop_key) console_hooks.sysop_key();
}
inline void console_poll_node_chat() {
  if (console_hooks.poll_node_chat) console_hooks.poll_node_chat();
}
inline void console_status_init() {
  if (console_hooks.status_init) console_hooks.status_init();
}
inline void console_status_close() {
  if (console_hooks.status_close) console_hooks.status_close();
}
inline void console_reset_chat_state() {
  if (console_hooks.reset_chat_state) console_hooks.reset_chat_state();
}
inline bool access_display_allowed(std::string_view file_name, std::string_view list_name) {
  return access_hooks.display_allowed && access_hooks.display_allowed(file_name, list_name);
}
