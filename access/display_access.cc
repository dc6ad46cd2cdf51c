// Waiting for the secured display check: least forms.
#include "access/display_access.h"

bool display_access_allowed(std::string_view, std::string_view) { return false; }
bool ask_file_password(std::string_view, std::int16_t, std::string_view) { return false; }
