// The macro expansion. The table order matters: the first pass scans the names
// from $5W$ to the last and starts again at $5W$ whenever a name after it was
// found (19 restarts at most), so a value that brings in another macro is
// expanded too; $2$, $3$ and $4$ come last, once each, so a file name put into
// $3$ is shown as it is.
// The work text carries where its "$" and "@" stand, kept up to date by every
// replacement, so a line is looked over once however many names it holds. A
// line whose names stand apart skips the passes: it is built in one go (the
// shortcut near the end of this file), as the passes would leave it.
// The values that come from the caller's record (names, city, phones, dates)
// are data: nothing inside them is ever acted upon.
#include "caller_io/macros.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "caller_io/display_file.h"
#include "caller_io/input.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/text_helpers.h"
#include "platform/byte_scan.h"
#include "serial/com_port.h"

MacroState macro_state;

void reset_macro_args() { macro_state = MacroState{}; }

namespace {

// The macro names in their order, each with its enumerator: the number of a
// name is its place in this list, from 1. The table of names and the
// enumeration are both made from it, so a name put in anywhere renumbers both.
// clang-format off
#define HVK_MACROS(X) \
  X(dollar_2,         "$2$") \
  X(dollar_3,         "$3$") \
  X(dollar_4,         "$4$") \
  X(dollar_5w,        "$5W$") \
  X(dollar_6w,        "$6W$") \
  X(dollar_7l,        "$7L$") \
  X(dollar_8s,        "$8S$") \
  X(dollar_c,         "$C$") \
  X(dollar_b,         "$B$") \
  X(dollar_n,         "$N$") \
  X(dollar_r,         "$R$") \
  X(dollar_at,        "$@$") \
  X(dollar_first,     "$FIRST$") \
  X(dollar_scratch,   "$SCRATCH$") \
  X(dollar_mail,      "$MAIL$") \
  X(dollar_sysop,     "$SYSOP$") \
  X(dollar_name,      "$NAME$") \
  X(dollar_conf,      "$CONF$") \
  X(dollar_time,      "$TIME$") \
  X(dollar_node,      "$NODE$") \
  X(dollar_confnum,   "$CONFNUM$") \
  X(at_boardname,     "@BOARDNAME@") \
  X(at_bytelimit,     "@BYTELIMIT@") \
  X(at_bytesleft,     "@BYTESLEFT@") \
  X(at_city,          "@CITY@") \
  X(at_dataphone,     "@DATAPHONE@") \
  X(at_daybytes,      "@DAYBYTES@") \
  X(at_dlbytes,       "@DLBYTES@") \
  X(at_dlfiles,       "@DLFILES@") \
  X(at_expdate,       "@EXPDATE@") \
  X(at_first,         "@FIRST@") \
  X(at_homephone,     "@HOMEPHONE@") \
  X(at_inconf,        "@INCONF@") \
  X(at_lastdateon,    "@LASTDATEON@") \
  X(at_lasttimeon,    "@LASTTIMEON@") \
  X(at_numcalls,      "@NUMCALLS@") \
  X(at_numtimeson,    "@NUMTIMESON@") \
  X(at_security,      "@SECURITY@") \
  X(at_sysdate,       "@SYSDATE@") \
  X(at_systime,       "@SYSTIME@") \
  X(at_timeleft,      "@TIMELEFT@") \
  X(at_timelimit,     "@TIMELIMIT@") \
  X(at_timeused,      "@TIMEUSED@") \
  X(at_upbytes,       "@UPBYTES@") \
  X(at_upfiles,       "@UPFILES@") \
  X(at_user,          "@USER@") \
  X(dollar_lastmsgno, "$LASTMSGNO$") \
  X(dollar_msgcount,  "$MSGCOUNT$") \
  X(dollar_yes,       "$YES$") \
  X(dollar_no,        "$NO$") \
  X(at_event,         "@EVENT@") \
  X(dollar_red,       "$RED$") \
  X(dollar_green,     "$GREEN$") \
  X(dollar_yellow,    "$YELLOW$") \
  X(dollar_blue,      "$BLUE$") \
  X(dollar_magenta,   "$MAGENTA$") \
  X(dollar_cyan,      "$CYAN$") \
  X(dollar_white,     "$WHITE$") \
  X(dollar_gray,      "$GRAY$") \
  X(dollar_default,   "$DEFAULT$") \
  X(at_cls,           "@CLS@") \
  X(dollar_clreol,    "$CLREOL$") \
  X(dollar_nonstop,   "$NONSTOP$") \
  X(at_more,          "@MORE@") \
  X(at_wait,          "@WAIT@") \
  X(dollar_ifmember,  "$IFMEMBER-") \
  X(dollar_play,      "$PLAY$") \
  X(at_x,             "@X") \
  X(at_beep,          "@BEEP@") \
  X(at_bps,           "@BPS@")
// clang-format on

enum Macro : int {
  macro_none,  // 0: no name; the names are numbered from 1
#define HVK_MACRO_ENUMERATOR(id, name) id,
  HVK_MACROS(HVK_MACRO_ENUMERATOR)
#undef HVK_MACRO_ENUMERATOR
      macro_past_last
};
constexpr int macro_count = macro_past_last - 1;

constexpr std::string_view macro_name_list[] = {
#define HVK_MACRO_NAME(id, name) name,
    HVK_MACROS(HVK_MACRO_NAME)
#undef HVK_MACRO_NAME
};
constexpr std::array macro_names = std::to_array(macro_name_list);
static_assert(macro_names.size() == macro_count, "a name of the table without its enumerator");
#undef HVK_MACROS

// The highest conference number: the kit knows only the main board.
constexpr int highest_conference = 0;

// Conference membership for $IFMEMBER-: every caller that PCBoard let in is a
// registered member of the main board, conference 0, and the kit keeps no
// table of other conferences.
bool member_of_conference(int conference) { return conference == 0; }

// The macros whose values come from the caller's record.
constexpr bool is_data(int number) {
  return number == dollar_first || number == dollar_name || number == at_city || number == at_dataphone ||
         number == at_expdate || number == at_first || number == at_homephone || number == at_lastdateon ||
         number == at_lasttimeon || number == at_user;
}

bool is_action(int number) { return (number >= at_cls && number <= at_wait) || number == at_beep; }

// A replacement is built in its own bounded text: a value longer than 128
// characters keeps its first 128, as the rule cuts it.
using Value = Text<128>;

// group_thousands, appended to a value: a comma before every group of three
// characters from the right (a minus sign counts as one), a final "k" outside.
void put_grouped(Value& value, std::string_view digits, bool with_k = false) {
  digits = digits.substr(0, 128);
  char grouped[128 + 128 / 3 + 1];
  std::size_t n = 0;
  // The characters left before the next comma: the first group takes what
  // is over from the threes.
  std::size_t left = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  for (char c : digits) {
    if (left == 0) {
      grouped[n++] = ',';
      left = 3;
    }
    grouped[n++] = c;
    --left;
  }
  if (with_k) grouped[n++] = 'k';
  value.append(std::string_view(grouped, n));
}

// put_grouped of text_of_integer or text_of_word into an empty value,
// without the text between: a 16-bit number has six characters at most, so
// its text is never cut and takes one comma at most, before its last three.
void put_grouped_number(Value& value, std::int32_t number, bool with_k) {
  // The digits two at a time, from a table of the hundred pairs.
  static constexpr std::array<char, 200> pairs = [] {
    std::array<char, 200> digits{};
    for (int i = 0; i < 100; ++i) {
      digits[2 * i] = static_cast<char>('0' + i / 10);
      digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return digits;
  }();
  char plain[6];
  char* const plain_end = plain + sizeof plain;
  char* p = plain_end;
  std::uint32_t magnitude = number < 0 ? 0u - static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(number);
  while (magnitude >= 100) {
    const std::uint32_t pair = magnitude % 100;
    magnitude /= 100;
    *--p = pairs[2 * pair + 1];
    *--p = pairs[2 * pair];
  }
  if (magnitude >= 10) {
    *--p = pairs[2 * magnitude + 1];
    *--p = pairs[2 * magnitude];
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (number < 0) *--p = '-';
  // One comma at most, before the last three characters.
  const auto n = static_cast<std::size_t>(plain_end - p);
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && n - i == 3) value.data[size++] = ',';
    value.data[size++] = p[i];
  }
  if (with_k) value.data[size++] = 'k';
  value.len = static_cast<std::uint8_t>(size);
}
void put_grouped_integer(Value& value, std::int16_t number, bool with_k = false) {
  put_grouped_number(value, number, with_k);
}
void put_grouped_word(Value& value, std::uint16_t number, bool with_k = false) {
  put_grouped_number(value, number, with_k);
}

// visible_text, written into the value itself rather than through a heap
// text.
void put_visible(Value& value, std::string_view text) {
  const std::size_t n = text.size() < Value::capacity ? text.size() : Value::capacity;
  for (std::size_t i = 0; i < n; ++i) value.data[i] = visible_char(text[i]);
  value.len = static_cast<std::uint8_t>(n);
}

// Bytes of an MBF double shown as kilobytes: grouped, with k.
void put_kilobytes(Value& value, const std::uint8_t bytes[8]) {
  std::int32_t k = long_of_mbf_double(bytes) / 1024;
  put_grouped(value, text_of_long(k).view(), true);
}

// Sets value to the replacement of macro number; false when the value does
// not exist yet (PCBOARD.DAT not read), which leaves the macro in the text.
// Every name has its case (no default), so a name added without one is a
// compiler warning.
bool replacement_of(Macro number, Value& value) {
  const PcbSysRecord& sys = session.pcb_sys;
  const UserRecord& user = session.user_record;
  const PcbDatConfig& dat = session.pcb_dat;
  auto heap = [&](const HeapText& h) {
    if (!h.exists()) return false;
    value = h.view();
    return true;
  };
  value.clear();
  switch (number) {
    case dollar_2: value = macro_arg2.view(); break;
    case dollar_3: value = macro_arg3.view(); break;
    case dollar_4: value = macro_arg4.view(); break;
    case dollar_5w: put_grouped_word(value, macro_arg5); break;
    case dollar_6w: put_grouped_word(value, macro_arg6); break;
    case dollar_7l: put_grouped(value, text_of_long(macro_arg7).view()); break;
    case dollar_8s: put_grouped(value, text_of_mbf_single(macro_arg8).view()); break;
    case dollar_c:
    case at_bps: value = trim_right(sys.connect_speed_field.view()); break;
    case dollar_b: value = trim_right(sys.dte_speed.view()); break;
    case dollar_n: put_grouped_integer(value, com.port); break;
    case dollar_r: value = door_res_name.view(); break;
    case dollar_at:
      value = "@";
      value.append(session.system_dir.view());
      value.append("\\$DOOR.NAM");
      break;
    case dollar_first:
    case at_first: put_visible(value, session.first_name.view()); break;
    case dollar_scratch: value = scratch_name.view(); break;
    case dollar_mail: value = mail_name.view(); break;
    case dollar_sysop: return heap(dat.sysop_name);
    case dollar_name:
    case at_user: put_visible(value, session.full_name.view()); break;
    case dollar_conf: value = text_of_integer(user.conf_byte).view(); break;
    case dollar_time:
    case at_timeleft: put_grouped_integer(value, sys.minutes_left_field.get()); break;
    case dollar_node: return heap(dat.node_id);
    case dollar_confnum: put_grouped_integer(value, session.conference); break;
    case at_boardname: return heap(dat.host_board_name);
    case at_bytelimit:
      if (sys.download_k.get() == 32767) value = "Unlimited";
      else put_grouped_integer(value, sys.download_k.get(), true);
      break;
    case at_bytesleft:
      if (sys.download_k.get() == 32767) value = "Unlimited";
      else put_grouped_word(value, bytes_left_k(), true);
      break;
    case at_city: put_visible(value, trim_right(user.city.view())); break;
    case at_dataphone: put_visible(value, trim_right(user.data_phone.view())); break;
    case at_daybytes: put_kilobytes(value, user.daily_bytes); break;
    case at_dlbytes: put_kilobytes(value, user.total_down_bytes); break;
    case at_dlfiles: put_grouped_word(value, user.downloads.word()); break;
    case at_expdate: put_visible(value, date_of_yymmdd(user.expiry_date.view()).view()); break;
    case at_homephone: put_visible(value, trim_right(user.home_phone.view())); break;
    case at_inconf: break;
    case at_lastdateon: put_visible(value, date_of_yymmdd(user.last_date_on.view()).view()); break;
    case at_lasttimeon: put_visible(value, user.last_time_on.view()); break;
    case at_numcalls: put_grouped(value, text_of_long(number_of_calls()).view()); break;
    case at_numtimeson: put_grouped_word(value, user.times_on.word()); break;
    case at_security: put_grouped_integer(value, session.security_level); break;
    case at_sysdate: value = date_text().view(); break;
    case at_systime: value = time_text().view(); break;
    case at_timelimit: put_grouped_integer(value, sys.time_allowed.get()); break;
    case at_timeused: put_grouped_integer(value, minutes_used()); break;
    case at_upbytes: put_kilobytes(value, user.total_up_bytes); break;
    case at_upfiles: put_grouped_word(value, user.uploads.word()); break;
    case dollar_lastmsgno: put_grouped(value, text_of_long(last_message_number).view()); break;
    case dollar_msgcount: put_grouped(value, text_of_mbf_single(message_count).view()); break;
    case dollar_yes: value = "YES"; break;
    case dollar_no: value = "NO"; break;
    case at_event: value = dat.event_time.view(); break;
    case dollar_red:
    case dollar_green:
    case dollar_yellow:
    case dollar_blue:
    case dollar_magenta:
    case dollar_cyan:
    case dollar_white:
    case dollar_gray: value = colour_text(number - dollar_red + 1).view(); break;
    case dollar_default: value = colour_text(0).view(); break;
    case at_cls:
      value = "\x1b[2J\x0c";
      line_count = line_count_first_line;
      break;
    case dollar_clreol: value = "\x1b[K"; break;
    case dollar_nonstop: line_count = line_count_non_stop; break;
    case at_more: force_more(); break;
    case at_wait: wait_for_enter(); break;
    case dollar_play: value = session.start_dir.view(); break;
    case at_beep: beep(); break;
    // Scanned by scan_ifmember and scan_at_x.
    case dollar_ifmember:
    case at_x:
    case macro_none:
    case macro_past_last: break;
  }
  return true;
}

// $IFMEMBER-n$: the digits after the name and the one character after them
// go; the name becomes YES or "NO " for a conference the kit knows, and stays
// (to be scanned again at the next restart) for one it does not.
void scan_ifmember(Str255& work) {
  const std::string_view name = macro_names[dollar_ifmember - 1];
  for (int done = 0; done < 10; ++done) {
    std::size_t at = find_text(work.view(), name);
    if (at == std::string::npos) return;
    std::size_t digits_at = at + name.size();
    std::size_t end = digits_at;
    int n = 0;
    while (end < work.size() && work[end] >= '0' && work[end] <= '9') {
      n = (n * 10 + (work[end] - '0')) & 0x7FFF;
      ++end;
    }
    // The digits and the single character that follows them.
    work.erase(digits_at, end - digits_at + (end < work.size() ? 1 : 0));
    if (n < 0 || n > highest_conference) return;
    std::string value = member_of_conference(n) ? "YES" : "NO ";
    std::string s = work.str();
    s.replace(at, name.size(), value);
    work = s;
  }
}

// Every @X code: its four characters translated, up to ten occurrences of the
// same code at a time, until no @X is left. An invalid or cut-off code
// translates to nothing and so disappears.
void scan_at_x(Str255& work) {
  // Each search is from the start; but the text before the last code found
  // holds no "@X", and the code's translation can only make one with the
  // character just before it.
  std::size_t from = 0;
  for (;;) {
    const std::size_t found = find_text(work.view().substr(from), "@X");
    if (found == std::string::npos) return;
    const std::size_t at = from + found;
    const Text<4> code = work.view().substr(at, 4);
    replace_text(work, code, at_x_text(code).view());
    from = at > 0 ? at - 1 : 0;
  }
}

// The names of the table that stand in a text, by number. Every name begins
// with "$" or "@" and has a second character, so one look at each of those
// characters, against the few names that begin with it and the character
// after it, finds them all. A scan of a name that is not there does nothing,
// so the passes take the numbers of this set in order and scan only those,
// which keeps the order, the restarts and the budgets while a line costs one
// look over it for each name found rather than a search for each of seventy.
struct NameSet {
  std::uint64_t words[2] = {0, 0};

  void set(int number) { words[number >> 6] |= std::uint64_t{1} << (number & 63); }
  bool test(int number) const { return (words[number >> 6] >> (number & 63)) & 1; }
  // The first number from `from` on in the set; past the table when none.
  int next(int from) const {
    for (int w = from >> 6; w < 2; ++w) {
      std::uint64_t bits = words[w];
      if (w == from >> 6) bits &= ~std::uint64_t{0} << (from & 63);
      if (bits) return w * 64 + std::countr_zero(bits);
    }
    return static_cast<int>(macro_names.size()) + 1;
  }
};
static_assert(macro_names.size() < 128);

// Every name but two runs from its opening "$" or "@" to the next of the same
// character, so the name that starts at a position is told by its length up
// to there, its opening and its second character: a table by those three
// leaves one candidate or none to compare. "$IFMEMBER-" and "@X" have no
// closing character and are looked for as they are.
constexpr bool is_bounded(int number) { return number != dollar_ifmember && number != at_x; }

constexpr std::size_t longest_name = [] {
  std::size_t n = 0;
  for (std::string_view name : macro_names) n = name.size() > n ? name.size() : n;
  return n;
}();

// A bounded name holds its opening character at its two ends only, so in a
// text it stands exactly between two neighbouring marks of that character.
constexpr bool bounded_names_are_closed = [] {
  for (std::size_t i = 0; i < macro_names.size(); ++i) {
    if (!is_bounded(static_cast<int>(i + 1))) continue;
    const std::string_view name = macro_names[i];
    if (name.size() < 3 || name.back() != name[0]) return false;
    if (name.substr(1, name.size() - 2).find(name[0]) != std::string_view::npos) return false;
  }
  return true;
}();
static_assert(bounded_names_are_closed);

constexpr std::size_t name_buckets = 256;
constexpr std::size_t bucket_depth = 4;

constexpr std::size_t bucket_of(char open, std::size_t length, char second) {
  return (open == '@' ? 128u : 0u) | ((length * 31 + static_cast<unsigned char>(second)) & 127u);
}

struct NameIndex {
  std::uint8_t numbers[name_buckets][bucket_depth] = {};  // 0: no name
  bool fits = true;
  constexpr NameIndex() {
    for (std::size_t i = 0; i < macro_names.size(); ++i) {
      const int number = static_cast<int>(i + 1);
      if (!is_bounded(number)) continue;
      const std::string_view name = macro_names[i];
      std::uint8_t* bucket = numbers[bucket_of(name[0], name.size(), name[1])];
      std::size_t k = 0;
      while (k < bucket_depth && bucket[k] != 0) ++k;
      if (k == bucket_depth) fits = false;
      else bucket[k] = static_cast<std::uint8_t>(number);
    }
  }
};

constexpr NameIndex name_index;
static_assert(name_index.fits, "a bucket of the name table overflows");

// Whether n bytes (4 to twice the word) of a and b agree, as the two words
// at their ends, which may overlap.
template <class Word>
bool ends_agree(const char* a, const char* b, std::size_t n) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof a0);
  std::memcpy(&a1, a + n - sizeof a1, sizeof a1);
  std::memcpy(&b0, b, sizeof b0);
  std::memcpy(&b1, b + n - sizeof b1, sizeof b1);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether the characters from the third to the last but one of a name of
// the given length and of the text's word agree: at most nine of them, taken
// as two words that overlap, so no loop runs over the characters.
bool same_middle(const char* name, const char* word, std::size_t length) {
  if (length <= 3) return true;
  const std::size_t n = length - 3;
  const char* a = name + 2;
  const char* b = word + 2;
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  return n <= 8 ? ends_agree<std::uint32_t>(a, b, n) : ends_agree<std::uint64_t>(a, b, n);
}
static_assert(longest_name - 3 <= 16, "same_middle compares at most two words");

// The bounded name that the word of a text from one sign to the next of the
// same sign (both included) spells; 0 for none.
int name_of_word(const char* word, std::size_t length) {
  if (length > longest_name) return 0;
  for (std::uint8_t number : name_index.numbers[bucket_of(word[0], length, word[1])]) {
    if (number == 0) break;
    const std::string_view name = macro_names[number - 1];
    // The two ends are signs already; the second character picked the bucket.
    if (name.size() == length && name[1] == word[1] && same_middle(name.data(), word, length)) return number;
  }
  return 0;
}

// Where one sign stands in the work text, in order, and the bounded name
// that each word from one of them to the next spells. A word's name depends
// on its own characters alone, so after a replacement only the words that
// reach into the replaced characters are looked at again.
struct SignMarks {
  std::uint8_t at[Str255::capacity];
  // word[k]: the name from at[k] to at[k + 1], 0 for none; the last mark
  // starts no word, and its entry is not read.
  std::uint8_t word[Str255::capacity];
  int count = 0;

  // Names the words first .. last - 1 (those that exist) from the text.
  void name_words(std::string_view text, int first, int last) {
    if (first < 0) first = 0;
    if (last > count - 1) last = count - 1;
    for (int k = first; k < last; ++k) {
      const std::size_t from = at[k];
      const std::size_t length = at[k + 1] - from + 1u;
      word[k] = static_cast<std::uint8_t>(name_of_word(text.data() + from, length));
    }
  }
};

// The work text and where its "$" and "@" stand, with the names between
// them. The marks are found by one look over the text and then kept up to
// date by each replacement, so neither the names present nor the next
// occurrence of a name need another look over the whole line.
struct Work {
  Str255 text;
  SignMarks dollars;
  SignMarks ats;
  // Whether a "$" stands before an "I", an "@" before an "X": the starts of
  // the two names without a closing sign.
  bool i_after_dollar = false;
  bool x_after_at = false;

  // The marks of a text that is about to become the work text, none of
  // them before first_sign, and the names of the words between them. A line
  // holds few signs: the look goes over it thirty-two characters at a time,
  // then sixteen, the last few in a block of their own filled out with zeros.
  void mark_signs_of(std::string_view from, std::size_t first_sign = 0) {
    // The counts are kept apart from the marks, whose bytes could be any
    // other object's to the compiler, so they stay in registers.
    int dollar_count = 0;
    int at_count = 0;
    i_after_dollar = false;
    x_after_at = false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(from.data());
    auto mark = [&](const BlockSigns& signs, const unsigned char* block, std::size_t at) {
      if (signs.any() == 0) return;
      for (std::size_t h = 0; h < 2; ++h) {
        for (std::uint64_t flags = signs.halves[h] & byte_scan::highs; flags != 0;) {
          const std::size_t i = 8 * h + byte_scan::take_first_flag(flags);
          const std::size_t next = at + i + 1;
          const unsigned char after = next < from.size() ? bytes[next] : 0;
          if (block[i] == '$') {
            dollars.at[dollar_count++] = static_cast<std::uint8_t>(at + i);
            i_after_dollar |= after == 'I';
          } else {
            ats.at[at_count++] = static_cast<std::uint8_t>(at + i);
            x_after_at |= after == 'X';
          }
        }
      }
    };
    std::size_t i = first_sign;
    for (; i + 32 <= from.size(); i += 32) {
      const BlockSigns first(bytes + i);
      const BlockSigns second(bytes + i + 16);
      if ((first.any() | second.any()) == 0) continue;
      mark(first, bytes + i, i);
      mark(second, bytes + i + 16, i + 16);
    }
    for (; i + 16 <= from.size(); i += 16) mark(BlockSigns(bytes + i), bytes + i, i);
    if (i < from.size()) {
      unsigned char last[16] = {};
      text_bytes::move_short(last, bytes + i, from.size() - i);
      mark(BlockSigns(last), last, i);
    }
    dollars.count = dollar_count;
    ats.count = at_count;
    dollars.name_words(from, 0, dollar_count);
    ats.name_words(from, 0, at_count);
  }
  // The signs of sixteen characters: a flag in the top bit of each one's
  // byte of the two halves.
  struct BlockSigns {
    std::uint64_t halves[2];
    explicit BlockSigns(const unsigned char* block) {
      const byte_scan::Block b = byte_scan::load_block(block);
      const auto signs = (b == '$') | (b == '@');
      static_assert(sizeof signs == sizeof halves);
      std::memcpy(halves, &signs, sizeof halves);
    }
    std::uint64_t any() const { return halves[0] | halves[1]; }
  };
  void mark_signs() { mark_signs_of(text.view()); }
};

// The names that stand in the work text: the words' names, and the two
// unbounded ones, the prefix $IFMEMBER- after a "$" and the code @X after an "@".
NameSet names_in(const Work& work) {
  NameSet found;
  const std::string_view text = work.text.view();
  // A name needs its first two characters, so the last one starts none.
  const std::size_t last = text.size() - 1;
  for (int k = 0; k < work.dollars.count; ++k) {
    if (work.dollars.word[k] != 0 && k + 1 < work.dollars.count) found.set(work.dollars.word[k]);
    const std::size_t at = work.dollars.at[k];
    if (at < last && text[at + 1] == 'I' && text.substr(at).starts_with(macro_names[dollar_ifmember - 1]))
      found.set(dollar_ifmember);
  }
  for (int k = 0; k < work.ats.count; ++k) {
    if (work.ats.word[k] != 0 && k + 1 < work.ats.count) found.set(work.ats.word[k]);
    const std::size_t at = work.ats.at[k];
    if (at < last && text[at + 1] == 'X') found.set(at_x);
  }
  return found;
}

// The first occurrence of a bounded name: the first word of its opening
// character that spells it.
std::size_t find_bounded(const Work& work, int number) {
  const SignMarks& marks = macro_names[number - 1][0] == '$' ? work.dollars : work.ats;
  for (int k = 0; k + 1 < marks.count; ++k)
    if (marks.word[k] == number) return marks.at[k];
  return std::string_view::npos;
}

// The marks of one character after old_size characters at `at` became value
// and the text (given as it is now) was kept to new_size: those before stay,
// those of the old characters go, the value's come in (signed: the value
// holds this character), those after move by the difference. The words
// between two marks before, or two after, keep their names; the others, which
// reach into the value, are named again.
void remark(SignMarks& marks, char sign, bool signed_value, std::size_t at, std::size_t old_size,
            std::string_view value, std::string_view text) {
  const std::size_t new_size = text.size();
  int k = 0;
  while (k < marks.count && marks.at[k] < at) ++k;
  int from = k;
  while (from < marks.count && marks.at[from] < at + old_size) ++from;
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(value.size()) - static_cast<std::ptrdiff_t>(old_size);
  if (!signed_value) {
    // Nothing comes in, so the marks after close up in place.
    int n = k;
    for (; from < marks.count; ++from) {
      const std::size_t to = static_cast<std::size_t>(marks.at[from] + shift);
      if (to >= new_size) break;
      marks.at[n] = static_cast<std::uint8_t>(to);
      marks.word[n++] = marks.word[from];
    }
    marks.count = n;
    marks.name_words(text, k - 1, k);
    return;
  }
  std::uint8_t after_at[Str255::capacity];
  std::uint8_t after_word[Str255::capacity];
  const int after_count = marks.count - from;
  for (int i = 0; i < after_count; ++i) {
    after_at[i] = marks.at[from + i];
    after_word[i] = marks.word[from + i];
  }
  int n = k;
  for (std::size_t i = 0; i < value.size() && at + i < new_size; ++i)
    if (value[i] == sign) marks.at[n++] = static_cast<std::uint8_t>(at + i);
  const int value_end = n;
  for (int i = 0; i < after_count; ++i) {
    const std::size_t to = static_cast<std::size_t>(after_at[i] + shift);
    if (to >= new_size) break;
    marks.at[n] = static_cast<std::uint8_t>(to);
    marks.word[n++] = after_word[i];
  }
  marks.count = n;
  marks.name_words(text, k - 1, value_end);
}

// Which signs a value holds.
struct ValueSigns {
  bool dollar = false;
  bool at = false;
  explicit ValueSigns(std::string_view value) {
    for (char c : value) {
      dollar |= c == '$';
      at |= c == '@';
    }
  }
};

// The old_size characters at `at` become value; the text keeps its first 255
// characters, as an assignment of the joined text would. The value is never
// part of the work text.
void replace_at(Work& work, std::size_t at, std::size_t old_size, std::string_view value, ValueSigns signs) {
  Str255& text = work.text;
  const std::size_t capacity = Str255::capacity;
  const std::size_t after = text.size() - at - old_size;
  const std::size_t joined = at + value.size() + after;
  const std::size_t new_size = joined < capacity ? joined : capacity;
  const std::size_t value_end = at + value.size();
  if (value_end < capacity && after > 0 && value.size() != old_size)
    text_bytes::move(text.data + value_end, text.data + at + old_size, new_size - value_end);
  const std::size_t shown = value_end < capacity ? value.size() : capacity - at;
  if (shown > 0) std::memcpy(text.data + at, value.data(), shown);
  text.len = static_cast<std::uint8_t>(new_size);
  remark(work.dollars, '$', signs.dollar, at, old_size, value, text.view());
  remark(work.ats, '@', signs.at, at, old_size, value, text.view());
}

// replace_text for a bounded name: its first occurrence replaced, searching
// again from the start each time, at most 10 times.
void replace_name(Work& work, int number, std::string_view value) {
  const std::size_t name_size = macro_names[number - 1].size();
  const ValueSigns signs(value);
  for (int round = 0; round < 10; ++round) {
    const std::size_t at = find_bounded(work, number);
    if (at == std::string_view::npos) return;
    replace_at(work, at, name_size, value, signs);
  }
}

// A data value's "$" and "@" enter the work text as two bytes that the text
// does not hold (a value holds no control characters), so no later scan can
// take them for a name or a colour code; they become signs again at the end.
struct DataSigns {
  std::string_view text;  // the text being expanded, as given
  char dollar = 0;
  char at = 0;
  bool chosen = false;
  bool used = false;

  explicit DataSigns(std::string_view given) : text(given) {}

  // The first two control characters the text does not hold, none of which
  // any value brings in (BEL, BS, TAB, LF, FF, CR, ^Z and ESC are kept out).
  // Looked for only once a value holds a sign, which names seldom do.
  void choose() {
    chosen = true;
    bool held[32] = {};
    for (char c : text)
      if (static_cast<unsigned char>(c) < 32) held[static_cast<unsigned char>(c)] = true;
    for (char c = 1; c < 32 && at == 0; ++c) {
      if (held[static_cast<unsigned char>(c)] || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 ||
          c == 26 || c == 27)
        continue;
      if (dollar == 0) dollar = c;
      else at = c;
    }
  }
  void stand_in(Value& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c != '$' && c != '@') continue;
      if (!chosen) choose();
      if (at == 0) return;
      value.data[i] = c == '$' ? dollar : at;
      used = true;
    }
  }
  void restore(Str255& work) const {
    if (!used) return;
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (work[i] == dollar) work.data[i] = '$';
      else if (work[i] == at) work.data[i] = '@';
    }
  }
};

// Scans one macro that names_in found; the set then describes the new text.
void scan_present(Work& work, int number, NameSet& present, DataSigns& data) {
  if (number == dollar_ifmember || number == at_x) {
    if (number == dollar_ifmember) scan_ifmember(work.text);
    else scan_at_x(work.text);
    work.mark_signs();
  } else {
    Value value;
    if (replacement_of(static_cast<Macro>(number), value)) {
      if (is_data(number)) data.stand_in(value);
      replace_name(work, number, value.view());
    }
    if (is_action(number)) replace_name(work, number, "");
  }
  present = names_in(work);
}

// The passes over a work text whose names names_in found: the first from
// $5W$ on with its restarts, then $2$, $3$ and $4$ once each.
void expand_in_turn(Work& work, NameSet present, DataSigns& data) {
  int restarts = 1;
  for (int number = present.next(dollar_5w); number <= macro_count; number = present.next(number + 1)) {
    scan_present(work, number, present, data);
    if (number > dollar_5w && restarts < 20) {
      ++restarts;
      number = dollar_5w - 1;  // the next one looked for is $5W$ again
    }
  }
  for (int number = dollar_2; number <= dollar_4; ++number) {
    if (present.test(number)) scan_present(work, number, present, data);
  }
  data.restore(work.text);
}

// --- The shortcut for names that stand apart ------------------------------
//
// Most lines hold a few names, each with a value that holds no sign, set
// apart by text that no name is made of: "$FIRST$, you have @TIMELEFT@
// minutes". There the passes come to this: every name is scanned once, in
// the table's order, and each scan replaces all of its occurrences (at most
// ten) and brings in no name, so the line is the text with every occurrence
// replaced by its value at once. expand_apart builds that line in one go
// where it can show that the passes would do so, and leaves the rest to them;
// it pays on every line of BM_DisplayFile_1MiB that holds a macro and on
// BM_ExpandMacros' prompt and status lines (bench/macros_perftest.cc).
//
// What a scan replaces goes and its value comes in without a sign, so the
// marks only ever go. A word between two marks is then either as it stood,
// and spells no name unless it is an occurrence, or it takes in a value: a
// word that joined over a replaced occurrence, or one of the other sign
// around it. Such a word spells no name when it holds, between its signs, a
// character that no name holds there: in the value, or in the text between
// the occurrence and the sign next to it on either side, which no
// replacement reaches. With no sign at all on one side no word takes in the
// value. The two names without a closing sign need their own look: "@X"
// after an "@" whose next character a value brings in, and "$IFMEMBER-"
// after a "$" whose next nine characters a value could make.

// What each character is to the shortcut: a sign, a character that some
// bounded name holds between its signs, or one that no name holds there.
enum CharKind : std::uint8_t { kind_in_names = 0, kind_in_no_name = 1, kind_sign = 2 };

constexpr std::array<std::uint8_t, 256> char_kinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds.fill(kind_in_no_name);
  for (std::size_t i = 0; i < macro_names.size(); ++i) {
    if (!is_bounded(static_cast<int>(i + 1))) continue;
    const std::string_view name = macro_names[i];
    for (char c : name.substr(1, name.size() - 2)) kinds[static_cast<unsigned char>(c)] = kind_in_names;
  }
  kinds['$'] = kind_sign;
  kinds['@'] = kind_sign;
  return kinds;
}();

std::uint8_t kind_of(char c) { return char_kinds[static_cast<unsigned char>(c)]; }

// Whether the text from `from` on, going by step (1 or -1), reaches a
// character that no name holds, or the text's end, before it reaches a sign.
bool closed_side(std::string_view text, std::ptrdiff_t from, std::ptrdiff_t step) {
  for (std::ptrdiff_t i = from; i >= 0 && i < static_cast<std::ptrdiff_t>(text.size()); i += step) {
    const std::uint8_t kind = kind_of(text[static_cast<std::size_t>(i)]);
    if (kind != kind_in_names) return kind == kind_in_no_name;
  }
  return true;
}

// Whether a text holds a "$" or an "@", looked at eight characters at a
// time (the last eight, or two fours, overlapping what came before).
bool holds_sign(std::string_view text) {
  auto signs = [](std::uint64_t w) { return byte_scan::equal_bytes(w, '$') | byte_scan::equal_bytes(w, '@'); };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
      if (signs(byte_scan::load_word(p + i)) != 0) return true;
    return i < n && signs(byte_scan::load_word(p + n - 8)) != 0;
  }
  if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    return signs(first | std::uint64_t{last} << 32) != 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == '$' || p[i] == '@') return true;
  return false;
}

// A name as it stands in the work text: its first and last character.
struct Occurrence {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t number;
};

// A line of at most this many different names takes the shortcut.
constexpr int apart_values = 8;

// The values of the names present, each worked out once in the order the
// passes scan them: false where a pass would act, or leave the name standing,
// or take in a sign.
struct ApartValues {
  Value values[apart_values];
  std::uint8_t slot[macro_count + 1];
  int count = 0;

  bool add(int number) {
    if (count == apart_values || is_action(number)) return false;
    Value& value = values[count];
    if (!replacement_of(static_cast<Macro>(number), value)) return false;
    if (holds_sign(value.view())) return false;
    slot[number] = static_cast<std::uint8_t>(count++);
    return true;
  }
  // Whether a value holds a character that no name holds.
  bool strange(int number) const {
    for (char c : values[slot[number]].view())
      if (kind_of(c) == kind_in_no_name) return true;
    return false;
  }
  bool work_out(const NameSet& present) {
    for (int number = present.next(dollar_5w); number <= macro_count; number = present.next(number + 1))
      if (!add(number)) return false;
    for (int number = dollar_2; number <= dollar_4; ++number)
      if (present.test(number) && !add(number)) return false;
    return true;
  }
};

// The occurrences of one sign's names, in order, into found from `count`
// on; false where two of them share a sign (the first one's scan takes the
// other's sign away).
bool occurrences_of(const SignMarks& marks, Occurrence* found, int& count) {
  int n = count;
  const int words = marks.count - 1;
  bool last_named = false;
  for (int k = 0; k < words; ++k) {
    const std::uint8_t number = marks.word[k];
    if (number == 0) {
      last_named = false;
      continue;
    }
    if (last_named) return false;
    last_named = true;
    found[n++] = Occurrence{marks.at[k], marks.at[k + 1], number};
  }
  count = n;
  return true;
}

// Whether the passes would leave the occurrence's value where it stands:
// no word that takes it in can spell a name, and no "@X" or "$IFMEMBER-"
// starts at a sign just before it.
bool stands_apart(std::string_view text, const Occurrence& o, const ApartValues& values) {
  const std::uint8_t slot = values.slot[o.number];
  const std::string_view value = values.values[slot].view();
  if (o.first > 0) {
    const char before = text[o.first - 1];
    if (before == '$' || before == '@') {
      if (value.empty() || value[0] == (before == '@' ? 'X' : 'I')) return false;
    }
  }
  return closed_side(text, o.first - 1, -1) || closed_side(text, o.last + 1, 1) || values.strange(o.number);
}

// The occurrences of a text in the text's order, and their names, where the
// passes would keep every one as it stands until its own scan and scan it
// once with all the others of its name: no two share a sign, none has more
// than ten, and neither name without a closing sign is there or can be
// made. Nothing here depends on a value. No occurrence holds a sign of the
// other kind but $@$, whose value holds one, so the two kinds never overlap.
bool names_apart(std::string_view text, const Work& work, Occurrence* found, int& count, NameSet& present) {
  // "@X" after an "@"; "$IFMEMBER-" after a "$", or a "$" and an "I" that
  // start it once a value makes the rest, which takes a sign among the next
  // nine characters.
  if (work.x_after_at) return false;
  for (int k = 0; work.i_after_dollar && k < work.dollars.count; ++k) {
    const std::size_t at = work.dollars.at[k];
    if (at + 1 < text.size() && text[at + 1] == 'I') {
      const std::string_view next = text.substr(at + 2, 8);
      if (text.substr(at).starts_with(macro_names[dollar_ifmember - 1]) || next.find('$') != std::string_view::npos ||
          next.find('@') != std::string_view::npos)
        return false;
    }
  }
  Occurrence ats[Str255::capacity / 3 + 1];
  int dollar_count = 0;
  int at_count = 0;
  if (!occurrences_of(work.dollars, found, dollar_count) || !occurrences_of(work.ats, ats, at_count)) return false;
  if (at_count > 0) {
    // The "@" ones merged in from the back, where the list has room.
    int d = dollar_count - 1;
    for (int to = dollar_count + at_count - 1, a = at_count - 1; a >= 0; --to)
      found[to] = d >= 0 && found[d].first > ats[a].first ? found[d--] : ats[a--];
  }
  count = dollar_count + at_count;
  for (int i = 0; i < count; ++i) present.set(found[i].number);
  if (count > 10) {
    std::uint8_t seen[macro_count + 1] = {};
    for (int i = 0; i < count; ++i)
      if (++seen[found[i].number] > 10) return false;
  }
  return true;
}

// The text with every occurrence replaced by its value; false, leaving the
// text and every value's effect as they were, where the passes could give
// anything else. The colour words' values set the colour last asked for, so
// a shortcut given up puts it back for the passes to set. A line whose
// values are no longer than their names is built where it stands, from the
// left; any other in the work text, then copied back.
bool expand_apart(Text<255>& text, Work& work) {
  Occurrence occurrences[Str255::capacity / 3 + 1];
  int count = 0;
  NameSet present;
  if (!names_apart(text.view(), work, occurrences, count, present)) return false;
  const Text<30> colour_before = last_colour;
  ApartValues values;
  // The text must never reach its cut, whatever order the occurrences go in.
  std::size_t longest = text.size();
  bool apart = values.work_out(present);
  for (int i = 0; apart && i < count; ++i) {
    const Occurrence& o = occurrences[i];
    apart = stands_apart(text.view(), o, values);
    const std::size_t size = values.values[values.slot[o.number]].size();
    const std::size_t name_size = o.last - o.first + 1u;
    if (size > name_size) longest += size - name_size;
  }
  if (!apart || longest > Str255::capacity) {
    last_colour = colour_before;
    return false;
  }
  // Each occurrence's value in its place. In place, what is written never
  // passes what is still to be read: each value is at most its name.
  const bool in_place = longest == text.size();
  char* const start = in_place ? text.data : work.text.data;
  char* to = start;
  auto put = [&to](const char* from, std::size_t n) {
    text_bytes::move(to, from, n);
    to += n;
  };
  std::size_t done = 0;
  for (int i = 0; i < count; ++i) {
    const Occurrence& o = occurrences[i];
    put(text.data + done, o.first - done);
    const Value& value = values.values[values.slot[o.number]];
    put(value.data, value.size());
    done = o.last + 1u;
  }
  put(text.data + done, text.size() - done);
  const auto size = static_cast<std::uint8_t>(to - start);
  if (in_place) {
    text.len = size;
  } else {
    work.text.len = size;
    text = work.text;
  }
  return true;
}

// The expansion of a text that holds a sign, the first of them at or after
// first_sign. Out of line: most texts hold none, and the work text and the
// shortcut's tables would make their look dearer.
[[gnu::noinline]] void expand_signed(Text<255>& text, std::size_t first_sign, bool shortcut) {
  if (session.capture_open && session.pcb_sys.language_field[0] != ' ' && text.starts_with("{")) return;
  Work work;
  work.mark_signs_of(text.view(), first_sign);
  if (shortcut && expand_apart(text, work)) return;
  work.text = text;
  const NameSet present = names_in(work);
  DataSigns data(text.view());
  expand_in_turn(work, present, data);
  text = work.text;
}

void expand(Text<255>& text, bool shortcut) {
  // A library search for "$" finds most texts' first sign, or tells that
  // there is none; then the look at every sign can start at the text's
  // start, or at its first "@".
  const std::string_view view = text.view();
  if (std::memchr(view.data(), '$', view.size()) != nullptr) {
    expand_signed(text, 0, shortcut);
  } else if (const void* at = std::memchr(view.data(), '@', view.size()); at != nullptr) {
    expand_signed(text, static_cast<std::size_t>(static_cast<const char*>(at) - view.data()), shortcut);
  }
}

}  // namespace

void expand_macros(Text<255>& text) { expand(text, true); }

void expand_macros_in_turn(Text<255>& text) { expand(text, false); }
