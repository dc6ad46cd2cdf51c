// HVKCHARSET=auto: the question that finds out whether the caller's terminal
// takes UTF-8 (one character whose UTF-8 form is two bytes, then a cursor
// position request), the reading of its answer, and the bytes that wipe what
// the question may have left on the screen. The line layer alone uses it; it
// sends the bytes and waits for the answer.
#pragma once

#include <cstddef>
#include <cstdint>

// CR, U+00E9 in UTF-8, and ESC [ 6 n. A UTF-8 terminal shows one glyph and
// reports column 2; a code-page-437 or Latin terminal shows two and reports 3.
constexpr std::uint8_t charset_probe_question[] = {'\r', 0xC3, 0xA9, 0x1B, '[', '6', 'n'};
// A terminal that knows no ESC sequences shows the question as six glyphs
// ("├⌐←[6n"); eight spaces between two CRs cover them on any terminal.
constexpr std::uint8_t charset_probe_wipe[] = {'\r', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\r'};
// A terminal answers within a round trip; a caller whose terminal never
// answers gets code page 437 within a fraction of a second.
constexpr int charset_probe_wait_ms = 500;
// An answer that comes after the wait is still removed from the caller's keys
// while it arrives within this much longer (a slow link).
constexpr int charset_late_answer_ms = 5000;
// The column of the answer that means UTF-8.
constexpr int charset_utf8_column = 2;

// Finds the first whole cursor position report (ESC [ row ; column R) among
// the n bytes, removes it in place and sets column to its column; returns the
// count left. Without a whole report the bytes stay and column is 0.
std::size_t take_cursor_report(std::uint8_t* bytes, std::size_t n, int& column);
