// copy_file: a whole file copied through a DOS memory block, as the scheduled
// event's EVENT.SYS is when it cannot simply be renamed.
#pragma once

#include <string_view>

// Copies source to target (created, or truncated). False, with nothing left
// at target, when the source cannot be opened, no buffer can be had ("Can't
// allocate COPY_FILE buffer!" logged), the target cannot be created, or the
// copy comes out short ("Sorry, no disk space for " + target, logged and shown).
bool copy_file(std::string_view source, std::string_view target);
