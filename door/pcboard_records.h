// PCBoard's records as the door holds them in memory: PCBOARD.SYS (144 bytes and
// an extension), one 400-byte USERS record, and the PCBOARD.DAT values the kit
// uses. The records are byte images at PCBoard's offsets; every member is a byte
// array, so the layout is exact on any host and unnamed bytes travel unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/heap_text.h"
#include "foundation/text.h"

// A 16-bit little-endian number of a PCBoard file.
struct Le16 {
  std::uint8_t b[2];

  std::int16_t get() const { return static_cast<std::int16_t>(b[0] | (b[1] << 8)); }
  std::uint16_t word() const { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
  void set(int v) {
    b[0] = static_cast<std::uint8_t>(v & 0xFF);
    b[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  operator std::int16_t() const { return get(); }
  Le16& operator=(int v) {
    set(v);
    return *this;
  }
};

// A fixed text field: N characters filled with spaces, no length, no terminator.
template <std::size_t N>
struct Field {
  char c[N];

  std::string_view view() const { return std::string_view(c, N); }
  char operator[](std::size_t i) const { return c[i]; }
  char& operator[](std::size_t i) { return c[i]; }
  // Fills the field with spaces and puts as many of the text's first characters
  // as fit (put_field).
  void put(std::string_view s) {
    for (std::size_t i = 0; i < N; ++i) c[i] = i < s.size() ? s[i] : ' ';
  }
  // A two-character switch is on when its first character is '-'.
  bool on() const { return c[0] == '-'; }
};

struct PcbSysRecord {
  Field<2> display_on;           // 0
  Field<2> printer_on;           // 2
  Field<2> page_bell_on;         // 4
  Field<2> caller_alarm_on;      // 6
  Field<1> sysop_flag;           // 8
  Field<2> error_corrected;      // 9
  Field<1> graphics;             // 11
  std::uint8_t unnamed12[1];     // 12
  Field<5> dte_speed;            // 13
  Field<5> connect_speed_field;  // 18
  Le16 user_number;              // 23
  Field<15> first_name_field;    // 25
  std::uint8_t unnamed40[12];    // 40
  Le16 logon_minute;             // 52
  Le16 day_adjust;               // 54
  Field<5> logon_time;           // 56
  Le16 time_allowed;             // 61
  Le16 download_k;               // 63
  std::uint8_t unnamed65[11];    // 65
  Le16 conference_add;           // 76
  Le16 credit_minutes;           // 78
  Field<4> language_field;       // 80
  Field<25> full_name_field;     // 84
  Le16 minutes_left_field;       // 109
  std::uint8_t unnamed111[31];   // 111
  Le16 last_conference;          // 142
  std::uint8_t extension[1000];  // 144: read and written back unchanged

  // Bytes read from PCBOARD.SYS into the 144-byte image and into the
  // extension; exactly these are written back.
  std::uint16_t main_count;
  std::uint16_t extension_count;

  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};
static_assert(offsetof(PcbSysRecord, user_number) == 23);
static_assert(offsetof(PcbSysRecord, logon_minute) == 52);
static_assert(offsetof(PcbSysRecord, time_allowed) == 61);
static_assert(offsetof(PcbSysRecord, conference_add) == 76);
static_assert(offsetof(PcbSysRecord, full_name_field) == 84);
static_assert(offsetof(PcbSysRecord, minutes_left_field) == 109);
static_assert(offsetof(PcbSysRecord, last_conference) == 142);
static_assert(offsetof(PcbSysRecord, extension) == 144);

constexpr std::size_t pcb_sys_size = 144;
constexpr std::size_t pcb_sys_extension_size = 1000;

struct UserRecord {
  std::uint8_t unnamed0[25];          // 0: the caller's name as PCBoard keeps it
  Field<24> city;                     // 25
  Field<12> password;                 // 49
  Field<13> data_phone;               // 61
  Field<13> home_phone;               // 74
  Field<6> last_date_on;              // 87
  Field<5> last_time_on;              // 93
  Field<1> expert;                    // 98
  std::uint8_t unnamed99[8];          // 99
  std::uint8_t security;              // 107
  Le16 times_on;                      // 108
  std::uint8_t page_length;           // 110
  Le16 uploads;                       // 111
  Le16 downloads;                     // 113
  std::uint8_t daily_bytes[8];        // 115: MBF double
  Field<30> comment1;                 // 123
  Field<30> comment2;                 // 153
  Le16 minutes_today;                 // 183
  Field<6> expiry_date;               // 185
  std::uint8_t expired_security;      // 191
  std::uint8_t last_conference_byte;  // 192
  std::uint8_t unnamed193[15];        // 193
  std::uint8_t total_down_bytes[8];   // 208: MBF double
  std::uint8_t total_up_bytes[8];     // 216: MBF double
  std::uint8_t unnamed224[169];       // 224
  std::uint8_t conf_byte;             // 393
  std::uint8_t scratch_number;        // 394
  std::uint8_t unnamed395[1];         // 395
  Le16 extra_download_k;              // 396: unsigned
  std::uint8_t unnamed398[2];         // 398

  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};
static_assert(sizeof(UserRecord) == 400);
static_assert(offsetof(UserRecord, security) == 107);
static_assert(offsetof(UserRecord, daily_bytes) == 115);
static_assert(offsetof(UserRecord, minutes_today) == 183);
static_assert(offsetof(UserRecord, expiry_date) == 185);
static_assert(offsetof(UserRecord, total_down_bytes) == 208);
static_assert(offsetof(UserRecord, conf_byte) == 393);
static_assert(offsetof(UserRecord, extra_download_k) == 396);

constexpr std::size_t user_record_size = 400;

// The PCBOARD.DAT values the door uses (line numbers from 1). Until the file has
// been read every text is empty (heap texts do not exist), every flag false and
// every number 0.
struct PcbDatConfig {
  HeapText sysop_name;             // 2
  bool local_graphics;             // 5
  HeapText users_file;             // 29
  HeapText caller_log;             // 30 (node number appended on a network)
  HeapText disp_security_file;     // 33
  HeapText node_status_file;       // 41
  HeapText logoff_file;            // 47
  HeapText offhook_command;        // 56
  bool ignore_cts;                 // 57
  bool offhook_on_drop;            // 61
  bool accept_all_chars;           // 71
  bool exit_after_call;            // 78
  bool enforce_expiry;             // 81
  bool esc_as_char;                // 82
  std::int16_t keyboard_timeout;   // 89
  bool network;                    // 90
  HeapText node_id;                // 91
  std::int16_t node_poll_seconds;  // 93
  HeapText host_board_name;        // 94
  Text<4> archive_ext = ".ZIP";    // 96 (".ZIP" until read)
  HeapText fkey_texts[10];         // 97..106
  Text<10> colour_code;            // 110
  Text<4> colour_intensity;        // 111
  bool event_active;               // 112
  Text<7> event_time;              // 113
  std::int16_t event_lead;         // 114
  bool event_slide;                // 116
  std::int16_t printer_port;       // 119
};
