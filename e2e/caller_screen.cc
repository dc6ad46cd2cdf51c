/*
 * Plays the caller's terminal: bytes go in through screen_feed and leave a grid of characters that
 * the screen_ readers return as UTF-8. screen_feed gathers escape sequences for run_csi and hands
 * other bytes to take_byte, which decodes them for control_or_put. All state lives in
 * CallerScreen, so a sequence or a UTF-8 character may be split between two calls. Rows and
 * columns count from 0 inside and from 1 in the readers.
 */
#include "e2e/caller_screen.h"

#include <algorithm>
#include <cstdio>

namespace {

// The upper half of code page 437, 0x80 to 0xFF.
constexpr char16_t cp437_upper[] =
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩"
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// 128 characters and the closing zero. A character lost from the table would shift all that follow
// it.
static_assert(sizeof cp437_upper / sizeof cp437_upper[0] == 129);

// Moves every row up by one and blanks the last; the cursor stays where it is.
void scroll(CallerScreen& s) {
  std::move(s.cells.begin() + CallerScreen::columns, s.cells.end(), s.cells.begin());
  std::fill(s.cells.end() - CallerScreen::columns, s.cells.end(), U' ');
}

void line_feed(CallerScreen& s) {
  if (s.row == CallerScreen::rows - 1) scroll(s);
  else ++s.row;
}

// The wrap waits for the next character: after the last column is filled, col equals columns and
// the row is unchanged. A full row followed by CR LF therefore moves down one row, not two.
void put(CallerScreen& s, char32_t c) {
  if (s.col >= CallerScreen::columns) {
    s.col = 0;
    line_feed(s);
  }
  s.cells[s.row * CallerScreen::columns + s.col] = c;
  ++s.col;
}

void erase(CallerScreen& s, int from, int to) {  // cell indexes, to excluded
  std::fill(s.cells.begin() + from, s.cells.begin() + to, U' ');
}

// An omitted number becomes -1: "5;;7" gives 5, -1, 7. An empty body gives a single -1, so the
// result has at least one entry and run_csi may read p[0]. Other characters are skipped.
std::vector<int> params_of(std::string_view body) {
  std::vector<int> out;
  int value = -1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';') {
      out.push_back(value);
      value = -1;
    }
  }
  out.push_back(value);
  return out;
}

// Zero and an omitted number both take the fallback.
int param(const std::vector<int>& p, std::size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; }

void run_csi(CallerScreen& s, std::string_view body, char final) {
  std::vector<int> p = params_of(body);
  constexpr int w = CallerScreen::columns, h = CallerScreen::rows;
  switch (final) {
    case 'H':
    case 'f':
      // "10;5" puts the cursor at row 9, column 4; positions beyond the screen stop at its edge.
      s.row = std::clamp(param(p, 0, 1), 1, h) - 1;
      s.col = std::clamp(param(p, 1, 1), 1, w) - 1;
      break;
    case 'A': s.row = std::max(0, s.row - param(p, 0, 1)); break;
    case 'B': s.row = std::min(h - 1, s.row + param(p, 0, 1)); break;
    case 'C': s.col = std::min(w - 1, s.col + param(p, 0, 1)); break;
    // With a wrap pending, col is w, so the move is counted from the last column instead.
    case 'D': s.col = std::max(0, std::min(s.col, w - 1) - param(p, 0, 1)); break;
    case 'J':
      if (p[0] == 2) {
        erase(s, 0, w * h);
        s.row = s.col = 0;  // as ANSI.SYS does, which door callers' terminals follow
        ++s.clears;
      } else if (p[0] <= 0) {
        erase(s, s.row * w + std::min(s.col, w), w * h);
      }
      break;
    case 'K':
      // With a wrap pending the range is empty, and the character just written in the last column
      // stays.
      if (p[0] <= 0) erase(s, s.row * w + std::min(s.col, w), (s.row + 1) * w);
      break;
    case 's':
      s.saved_row = s.row;
      s.saved_col = s.col;
      break;
    case 'u':
      s.row = s.saved_row;
      s.col = s.saved_col;
      break;
    default: break;  // SGR and the rest change no character
  }
}

void control_or_put(CallerScreen& s, char32_t c) {
  switch (c) {
    case U'\r': s.col = 0; break;
    case U'\n': line_feed(s); break;
    case U'\b':
      // Moves without erasing. From a pending wrap it lands on the last column.
      if (s.col > 0) s.col = std::min(s.col, CallerScreen::columns) - 1;
      break;
    // Goes to the next multiple of 8, so columns 3 and 7 both lead to 8. The cells passed over
    // keep their characters.
    case U'\t': s.col = std::min(CallerScreen::columns - 1, (s.col / 8 + 1) * 8); break;
    case U'\a': ++s.bells; break;
    default:
      if (c >= 0x20) put(s, c);
      break;
  }
}

// One byte outside an escape sequence, through the character set.
void take_byte(CallerScreen& s, unsigned char b) {
  if (s.charset == CallerCharset::cp437) {
    control_or_put(s, unicode_of_cp437(b));
    return;
  }
  // Each continuation byte adds six bits: E2 leaves 0x02, 96 makes it 0x96, and 88 completes
  // 0x2588, a full block.
  if (s.pending_left > 0) {
    if ((b & 0xC0) == 0x80) {
      s.pending = (s.pending << 6) | (b & 0x3F);
      if (--s.pending_left == 0) control_or_put(s, s.pending);
      return;
    }
    // The unfinished character shows as one U+FFFD. The byte that broke it is not lost: it goes on
    // below as the start of a new character.
    ++s.bad_utf8;
    s.pending_left = 0;
    control_or_put(s, U'\uFFFD');
  }
  if (b < 0x80) control_or_put(s, b);
  else if ((b & 0xE0) == 0xC0) {
    s.pending = b & 0x1F;
    s.pending_left = 1;
  } else if ((b & 0xF0) == 0xE0) {
    s.pending = b & 0x0F;
    s.pending_left = 2;
  } else if ((b & 0xF8) == 0xF0) {
    s.pending = b & 0x07;
    s.pending_left = 3;
  } else {
    // A continuation byte with no character open, or a byte from 0xF8 up, cannot start a
    // character.
    ++s.bad_utf8;
    control_or_put(s, U'\uFFFD');
  }
}

}  // namespace

char32_t unicode_of_cp437(unsigned char byte) {
  return byte < 0x80 ? static_cast<char32_t>(byte) : static_cast<char32_t>(cp437_upper[byte - 0x80]);
}

// The reverse of the UTF-8 decoding in take_byte: 0x2588 becomes E2 96 88.
std::string utf8_of(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void screen_feed(CallerScreen& s, std::string_view bytes) {
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    // A non-empty escape means a sequence is open, and its bytes are kept off the screen.
    if (!s.escape.empty()) {
      s.escape += ch;
      // The second byte is judged by itself because '[' falls in the range of final bytes; the
      // test for a final byte starts with the third.
      if (s.escape.size() == 2 && ch != '[') {
        s.escape.clear();  // a two-byte escape: nothing the door sends
      } else if (s.escape.size() > 2 && b >= 0x40 && b <= 0x7E) {
        // Cuts off ESC and '[' in front and the final byte behind: for ESC[2J the body is "2" and
        // the final byte 'J'.
        run_csi(s, std::string_view(s.escape).substr(2, s.escape.size() - 3), ch);
        s.escape.clear();
      } else if (s.escape.size() > 32) {
        // A sequence without a final byte is dropped at 33 bytes, so it cannot swallow the rest of
        // the output.
        s.escape.clear();
      }
      continue;
    }
    if (b == 0x1B) {
      if (s.pending_left > 0) ++s.bad_utf8;  // a character cut short
      s.pending_left = 0;
      s.escape = "\x1B";
      continue;
    }
    take_byte(s, b);
  }
}

// A position off the screen gives 0, not a space, so screen_text past the right edge yields NUL
// bytes and does not run on into the next row.
char32_t screen_at(const CallerScreen& s, int column, int row) {
  if (column < 1 || column > CallerScreen::columns || row < 1 || row > CallerScreen::rows) return 0;
  return s.cells[(row - 1) * CallerScreen::columns + (column - 1)];
}

std::string screen_text(const CallerScreen& s, int column, int row, int count) {
  std::u32string text;
  for (int i = 0; i < count; ++i) text += screen_at(s, column + i, row);
  return utf8_of(text);
}

// Spaces at the end are dropped, so a blank row gives an empty string.
std::string screen_row(const CallerScreen& s, int row) {
  std::u32string text;
  for (int c = 1; c <= CallerScreen::columns; ++c) text += screen_at(s, c, row);
  while (!text.empty() && text.back() == U' ') text.pop_back();
  return utf8_of(text);
}

std::string screen_dump(const CallerScreen& s) {
  std::string out;
  for (int r = 1; r <= CallerScreen::rows; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label + screen_row(s, r) + "\n";
  }
  return out;
}
