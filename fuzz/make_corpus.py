#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, fuzz/corpus/NAME/, from the demo
board's files and a few small hand-written cases.

Targets that take more than one value from their input read it the way
libFuzzer's FuzzedDataProvider does: strings from the front (each ended by a
backslash and another character), numbers and switches from the back, the
file from what is left in between. Seed builds such inputs.

    python3 fuzz/make_corpus.py     # rewrites fuzz/corpus
"""

import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
BOARD = ROOT / "demo" / "board"
CORPUS = ROOT / "fuzz" / "corpus"


def board(name):
    return (BOARD / name).read_bytes()


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


class Seed:
    """An input in FuzzedDataProvider's layout, built in the order of reading."""

    def __init__(self):
        self.front = b""
        self.back = []  # in the order the provider takes them from the end

    def string(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        self.front += text.replace(b"\\", b"\\\\") + b"\\x"
        return self

    def number(self, value, size):
        value &= (1 << (8 * size)) - 1
        self.back += [(value >> (8 * (size - 1 - i))) & 0xFF for i in range(size)]
        return self

    def byte(self, value):
        return self.number(value, 1)

    def flag(self, on):
        return self.byte(1 if on else 0)

    def done(self, rest=b""):
        return self.front + rest + bytes(reversed(self.back))


def field(text, width):
    return text.encode("cp437")[:width].ljust(width, b" ")


def pcboard_sys(name="JOHN Q CALLER", first="JOHN", speed="2400", graphics="Y", user=1, extension=b""):
    image = bytearray(b" " * 144)
    image[0:2] = b"-1"
    image[2:4] = b" 0"
    image[4:6] = b" 0"
    image[6:8] = b"-1"
    image[8:9] = b" "
    image[9:11] = b" 0"
    image[11:12] = graphics.encode()
    image[13:18] = field("19200", 5)
    image[18:23] = field(speed, 5)
    image[23:25] = struct.pack("<H", user)
    image[25:40] = field(first, 15)
    image[52:54] = struct.pack("<H", 600)
    image[54:56] = struct.pack("<h", 0)
    image[56:61] = b"10:00"
    image[61:63] = struct.pack("<H", 60)
    image[63:65] = struct.pack("<H", 1024)
    image[76:78] = struct.pack("<h", 0)
    image[78:80] = struct.pack("<h", 0)
    image[80:84] = field("", 4)
    image[84:109] = field(name, 25)
    image[109:111] = struct.pack("<h", 60)
    image[142:144] = struct.pack("<H", 0)
    return bytes(image) + extension


def lines(end, *values):
    return "".join(value + end for value in values).encode("cp437")


def door32_sys(end, comm, handle, baud, board_name, user, name, alias, security, minutes, emulation, node):
    return lines(end, comm, handle, baud, board_name, user, name, alias, security, minutes, emulation, node)


# The 52 DOOR.SYS lines with a value on each; changes by line number.
DOOR_SYS = ["COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Sam Sysop", "Vaultville, NJ",
            "123-456-7890", "123-456-7891", "SECRET", "90", "12", "01/14/26", "3600", "60", "GR", "24", "N",
            "1,2,3", "1", "12/31/99", "7", "Z", "3", "7", "120", "1024", "04/01/80", "X:\\MAIN\\", "X:\\GEN\\",
            "The Sysop", "SAMS", "00:00", "Y", "N", "Y", "7", "15", "01/01/26", "21:14", "20:00", "9999", "0",
            "50", "300", "A comment", "4", "2"]


def door_sys(end, changes=None, short=False):
    values = list(DOOR_SYS)
    for number, value in (changes or {}).items():
        values[number - 1] = value
    if short:  # Icy Board leaves out line 5
        del values[4]
    return lines(end, *values)


def seeds():
    cnf = board("TUMBRX.CNF")
    dat = board("PCBOARD.DAT")
    users = board("USERS")
    help_file = board("TUMBRX.HLP")
    dispsec = board("DISPSEC")
    dat_lines = dat.split(b"\r\n")

    yield "pcboard_dat_fuzz", {
        "demo": dat,
        "lf_only": dat.replace(b"\r\n", b"\n"),
        "short": b"\r\n".join(dat_lines[:40]),
        "network_event": b"\r\n".join(
            dat_lines[:89] + [b"-1", b"3"] + dat_lines[91:111] + [b"-1", b"04:30 # the nightly event", b"5"]
            + dat_lines[114:]),
        "comments": crlf("   *** PCBoard Version 14.5 data file *** # version", "SYSOP # name", "", "", "Y"),
        "empty": b"",
    }
    yield "pcboard_sys_fuzz", {
        "caller": pcboard_sys(),
        "local_login": pcboard_sys(speed="Local", graphics="N"),
        "with_extension": pcboard_sys(extension=b"\x01\x02EXT" * 20),
        "short_128": pcboard_sys()[:128],
        "no_caller": pcboard_sys(name="", user=0x2020),
        "minus_one": pcboard_sys(user=0x312D),
    }
    yield "door32_sys_fuzz", {
        "synchronet_socket": door32_sys("\n", "2", "5", "38400", "Synchronet BBS for Linux  Version 3.22a", "1",
                                        "Sam Sysop", "SAMS", "90", "60", "1", "1"),
        "synchronet_stdio": door32_sys("\n", "0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "12",
                                       "Jane Doe", "JD", "20", "45", "0", "2"),
        "enigma": door32_sys("\r\n", "2", "-1", "115200", "The Tumbler's Den", "1", "Sys Op", "sysop1", "100",
                             "546", "1", "1"),
        "wwiv": door32_sys("\n", "0", "4", "38400", "WWIV 5.9.0", "1", "Sam Sysop", "SYSOP", "255", "15180", "1", "1"),
        "mystic": door32_sys("\n", "2", "0", "38400", "Mystic 1.10", "3", "Jane Doe", "JANED", "30", "60", "1", "4"),
        "magicka": door32_sys("\r\n", "2", "6", "38400", "Magicka 0.14", "2", "John Q Caller", "JQC", "10", "30",
                              "1", "2"),
        "icy_board": door32_sys("\r\n", "0", "0", "57600", "Icy Board 0.1.4", "1", "SYSOP", "SYSOP", "110", "90",
                                "4", "1") + b"\x1a",
        "no_real_name": door32_sys("\n", "2", "", "", "BBS", "0", " ", "Alias", "0", "0", "0", "0"),
        "eight_lines": lines("\n", "2", "5", "38400", "BBS", "1", "Sam", "SAMS", "90"),
    }
    yield "door_sys_fuzz", {
        "synchronet": door_sys("\n"),
        "synchronet_gap": door_sys("\n", {n: "" for n in range(32, 53)}),
        "enigma": door_sys("\r\n", {2: "57600", 14: "NOPE", 23: "1,2,3,4,5,6,7", 25: "01/01/99", 44: "09:14"}),
        "wwiv": door_sys("\n", {1: "COM1", 13: "Sam Sysop", 14: "X", 27: "Y", 39: "Y"}),
        "mystic": door_sys("\n", {1: "COM0:", 23: "", 27: ""}),
        "magicka": door_sys("\r\n", {4: "2", 12: "00-0000-0000", 17: "01-01-1971", 23: "", 27: ""}),
        "icy_board": door_sys("\r\n", {2: "57600"}, short=True),
        "twenty_lines_unended": b"\n".join(door_sys("\n").split(b"\n")[:20]),
        "ctrl_z": door_sys("\r\n", {10: "", 20: "7E", 42: "-30"}) + b"\x1a" + door_sys("\r\n"),
    }
    yield "users_record_fuzz", {
        "demo_record_1": Seed().number(1, 2).flag(False).number(1024, 2).done(users),
        "expiry_enforced": Seed().number(1, 2).flag(True).number(32767, 2).done(users),
        "beyond_end": Seed().number(2, 2).flag(False).number(0, 2).done(users),
        "record_0": Seed().number(0, 2).flag(False).number(0, 2).done(users + users),
        "short_file": Seed().number(1, 2).flag(False).number(0, 2).done(users[:250]),
    }
    yield "game_config_fuzz", {
        "demo": cnf,
        "eleven_lines": cnf + crlf("JOHN Q CALLER"),
        "blank_number_line": crlf("INTERRUPT", "Prize", "", "9", "3", "WINROLLS", "Y", "Y", "120", "3"),
        "word_number": crlf("BIOS", "Prize", " 5 minutes", "150", "9", "WINROLLS", "y", "YES", "0", "-2"),
        "bad_number": crlf("I", "Prize", "five"),
        "ctrl_z": crlf("INTERRUPT", "Prize") + b"\x1a" + crlf("9"),
        "long_texts": crlf("H" * 40, "P" * 70, "1", "2", "3", "W" * 40, "Y" * 40, "N", "1", "1", "L" * 40),
    }
    yield "combination_fuzz", {
        "plain": crlf("12", "150", "7"),
        "zero": crlf("0", "0", "0"),
        "negative": crlf("-5", " 33 and more", "99"),
        "two_lines": crlf("1", "2"),
        "bad": crlf("x", "1", "1"),
        "lf_only": b"4\n5\n6\n",
    }
    yield "upgrade_fuzz", {
        "month": crlf("30", "60"),
        "year": crlf("365", "300"),
        "past": crlf("-400", "10"),
        "far": crlf("32767", "-1"),
        "bad": crlf("thirty", "60"),
        "one_line": crlf("30"),
    }

    def play_record(date, name):
        text = (date + "," + name.upper()[:25]).ljust(35)[:35]
        return bytes([35]) + text.encode("cp437")

    register = play_record("01-14-92", "JOHN Q CALLER") + play_record("01-15-92", "SYSOP")
    yield "play_register_fuzz", {
        "new_caller": Seed().string("JANE DOE").done(register),
        "yesterday": Seed().string("John Q Caller").done(register),
        "today": Seed().string("SYSOP").done(register),
        "long_name": Seed().string("A VERY LONG NAME INDEED THAT RUNS ON").done(register),
        "empty_file": Seed().string("JOHN").done(b""),
        "partial_record": Seed().string("JOHN").done(register + register[:20]),
    }

    more_help = crlf("$HELPFILE$", "Index of topics", "~", ":GAMES", "Games here", ":GAMES VAULT",
                     "The vault", "~~", ":OTHER", "Other things", "~")
    def display(mode_index, page, graphics, level, letter_dash, command, keys, body):
        s = Seed().byte(mode_index).byte(page).flag(graphics).number(level, 2).flag(letter_dash)
        return s.string(command).string(keys).done(body)

    yield "display_file_fuzz", {
        "help_index": display(2, 0, True, 20, True, "", "GAMES\rVAULT\r\r", help_file),
        "help_topic": display(2, 0, False, 20, False, "GAMES", "\r\r", more_help),
        "paged": display(0, 6, True, 110, True, "", "\rN\r", help_file),
        "logoff": display(1, 0, True, 20, True, "", "", board("LOGOFF")),
        "nomacs": display(0, 0, False, 20, True, "", "\r", crlf("$NOMACS$", "$FIRST$ @X1F", "$NOMACS$", "$FIRST$")),
        "long_line": display(0, 0, True, 20, True, "", "", b"@X0E" + b"x" * 600),
        "no_final_line_end": display(0, 0, True, 20, True, "", "", b"one\r\ntwo"),
        "more_answers": display(0, 6, True, 20, True, "", "Y\rNS\r?\rF\rQ\r", help_file + help_file),
    }

    def macros(text, graphics=True, keys="\r"):
        s = Seed()
        s.string("JOHN Q CALLER").string("JOHN").string("C:\\PCB").string("C:\\DOORS\\TUMBRIX")
        s.flag(graphics).number(1, 2).number(20, 2).flag(True)
        s.string("arg two").string("FILE.TXT").string("C:\\PCB\\USERS")
        s.number(65535, 2).number(8224, 2).number(-1234567, 4)
        for b in (0x00, 0x00, 0x40, 0x88):
            s.byte(b)
        s.flag(True).string("SYSOP").flag(True).string("3").flag(True).string("The Tumbler's Den")
        s.string("04:30").string("0;1;37;44").string(keys)
        # the record images come first in the input: 144 and 400 bytes
        images = pcboard_sys() + users
        seed = s.done(text.encode("latin-1"))
        return images + seed

    yield "macros_fuzz", {
        "names": macros("$NAME$ $NAME$ $FIRST$ @USER@ @FIRST@ $SYSOP$ $NODE$ @BOARDNAME@"),
        "numbers": macros("$5W$ $6W$ $7L$ $8S$ $TIME$ @TIMELEFT@ @TIMEUSED@ @NUMCALLS@ $CONF$ $CONFNUM$"),
        "bytes": macros("@BYTELIMIT@ @BYTESLEFT@ @DAYBYTES@ @DLBYTES@ @UPBYTES@ @EXPDATE@ @LASTDATEON@"),
        "colours": macros("$RED$x$GREEN$@X1F@X1F@X0@X$DEFAULT$$CLREOL$@CLS@ @BEEP@ $NONSTOP$ @MORE@"),
        "yes_eleven": macros("$YES$" * 11),
        "ifmember": macros("$IFMEMBER-0$ $IFMEMBER-7$ $IFMEMBER-$", graphics=False),
        "wait": macros("Press @WAIT@ now $2$ $3$ $4$ $R$ $@$ $C$ $B$ $N$ $PLAY$ @BPS@"),
        "no_graphics": macros("@X1F@X1F plain $RED$ $nonstop$", graphics=False),
    }

    def ansi(rows, mono, attribute, caller_window, text):
        s = Seed().byte(rows - 25).flag(mono).byte(attribute).flag(caller_window)
        pieces = Seed()
        for piece in text:
            pieces.string(piece)
        return pieces.front + bytes(reversed(s.back))

    yield "ansi_fuzz", {
        "colours": ansi(25, False, 0x07, True, ["\x1b[1;33;44mYellow on blue\x1b[0m grey"]),
        "split": ansi(25, False, 0x07, True, ["\x1b[1;3", "1m red", "\x1b[", "5;10Hhere"]),
        "moves": ansi(50, False, 0x1F, False, ["\x1b[2J\x1b[A\x1b[10B\x1b[5C\x1b[0D\x1b[s\x1b[24;80f\x1b[u\x1b[K"]),
        "mono": ansi(25, True, 0x70, True, ["\x1b[40;37m\x1b[47;30mInverse\x1b[m"]),
        "many_params": ansi(25, False, 0x07, True, ["\x1b[1;2;3;4;5;6;7;8;9;10;11;12;31m" + "x" * 100 + "\r\n" * 30]),
        "wrap": ansi(25, False, 0x07, True, ["\x1b[999;999H" + "y" * 200, "\x1b[300A\x1b[300D"]),
    }

    def translate(command, language, listing, keys, level, semicolon, body):
        s = Seed().string(command).string(language).string(listing).string(keys)
        s.number(level, 2).flag(semicolon)
        return s.done(body)

    xlat = crlf("; translations", "0 HELP DISP-HELPME.TXT ; shows it", "20 X QUIT", "0 SEE DISP-DISPSEC rest",
                "100 BOSS SECRET", "0 ME DISP-C:\\DOCS\\SECRET.TXT")
    yield "translate_fuzz", {
        "quit": translate("X NS", "", dispsec.decode("cp437"), "", 20, False, xlat),
        "disp": translate("SEE MORE", "", dispsec.decode("cp437"), "\r", 20, True, xlat),
        "disp_refused": translate("SEE", "", ",*.*,50,FREE", "\r", 20, True, xlat),
        "disp_password": translate("SEE", "", ",DISPSEC,0,OPEN", "open\r\r", 20, True, xlat),
        "low_level": translate("BOSS", ".FRE", "", "", 10, False, xlat),
        "nothing": translate("", "", "", "", 0, False, b""),
    }

    def access(requested, level, semicolon, keys, listing):
        s = Seed().string(requested).number(level, 2).flag(semicolon).string(keys)
        return s.done(listing.encode("latin-1") if isinstance(listing, str) else listing)

    yield "display_access_fuzz", {
        "demo": access("NEWS.TXT", 20, True, "", dispsec),
        "level": access("NEWS.TXT", 20, True, "\r", ",*.*,50,FREE\r\n"),
        "directory": access("C:\\DOCS\\SECRET.TXT", 100, True, "", "C:\\DOCS\\,SECRET.TXT,10,\r\n"),
        "password": access("SECRET.TXT", 100, True, "letmein\r\r", ",SECRET.*,10,LETMEIN\r\n"),
        "wrong_password": access("SECRET.TXT", 100, True, "nope\r\r", ",SECRET.*,10,LETMEIN\r\n"),
        "split_entry": access("A.TXT", 5, False, "", "# comment\r\n,A.TXT\r\n,7\r\n,NOTIME\r\n"),
        "no_line_end": access("A.TXT", 5, True, "", ",A.TXT,1,"),
    }

    def editor(max_length, echo, esc_char, accept_all, dash, count, prompt, start, keys):
        s = Seed().number(max_length + 2, 2).flag(echo).flag(esc_char).flag(accept_all).flag(dash)
        s.number(count, 2).string(prompt).string(start)
        return s.done(keys.encode("latin-1"))

    yield "line_editor_fuzz", {
        "typed": editor(20, True, False, False, True, 1, "Your Command? ", "", "hello\x08\x08p\r"),
        "tab": editor(2, True, False, False, True, 1, "Guess: ", "", "\t\t1\r"),
        "full": editor(2, True, False, False, True, 1, "", "", "123\r"),
        "escape": editor(255, True, False, False, True, 1, "> ", "old", "abcde\x1b\x1b\t\x7f\r"),
        "esc_as_char": editor(10, True, True, True, False, 1, "", "", "\x1b\x01\x02\xe3\xff\r"),
        "password": editor(20, False, False, False, True, 1, "Password: ", "", "secret\r"),
        "redisplay": editor(80, True, False, False, True, 3001, "Again? ", "", "\x0bxy\r"),
        "long_line": editor(255, True, False, False, True, 1, "x" * 70, "", "y" * 100 + "\r"),
        "no_enter": editor(5, True, False, False, False, 1, "", "", "abc"),
    }

    def serial(interrupts, telnet, utf8, seven, no_fifo, cts, chip, ops):
        s = Seed().flag(interrupts).flag(telnet).flag(utf8).flag(seven).flag(no_fifo).flag(cts).byte(chip)
        for op in ops:
            kind = op[0]
            s.byte(kind)
            if kind in (0, 1, 3):
                s.string(op[1])
            elif kind == 4:
                s.byte(op[1])
        return s.done()

    plain_ops = [(0, "hello\r"), (2,), (3, "Your Command? "), (0, "A\r"), (2,)]
    control_ops = [(3, "x" * 60), (0, "\x13"), (3, "more"), (0, "q"), (0, "\x0b"), (2,), (0, "\xe3\xc1ok"), (2,)]
    yield "serial_receive_fuzz", {
        "bios_plain": serial(False, False, False, False, False, False, 2, plain_ops),
        "interrupts_plain": serial(True, False, False, False, False, False, 2, plain_ops),
        "interrupts_controls": serial(True, False, False, True, False, True, 2, control_ops),
        "bios_controls": serial(False, False, False, True, True, False, 0, control_ops),
        "telnet": serial(True, True, False, False, False, False, 2,
                         [(0, "\xff\xfd\x01\xff\xfb\x03hi\r\x00there\r\n\xff\xff"), (2,), (3, "\xff sent"), (2,)]),
        "utf8": serial(False, False, True, False, False, False, 1,
                       [(0, "gr\u00fc\u00df \u2554\u2550\u2557".encode()), (2,), (3, "\xc9\xcd\xbb"), (2,)]),
        "telnet_utf8_errors": serial(True, True, True, False, False, False, 2,
                                     [(0, "\xff\xfa\x18\x00xterm\xff\xf0".encode("latin-1") + "caf\u00e9".encode()), (4, 0x08), (0, "ab"), (5,), (2,)]),
    }

    def readbas(semicolon, ops, body):
        s = Seed().flag(semicolon).byte(len(ops) - 1)
        for op in ops:
            s.byte(op)
        return s.done(body)

    # op: low 3 bits the reader, high 5 bits its length (times 9)
    every_reader = [0 | 8 << 3, 1 | 28 << 3, 2 | 4 << 3, 3, 4, 5, 6, 7 | 2 << 3, 2 | 31 << 3]
    yield "readbas_fuzz", {
        "pcboard_dat": readbas(False, [1 | 28 << 3] * 10 + [5, 6, 0 | 1 << 3], dat),
        "dispsec": readbas(True, [3, 3, 4, 3] * 6, dispsec),
        "translation": readbas(True, [1 | 28 << 3] * 8, xlat),
        "every_reader": readbas(True, every_reader, crlf(" -30 ; c", "Yes # c", "a, b ,c", "x\\", "12,7")),
        "lf_only": readbas(False, every_reader, b"one\ntwo,three\n#four\n5\n"),
        "nested_open": readbas(False, [0xFF, 0, 1], crlf("a", "b")),
    }

    roll = crlf("", "@X0EJOHN Q CALLER @X0Cbroke the vault at@X0E 21:14 @X0Con @X0E01-02-92@X0C.")
    yield "winners_fuzz", {
        "first_win": Seed().string("JANE DOE").flag(False).done(),
        "second_win": Seed().string("JANE DOE").flag(True).done(roll),
        "ctrl_z_end": Seed().string("SYSOP").flag(True).done(roll + b"\x1a"),
        "ctrl_z_early": Seed().string("SYSOP").flag(True).done(b"\x1a" + roll * 5),
        "no_line_end": Seed().string("X").flag(True).done(b"no line end"),
        "empty": Seed().string("X").flag(True).done(b""),
    }

    def nodes(network, poll, node, page, keys, body):
        return Seed().flag(network).number(poll, 2).string(node).byte(page).string(keys).done(body)

    def node(status, number, name, city):
        return status.encode() + b" " + field(number, 2) + field(name, 25) + field(city, 24)

    nodestat = board("NODESTAT")
    two_nodes = node("R", "1", "JOHN Q CALLER", "Vaultville") + node("D", "2", "JANE", "")
    yield "node_status_fuzz", {
        "demo": nodes(True, 30, "1", 0, "", nodestat),
        "request": nodes(True, 0, "1", 0, "", two_nodes),
        "request_to_other": nodes(True, 0, "2", 0, "", two_nodes),
        "paged": nodes(True, 0, "1", 6, "N\r", two_nodes * 8),
        "partial": nodes(False, 0, "1", 0, "", two_nodes + b"R 3 X"),
        "empty": nodes(True, 0, "1", 0, "", b""),
    }

    def telnet_seed(ops):
        s = Seed()
        front = b""
        for op in ops:
            s.byte(op[0])
            if op[0] == 0:
                data = op[1]
                s.byte(len(data))
                front += data
                s.flag(op[2])
            elif op[0] == 1:
                s.byte(op[1])
            else:
                s.number(op[1], 2)
        return front + bytes(reversed(s.back))

    yield "telnet_fuzz", {
        "negotiation": telnet_seed([(0, b"\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfe\x00", True), (2, 600)]),
        "data": telnet_seed([(0, b"hi\r\x00there\r\nx\xff\xffy\x00", False), (1, 0x0D), (1, 0x41), (1, 0xFF)]),
        "split_command": telnet_seed([(0, b"a\xff", True), (0, b"\xfd", False), (0, b"\x01b", True), (2, 3)]),
        "subnegotiation": telnet_seed([(0, b"\xff\xfa\x18\x01\xff\xf0ok", True), (0, b"\xff\xfa\x1fzz\xff\xf1c", False)]),
        "replies_small_room": telnet_seed([(0, b"\xff\xfb\x01" * 20, True), (2, 2), (2, 5), (2, 0)]),
    }

    def terminal(pieces):
        s = Seed()
        for piece, timed_out in pieces:
            s.string(piece.encode("utf-8") if isinstance(piece, str) else piece).flag(timed_out)
        return s.done()

    yield "terminal_keys_fuzz", {
        "function_keys": terminal([("\x1bOP\x1b[15~\x1b[1;2P\x1b[A\x1b[H\x1b[F\x1b[5~", False)]),
        "split_sequence": terminal([("\x1b[", False), ("1", False), ("5~", False)]),
        "alt_and_escape": terminal([("\x1bx", False), ("\x1b", True), ("\x1bi", True)]),
        "utf8": terminal([("gr\u00fc", False), ("\u00df\u2554", False), (b"\xe2\x95", True)]),
        "linux_console": terminal([("\x1b[[A\x1b[[E\x1b[1~\x1b[4~\x1b[3~\x7f\r", False)]),
        "unknown": terminal([("\x1b[99;99Z\x00\x1b]0;title\x07q", True)]),
    }

    def utf8_seed(pieces):
        s = Seed()
        front = b""
        for piece in pieces:
            s.byte(len(piece) - 1)
            front += piece
        return front + bytes(reversed(s.back))

    yield "utf8_fuzz", {
        "box": utf8_seed(["\u2554\u2550\u2557 gr\u00fc\u00df".encode(), "\u263a\u00e9".encode()]),
        "split": utf8_seed([b"\xe2", b"\x95\x94", b"\xc3", b"\xa9x"]),
        "malformed": utf8_seed([b"\xc0\xaf\xed\xa0\x80\xf8\x88\x80\x80\x80\x80", b"\xf4\x90\x80\x80ok"]),
        "cp437_upper_half": utf8_seed([bytes(range(128, 160)), bytes(range(160, 192)), bytes(range(192, 224)),
                                       bytes(range(224, 256))]),
        "controls": utf8_seed([bytes(range(0, 32)), b"\x7f"]),
    }


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    for target, cases in seeds():
        folder = CORPUS / target
        folder.mkdir(parents=True)
        for name, data in cases.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
