// DOOR32.SYS and DOOR.SYS as hosts on Linux write them: LF or CR LF line ends,
// fields a host leaves blank, WWIV's seconds, Icy Board's 51-line DOOR.SYS.
// Nothing here touches a file: the run reads the bytes and hands them over.
#include "door/drop_file.h"

#include <cstddef>

#include "foundation/text_helpers.h"

namespace {

// Turns the bytes of a DOOR32.SYS or DOOR.SYS into a DropFileCaller, and puts a few changed values
// back into the bytes of a DOOR.SYS. parse_drop_file splits the text into lines, clears the caller
// and the fault, and gives both to the parser for the kind. The parsers read through a LineReader
// and stop at the first required line that does not hold, so after a false the caller may be half
// filled. DOOR.SYS fields are numbered as in the full layout and mapped by door_sys_line, which
// needs short_door_sys set first; door_sys_written_back relies on the same flag from the earlier
// parse.
constexpr int max_minutes = 32767;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the argument's own storage and lives no longer than that.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool has_control(std::string_view s) {
  for (char c : s)
    if (is_control_char(c)) return true;
  return false;
}

// A whole number: an optional sign and one to nine digits, nothing else.
bool whole(std::string_view s, long& value) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A lone sign is empty by now and is refused. Nine digits reach at most 999,999,999, which fits
  // a 32-bit long, so the loop needs no overflow check; leading zeros count towards the nine.
  if (s.empty() || s.size() > 9) return false;
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Set only on success: a refused text leaves value as the caller had it.
  value = negative ? -n : n;
  return true;
}

// Only the ASCII letters change, whatever the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool same_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// MM/DD/YY, MM-DD-YY or MM-DD-YYYY as YYMMDD; "" for anything else and for
// the zero date hosts write when there is none.
std::string yymmdd_of(std::string_view s) {
  if (s.size() != 8 && s.size() != 10) return "";
  const char sep = s[2];
  if ((sep != '/' && sep != '-') || s[5] != sep) return "";
  // Places 6 and 7 are the year in the short form and the century in the long one; the test after
  // this covers the long form's last two digits.
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (s[i] < '0' || s[i] > '9') return "";
  if (s.size() == 10 && (s[8] < '0' || s[8] > '9' || s[9] < '0' || s[9] > '9')) return "";
  // The century is dropped: 01-15-1992 and 01/15/92 both become 920115.
  const std::string_view year = s.size() == 10 ? s.substr(8, 2) : s.substr(6, 2);
  std::string d = std::string(year) + std::string(s.substr(0, 2)) + std::string(s.substr(3, 2));
  // Month and day are what is tested, so 00/00/00 and 00-00-1900 both mean no date.
  if (d.substr(2) == "0000") return "";
  return d;
}

// The lines of a file and the fault of the first one that does not hold.
struct LineReader {
  // Both members are references: the lines and the fault must outlive the reader.
  const std::vector<std::string>& lines;
  DropFileFault& fault;

  bool missing(int line) const { return line < 1 || line > static_cast<int>(lines.size()); }
  // A missing line reads as empty, so fields past the end of a short file need no test of their
  // own.
  std::string_view at(int line) const { return missing(line) ? std::string_view() : trimmed(lines[line - 1]); }

  // The result is false in every case, so a parser can record the fault and leave in one return.
  bool fail(int line, std::string what) {
    fault.line = line;
    fault.what = std::move(what);
    return false;
  }
  bool need(int line) { return missing(line) ? fail(line, "the line is missing") : true; }
  // A missing line is no fault here and gives an empty string; where the line must exist, need has
  // to be asked first.
  bool text(int line, std::string& value) {
    const std::string_view v = at(line);
    if (has_control(v)) return fail(line, "a control character in the text");
    value = std::string(v);
    return true;
  }
  bool number(int line, long low, long high, long& value) {
    if (!need(line)) return false;
    if (!whole(at(line), value)) return fail(line, "not a number");
    if (value < low || value > high) return fail(line, "out of range");
    return true;
  }
  // A field hosts may leave blank or fill with something else: the default
  // then, never a fault.
  long optional(int line, long low, long high, long otherwise) const {
    long value = 0;
    // A number out of range also gives the default, not the nearest bound: 300 for a page length
    // of 0 to 255 becomes 0.
    if (!whole(at(line), value) || value < low || value > high) return otherwise;
    return value;
  }
  bool yes(int line) const {
    const std::string_view v = at(line);
    // Only the first letter counts, in either case.
    return !v.empty() && upper(v.front()) == 'Y';
  }
};

// Hosts' zero or negative numbers become user 1. The upper bound is the caller's business: both
// parsers keep n within 65535 before the cast to 16 bits.
int user_number_of(long n) { return n <= 0 ? 1 : static_cast<int>(n); }

bool parse_door32(LineReader& r, DropFileCaller& c) {
  long n = 0;
  if (r.missing(11)) return r.fail(static_cast<int>(r.lines.size()) + 1, "the line is missing");
  if (!r.number(1, -999999999, 999999999, n)) return false;
  c.comm_type = static_cast<int>(n);
  // A blank handle and a negative one both end as -1.
  if (r.at(2).empty()) {
    c.handle = -1;
  } else {
    if (!r.number(2, -999999999, 999999999, n)) return false;
    c.handle = n < 0 ? -1 : static_cast<int>(n);
  }
  if (!r.text(3, c.baud) || !r.text(4, c.board_name)) return false;
  c.wwiv = c.board_name.rfind("WWIV", 0) == 0;
  if (r.at(5).empty()) n = 1;
  else if (!r.number(5, 0, 65535, n)) return false;
  c.user_number = static_cast<std::uint16_t>(user_number_of(n));
  if (!r.text(6, c.name) || !r.text(7, c.alias)) return false;
  if (c.name.empty()) c.name = c.alias;
  if (c.name.empty()) return r.fail(6, "no caller name");
  if (!r.number(8, 0, 255, n)) return false;
  c.security = static_cast<int>(n);
  // WWIV counts the time left in seconds.
  if (!r.number(9, 0, c.wwiv ? 999999999L : max_minutes, n)) return false;
  // Part minutes are dropped: 3599 seconds leave 59 minutes.
  if (c.wwiv) n /= 60;
  // The seconds were let through with a wider range, so the limit is applied again to the minutes:
  // 1,966,079 seconds give 32767 and pass, one more gives 32768 and is refused.
  if (n > max_minutes) return r.fail(9, "out of range");
  c.minutes_left = static_cast<int>(n);
  if (!r.number(10, 0, 4, n)) return false;
  c.graphics = n == 0 ? 'N' : 'Y';
  if (!r.number(11, 0, 65535, n)) return false;
  c.node = static_cast<int>(n);
  return true;
}

bool parse_door_sys(LineReader& r, DropFileCaller& c) {
  const std::string_view fifth = r.at(5);
  c.short_door_sys = fifth.size() == 1 && (upper(fifth[0]) == 'Y' || upper(fifth[0]) == 'N');
  auto at = [&c](int line) { return door_sys_line(c, line); };
  // Everything up to the graphics field must be present: 20 lines in the full layout, 19 in the
  // short one. Later lines may be absent.
  const int last_needed = at(20);
  for (int line = 1; line <= last_needed; ++line)
    if (!r.need(line)) return false;
  long n = 0;
  if (!r.text(at(2), c.baud)) return false;
  if (!r.number(4, 0, 65535, n)) return false;
  c.node = static_cast<int>(n);
  if (!r.text(at(10), c.name) || !r.text(at(36), c.alias)) return false;
  if (c.name.empty()) c.name = c.alias;
  if (c.name.empty()) return r.fail(at(10), "no caller name");
  if (!r.text(at(11), c.city) || !r.text(at(12), c.home_phone) || !r.text(at(13), c.data_phone) ||
      !r.text(at(35), c.sysop_name) || !r.text(at(50), c.comment))
    return false;
  if (!r.number(at(15), 0, 255, n)) return false;
  c.security = static_cast<int>(n);
  if (!r.number(at(19), 0, max_minutes, n)) return false;
  c.minutes_left = static_cast<int>(n);
  const std::string_view g = r.at(at(20));
  if (same_nocase(g, "GR")) c.graphics = 'Y';
  else if (same_nocase(g, "NG")) c.graphics = 'N';
  else if (same_nocase(g, "7E")) c.graphics = '7';
  else return r.fail(at(20), "not GR, NG or 7E");

  // From here on a blank, odd or absent field takes a default and no longer refuses the caller.
  c.times_on = static_cast<int>(r.optional(at(16), 0, 65535, 0));
  c.last_date_on = yymmdd_of(r.at(at(17)));
  c.page_length = static_cast<int>(r.optional(at(21), 0, 255, 0));
  c.expert = r.yes(at(22));
  c.expiry_date = yymmdd_of(r.at(at(25)));
  c.user_number = static_cast<std::uint16_t>(user_number_of(r.optional(at(26), 0, 65535, 1)));
  c.uploads = static_cast<int>(r.optional(at(28), 0, 65535, 0));
  c.downloads = static_cast<int>(r.optional(at(29), 0, 65535, 0));
  c.kb_today = r.optional(at(30), 0, 999999999, 0);
  // The accepted range starts at 0, so -1 can only mean that the host gave no usable figure.
  c.kb_per_day = r.optional(at(31), 0, 999999999, -1);
  c.error_corrected = r.yes(at(38));
  c.credit_minutes = static_cast<int>(r.optional(at(42), -999999999, 999999999, 0));
  c.kb_uploaded = r.optional(at(48), 0, 999999999, 0);
  c.kb_downloaded = r.optional(at(49), 0, 999999999, 0);
  return true;
}

}  // namespace

std::vector<std::string> drop_file_lines(std::string_view bytes) {
  // Text ends at the Ctrl-Z byte, the DOS end-of-file mark; anything after it is ignored.
  const std::size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    // A CR is part of the line end only before an LF; a last line without LF keeps its CR.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    // A final LF leaves nothing to read and so adds no empty line: "a\nb\n" gives two lines.
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

bool parse_drop_file(DropFileKind kind, std::string_view bytes, DropFileCaller& caller, DropFileFault& fault) {
  const std::vector<std::string> lines = drop_file_lines(bytes);
  caller = DropFileCaller{};
  caller.kind = kind;
  fault = DropFileFault{};
  LineReader r{lines, fault};
  return kind == DropFileKind::door32 ? parse_door32(r, caller) : parse_door_sys(r, caller);
}

int door_sys_line(const DropFileCaller& caller, int line) {
  if (!caller.short_door_sys || line < 5) return line;
  return line == 5 ? 0 : line - 1;
}

std::string door_sys_written_back(std::string_view original, const DropFileCaller& caller, int security,
                                  std::string_view expiry_yymmdd, int credit_minutes) {
  const int security_line = door_sys_line(caller, 15);
  const int expiry_line = door_sys_line(caller, 25);
  const int credit_line = door_sys_line(caller, 42);
  std::string expiry;
  // Any other length, such as an empty date, leaves the host's own expiry line as it is. 920115 is
  // written as 01/15/92.
  if (expiry_yymmdd.size() == 6) {
    expiry = std::string(expiry_yymmdd.substr(2, 2)) + "/" + std::string(expiry_yymmdd.substr(4, 2)) + "/" +
             std::string(expiry_yymmdd.substr(0, 2));
  }
  const std::size_t end = original.find('\x1a');
  const std::string_view text = original.substr(0, end);
  std::string out;
  out.reserve(original.size() + 16);
  std::size_t at = 0;
  // Only lines that exist are replaced: when the file stops before the credit line, none is added
  // for it.
  for (int line = 1; at < text.size(); ++line) {
    const std::size_t lf = text.find('\n', at);
    std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    std::size_t body_end = stop;
    if (lf != std::string_view::npos && body_end > at && text[body_end - 1] == '\r') --body_end;
    const std::string_view body = text.substr(at, body_end - at);
    if (line == security_line) out += std::to_string(security);
    else if (line == expiry_line && !expiry.empty()) out += expiry;
    else if (line == credit_line) out += std::to_string(credit_minutes);
    else out += body;
    // The line end is copied from the original, so LF and CR LF survive line by line, and a last
    // line without an end stays without one.
    out += text.substr(body_end, (lf == std::string_view::npos ? stop : lf + 1) - body_end);
    at = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  // The Ctrl-Z and whatever follows it go back unchanged.
  if (end != std::string_view::npos) out += original.substr(end);
  return out;
}

bool drop_file_kind_of_name(std::string_view name, DropFileKind& kind) {
  if (same_nocase(name, "DOOR32.SYS")) {
    kind = DropFileKind::door32;
    return true;
  }
  if (same_nocase(name, "DOOR.SYS")) {
    kind = DropFileKind::door_sys;
    return true;
  }
  // The whole name is compared, so one with a directory in front does not match; kind is left
  // untouched then.
  return false;
}
