// Waiting for the READBAS reader: least forms.
#include "door/readbas.h"

char readbas_comment_char = '#';
bool open_ok = false;

void openfile(std::string_view) { open_ok = false; }
bool readbas_eof() { return true; }
void closefile() {}
void read_raw_line(Text<255>& text, int) { text = "\x1a"; }
void read_line_text(Text<255>& text, int n) { read_raw_line(text, n); }
void strip_comment(Text<255>&) {}
void read_field(Text<255>& text, int) { text = "\x1a"; }
void read_path_field(Text<255>& text) { read_field(text, 65); }
void read_number_field(std::int16_t& number) { number = 0; }
void read_int_line(std::int16_t& number) { number = 0; }
void read_flag_line(bool& flag) { flag = false; }
void read_text_line(HeapText& text) { free_str(text); }
void skip_lines(int) {}
