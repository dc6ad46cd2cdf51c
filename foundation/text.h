// The kit's bounded text: a length and at most N bytes (N <= 255), as the DOS
// kit held its strings. Every assignment and append keeps only the first N
// bytes, so "keeps at most N characters" holds wherever a Text<N> is stored.
// Bytes are code page 437; nothing here knows about encodings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_moves.h"

// The bounded text keeps its short members one to a line.
// clang-format off
template <std::size_t N>
struct Text {
  static_assert(N >= 1 && N <= 255, "a bounded text holds 1 to 255 bytes");
  static constexpr std::size_t capacity = N;

  std::uint8_t len = 0;
  // Only the first len bytes are the text; those beyond are never read, so a
  // new text does not pay for clearing its whole capacity.
  char data[N];

  Text() = default;
  // Copies move only the text itself, never the unused capacity.
  Text(const Text& o) : len(o.len) { if (len) text_bytes::move(data, o.data, len); }
  Text& operator=(const Text& o) {
    if (this != &o) assign(o.view());
    return *this;
  }
  Text(std::string_view s) { assign(s); }
  Text(const char* s) { assign(s ? std::string_view(s) : std::string_view()); }
  Text(const std::string& s) { assign(std::string_view(s)); }
  template <std::size_t M>
  Text(const Text<M>& o) { assign(o.view()); }

  Text& operator=(std::string_view s) { assign(s); return *this; }
  Text& operator=(const char* s) { assign(s ? std::string_view(s) : std::string_view()); return *this; }
  Text& operator=(const std::string& s) { assign(std::string_view(s)); return *this; }
  template <std::size_t M>
  Text& operator=(const Text<M>& o) { assign(o.view()); return *this; }

  void assign(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    if (n) text_bytes::move(data, s.data(), n);
    len = static_cast<std::uint8_t>(n);
  }
  void clear() { len = 0; }
  // Appends as much of s as still fits.
  void append(std::string_view s) {
    std::size_t room = N - len;
    std::size_t n = s.size() < room ? s.size() : room;
    if (n) text_bytes::move(data + len, s.data(), n);
    len = static_cast<std::uint8_t>(len + n);
  }
  void push_back(char c) { if (len < N) data[len++] = c; }
  Text& operator+=(std::string_view s) { append(s); return *this; }
  Text& operator+=(char c) { push_back(c); return *this; }
  // Keeps the first n bytes (no effect when the text is shorter).
  void truncate(std::size_t n) { if (n < len) len = static_cast<std::uint8_t>(n); }
  // Removes count bytes starting at the 0-based position pos.
  void erase(std::size_t pos, std::size_t count = std::string::npos) {
    if (pos >= len) return;
    if (count > len - pos) count = len - pos;
    text_bytes::move(data + pos, data + pos + count, len - pos - count);
    len = static_cast<std::uint8_t>(len - count);
  }

  std::size_t size() const { return len; }
  std::size_t length() const { return len; }
  bool empty() const { return len == 0; }
  std::string_view view() const { return std::string_view(data, len); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(data, len); }
  // 0-based access; reading beyond the length gives the zero character, as a
  // test of a character beyond a Pascal string's length saw it.
  char at(std::size_t i) const { return i < len ? data[i] : '\0'; }
  char& operator[](std::size_t i) { return data[i]; }
  char operator[](std::size_t i) const { return data[i]; }
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(at(i)); }
  char front() const { return at(0); }
  char back() const { return len ? data[len - 1] : '\0'; }
  const char* begin() const { return data; }
  const char* end() const { return data + len; }

  bool starts_with(std::string_view s) const { return view().substr(0, s.size()) == s; }
  bool ends_with(std::string_view s) const {
    return s.size() <= len && view().substr(len - s.size()) == s;
  }
  // 0-based position of s, or npos.
  std::size_t find(std::string_view s, std::size_t from = 0) const { return view().find(s, from); }
  std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
};

template <std::size_t N, std::size_t M>
bool operator==(const Text<N>& a, const Text<M>& b) { return a.view() == b.view(); }
template <std::size_t N>
bool operator==(const Text<N>& a, std::string_view b) { return a.view() == b; }
template <std::size_t N>
bool operator==(const Text<N>& a, const char* b) { return a.view() == std::string_view(b); }

// Concatenation yields std::string; assigning the result to a Text cuts it.
template <std::size_t N>
std::string operator+(const Text<N>& a, std::string_view b) { std::string s(a.view()); s += b; return s; }
template <std::size_t N>
std::string operator+(const Text<N>& a, const char* b) { std::string s(a.view()); s += b; return s; }
template <std::size_t N>
std::string operator+(const Text<N>& a, const std::string& b) { std::string s(a.view()); s += b; return s; }
template <std::size_t N>
std::string operator+(const Text<N>& a, char b) { std::string s(a.view()); s += b; return s; }
template <std::size_t N>
std::string operator+(const char* a, const Text<N>& b) { std::string s(a); s += b.view(); return s; }
template <std::size_t N>
std::string operator+(const std::string& a, const Text<N>& b) { std::string s(a); s += b.view(); return s; }
template <std::size_t N>
std::string operator+(std::string&& a, const Text<N>& b) { a += b.view(); return std::move(a); }
template <std::size_t N>
std::string operator+(char a, const Text<N>& b) { std::string s(1, a); s += b.view(); return s; }
template <std::size_t N, std::size_t M>
std::string operator+(const Text<N>& a, const Text<M>& b) { std::string s(a.view()); s += b.view(); return s; }

using Str255 = Text<255>;

// A path the host hands over (the system directory, the current directory, a
// drop file): kept whole, as long as the host allows, where the kit's own DOS
// names are bounded texts. It reads like a text.
struct PathText {
  std::string s;

  PathText() = default;
  PathText(std::string_view v) : s(v) {}
  PathText(const char* v) : s(v ? v : "") {}
  PathText(const std::string& v) : s(v) {}
  template <std::size_t N>
  PathText(const Text<N>& t) : s(t.view()) {}

  std::string_view view() const { return s; }
  std::string str() const { return s; }
  operator std::string_view() const { return s; }
  std::size_t size() const { return s.size(); }
  bool empty() const { return s.empty(); }
  char front() const { return s.empty() ? '\0' : s.front(); }
  void clear() { s.clear(); }
  void truncate(std::size_t n) { if (n < s.size()) s.resize(n); }
};

inline bool operator==(const PathText& a, std::string_view b) { return a.view() == b; }
inline std::string operator+(const PathText& a, std::string_view b) { return a.s + std::string(b); }
inline std::string operator+(std::string_view a, const PathText& b) { return std::string(a) + b.s; }
// clang-format on
