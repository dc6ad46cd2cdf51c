// The secured display check. The list is read entry by entry (directory,
// pattern, level, password); the first entry that covers the requested file
// decides. The caller's password answer is compared in constant time, never
// echoed, logged or kept after the comparison.
#include "access/display_access.h"

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "door/caller_log.h"
#include "door/console_hooks.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/text_helpers.h"

namespace {

// The password answer field holds this many characters.
constexpr int password_field = 20;

template <std::size_t N>
void wipe(Text<N>& text) {
  volatile char* p = text.data;
  for (std::size_t i = 0; i < N; ++i) p[i] = 0;
  text.clear();
}

// Looks at every byte position of the longest text a password can be, so the
// time taken says nothing about how much of the answer was right.
bool same_secret(std::string_view a, std::string_view b) {
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < 255; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned>(x ^ y);
  }
  volatile unsigned result = difference;
  return result == 0;
}

struct ListEntry {
  Text<255> directory;
  Text<255> pattern;
  std::int16_t level = 0;
  Text<255> password;
};

void read_entry(ListEntry& e) {
  read_path_field(e.directory);
  read_path_field(e.pattern);
  read_number_field(e.level);
  read_path_field(e.password);
  if (e.password == "FREE" || e.password == "NOTIME") e.password.clear();
}

}  // namespace

bool display_access_allowed(std::string_view file_name, std::string_view list_name) {
  const Text<128> requested = file_name;
  const Text<50> list = list_name;
  const Text<50> directory = directory_of(requested);
  const Text<50> name = file_name_of(requested);
  openfile(list);
  if (!open_ok) {
    // The error names the list, also when PCBOARD.DAT names none.
    set_current_name(list);
    cant_open(701);
  }
  ListEntry e;
  while (!readbas_eof()) {
    read_entry(e);
    if (!e.directory.empty() && e.directory != directory) continue;
    if (!wildcard_match(e.pattern, name)) continue;
    closefile();
    const Text<128> shown = e.pattern.empty() || e.pattern == "*.*" ? Text<128>(name) : Text<128>(e.pattern);
    const bool allowed = ask_file_password(shown, e.level, e.password);
    wipe(e.password);
    return allowed;
  }
  wipe(e.password);
  closefile();
  return true;
}

bool ask_file_password(std::string_view name_shown, std::int16_t level, std::string_view password) {
  const Text<128> shown = name_shown;
  if (session.security_level < level) {
    macro_arg3 = shown;
    log_line("Insufficient Download Security for ($3$)", true);
    pause_if_needed();
    return false;
  }
  if (password.empty()) return true;
  macro_arg3 = shown;
  display_text("$YELLOW$Enter password for ($3$) access: ");
  Text<255> answer;
  edit_field(answer, password_field, false);
  new_line();
  if (answer.empty() || session.aborting) {
    wipe(answer);
    return false;
  }
  // In place: a copy of the answer would stay behind in memory.
  for (std::size_t i = 0; i < answer.size(); ++i)
    if (answer[i] >= 'a' && answer[i] <= 'z') answer[i] = static_cast<char>(answer[i] - 'a' + 'A');
  const bool right = same_secret(answer, Text<128>(password));
  wipe(answer);
  if (right) return true;
  macro_arg3 = shown;
  log_line("Incorrect Password given for ($3$)", true);
  pause_if_needed();
  return false;
}

void access_install() { access_hooks.display_allowed = display_access_allowed; }
