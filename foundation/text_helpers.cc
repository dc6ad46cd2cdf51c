// Waiting for the helpers: the few that the drivers need first.
#include "foundation/text_helpers.h"

#include <cstdlib>

std::string upper_case(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string env_value(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

bool env_flag(std::string_view name) {
  std::string v = env_value(name.substr(0, 20));
  if (v.size() > 20) v.resize(20);
  return upper_case(v) == "ON";
}

std::int32_t long_of_digits(std::string_view text) {
  std::int32_t n = 0;
  for (char c : text.substr(0, 128))
    if (c >= '0' && c <= '9') n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * 10u + static_cast<std::uint32_t>(c - '0'));
  return n;
}

std::int16_t integer_of_text(std::string_view text) { return static_cast<std::int16_t>(long_of_digits(text)); }
std::uint16_t word_of_text(std::string_view text) { return static_cast<std::uint16_t>(long_of_digits(text)); }
