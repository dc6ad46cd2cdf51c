// PCBoard's interface files: PCBOARD.SYS, the caller's USERS record and
// PCBOARD.DAT, with the values derived from them that the macros and the
// status line show, and the caller-input filter that PCBOARD.DAT switches.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/pcboard_records.h"
#include "foundation/text.h"

// The work-file names that $SCRATCH$, $MAIL$ and $R$ show (make_work_names),
// empty at program start (work_names = WorkNames{}).
struct WorkNames {
  Text<50> scratch;
  Text<50> mail;
  Text<50> door_res;
};
extern WorkNames work_names;

inline Text<50>& scratch_name = work_names.scratch;
inline Text<50>& mail_name = work_names.mail;
inline Text<50>& door_res_name = work_names.door_res;

// Reads PCBOARD.SYS (cant_open 9990 when it cannot be opened) and takes the
// caller from it: a missing caller ends the run ("Not Logged In or Invalid
// User Number in PCBOARD.SYS! U=$6W$", $DOOR.BAT deleted first for the mode
// letters '-', 'N' and 'R'); otherwise local_mode, connect_speed,
// graphics_mode, first_name and language are set.
void take_pcboard_sys();
// Up to 144 bytes into the image and up to 1000 into its extension; both
// counts are kept, and exactly those bytes are written back.
void read_pcboard_sys();
// Creates PCBOARD.SYS (cant_open 112) and writes the image back.
void write_pcboard_sys();
// Offsets 9..127 become spaces (no caller, no user number), then written back.
void blank_pcboard_sys();
// The caller's record (user_number - 1) of the USERS file, with the expiry rule.
void load_user();
void save_user();
// The write-back of a PCBoard run: the USERS record and PCBOARD.SYS (blanked
// first for a caller who dropped), both or neither. Every check comes first
// (the record may be written and no other program holds a lock on it, the
// image is whole in its scratch file and may take PCBOARD.SYS's place); a
// failure ends the run through the fatal path naming its cause (cant_use 9998
// or 112, or WRITE FAILURE) with both files as they were.
void write_back_caller(bool blank);
// security_level from the user record: its expired level once the expiry date
// has passed, when PCBOARD.DAT enforces it; conference 0.
void take_security_level();
// Reads PCBOARD.DAT from the system directory (cant_open 108); on a network the
// node number joins the caller log's name.
void read_pcboard_dat();
// Reads a PCBOARD.DAT of that name into PcbDatConfig (cant_open 108), without
// the caller log's node number.
void read_pcboard_dat_file(std::string_view name);
// The default colour of lines 110 and 111 into colour_params, and at once on
// the local screen.
void apply_default_colour();
// The scratch, mail and $DOOR.RES names and capture_name (CAPFILE, or DEBUG,
// the node number on a network, .OUT).
void make_work_names();

// A character the caller may type, or 0 for one PCBOARD.DAT refuses.
void filter_input_char(char& c);
std::int32_t number_of_calls();
std::uint16_t bytes_left_k();
bool expert_mode();
// The text into a fixed field, filled with spaces (at most 128 characters).
template <std::size_t N>
void put_field(Field<N>& field, std::string_view text) {
  field.put(text.substr(0, 128));
}
// YYMMDD to MM-DD-YY.
Text<8> date_of_yymmdd(std::string_view yymmdd);
Text<8> today_yymmdd();
// An MBF byte count as whole kilobytes followed by k.
Text<8> k_text(const std::uint8_t bytes[8]);
