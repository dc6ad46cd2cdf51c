// Names that a fuzz input may hand to the door's file calls: only names that
// stay inside the temporary directory (or on an unmapped drive), so that no
// input reaches the host's own files or devices.
#pragma once

#include <cstddef>
#include <string_view>

namespace fuzz {

// False for a text holding a slash, "..", or a backslash that could begin an
// absolute path (one not after a letter, digit, colon or underscore).
inline bool confined(std::string_view text) {
  if (text.find('/') != std::string_view::npos || text.find("..") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    const char before = i > 0 ? text[i - 1] : ' ';
    const bool inner = (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') ||
                       (before >= '0' && before <= '9') || before == ':' || before == '_';
    if (!inner) return false;
  }
  return true;
}

}  // namespace fuzz
