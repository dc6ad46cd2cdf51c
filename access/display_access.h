// The secured display check: before a file asked for through the command
// translation is shown, the security list named by PCBOARD.DAT says whether the
// caller's security level (and a password) allow it.
#pragma once

#include <cstdint>
#include <string_view>

bool display_access_allowed(std::string_view file_name, std::string_view list_name);
bool ask_file_password(std::string_view name_shown, std::int16_t level, std::string_view password);

// Puts display_access_allowed behind the session layer's hook
// (door/console_hooks.h); the programs call it before the door runs.
void access_install();
