#!/usr/bin/env python3
"""Writes the demo board: a one-node PCBoard system directory that is also the
door's directory, so `tumbrx TUMBRX.CNF . LOCAL` run inside it plays at once.

Every file is written in the board's own encodings: code page 437 text with
CR LF line ends, PCBoard's fixed-width binary records. The output is the same on
every run (the sysop's last call is dated by --date), so the committed files can
be checked against this script at any time:

    python3 tools/make_demo_board.py            # rewrites demo/board
    python3 tools/make_demo_board.py --check    # exits 1 when demo/board differs
"""

import argparse
import pathlib
import sys

BOARD_DIR = pathlib.Path(__file__).resolve().parent.parent / "demo" / "board"

SYSOP_NAME = "SYSOP"
BOARD_NAME = "The Tumbler's Den"
CITY = "Port Vault, OR"


def crlf_text(lines):
    """A DOS text file of the given lines, in code page 437."""
    return "".join(line + "\r\n" for line in lines).encode("cp437")


# ---------------------------------------------------------------- PCBOARD.DAT
# One entry per line, counted from 1. The door reads a flag as on when its first
# character is '-', a number line only when it is the bare number, and text
# lines raw: no comments and no trailing blanks anywhere in this file. Every
# file name is bare and relative, because the door runs with the board
# directory as its current directory.
PCBOARD_DAT = [
    "*** PCBoard Version 14.5 data file ***",  # 1 version: characters 21-22 are "14"
    SYSOP_NAME,          # 2 sysop's name
    "",                  # 3 sysop's own password: none is shipped; set one in PCBoard
    " 0",                # 4 sysop logs in under the real name
    "-1",                # 5 local graphics: the LOCAL game gets ANSI
    "110",               # 6 security level of the sysop functions
    "10",                # 7 security level of new callers
    "5",                 # 8 security level after a subscription expires
    "-1",                # 9 new callers welcome
    "60",                # 10 minutes per day for new callers
    "HELP\\",            # 11 help file directory
    "GEN\\",             # 12 general display file directory
    "MSGS\\",            # 13 message base directory
    "WELCOME",           # 14 welcome screen
    "NEWUSER",           # 15 new-caller screen
    "CLOSED",            # 16 closed-board screen
    "WARNING",           # 17 subscription warning screen
    "EXPIRED",           # 18 subscription expired screen
    "BLT",               # 19 bulletin menu
    "BLT.LST",           # 20 bulletin list
    "SCRIPT",            # 21 questionnaire menu
    "SCRIPT.LST",        # 22 questionnaire list
    "DOORS",             # 23 door menu
    "DOORS.LST",         # 24 door list
    "NEWS",              # 25 news screen
    "PWRD",              # 26 security levels and their time limits
    "TCAN",              # 27 names refused at sign-up
    "CNAMES",            # 28 conference names
    "USERS",             # 29 the USERS file
    "CALLER",            # 30 the caller log
    "DOWNLOAD.TXT",      # 31 download log
    "UPLOAD.TXT",        # 32 upload log
    "DISPSEC",           # 33 security list for displayed files
    "CMDS.LST",          # 34 command security list
    "PROTOCOL.DAT",      # 35 transfer protocols
    "FSEC",              # 36 download security list
    "UPSEC",             # 37 upload security list
    "DLPATH.LST",        # 38 download paths
    "DIR.LST",           # 39 file directory list
    "INTRO",             # 40 opening screen
    "NODESTAT",          # 41 node status file
    "CHAT",              # 42 chat screen
    "NOCHAT",            # 43 sysop-not-in screen
    "NEWASK",            # 44 new-caller questionnaire
    "BLOCKED",           # 45 blocked-caller screen
    "TIMEUP",            # 46 time-used-up screen
    "LOGOFF",            # 47 log-off display file
    "EVENT.SYS",         # 48 event batch
    "EVENTS.DAT",        # 49 event schedule
    "PCBTEXT",           # 50 system prompts
    "-1",                # 51 modem answers the phone
    "COM1",              # 52 caller's port (a LOCAL run never opens it)
    "38400",             # 53 speed between computer and modem
    "-1",                # 54 that speed is locked
    "ATZ",               # 55 modem reset string
    "ATH1M0",            # 56 modem off-hook command
    " 0",                # 57 transmitter ignores CTS
    " 0",                # 58 modem speaks MNP
    "-1",                # 59 hang up with DTR
    "1",                 # 60 rings before answer
    " 0",                # 61 leave the modem off hook after a dropped caller
    "-1",                # 62 reset the modem between calls
    "300",               # 63 slowest speed accepted
    "0",                 # 64 hour slow callers may begin
    "0",                 # 65 hour slow callers must end
    "-1",                # 66 callers may page the sysop
    "3",                 # 67 pages per call
    "08:00",             # 68 sysop pager starts
    "22:00",             # 69 sysop pager ends
    "-1",                # 70 page bell
    " 0",                # 71 pass every character the caller types
    "-1",                # 72 upper-case names at sign-up
    "-1",                # 73 ask callers for their city
    "-1",                # 74 ask callers for their phone numbers
    " 0",                # 75 closed board
    "-1",                # 76 allow one-name callers
    " 0",                # 77 allow private uploads
    " 0",                # 78 exit to DOS after every call
    "-1",                # 79 keep the caller log
    "-1",                # 80 log the connect speed
    "-1",                # 81 expiry dates lower the security level
    " 0",                # 82 ESC is an ordinary character in line input
    "20",                # 83 days of warning before a subscription ends
    "365",               # 84 days a new subscription runs
    "3",                 # 85 password tries before hang-up
    "2",                 # 86 minutes of idle time a new caller may use
    "5",                 # 87 security level that may upload
    "10",                # 88 security level that may download
    "10",                # 89 minutes without a key before the caller is dropped
    " 0",                # 90 networked board (one node here)
    "1",                 # 91 this node's number
    "1",                 # 92 number of nodes
    "30",                # 93 seconds between node chat checks
    BOARD_NAME,          # 94 the board's name
    "1",                 # 95 conference count
    ".ZIP",              # 96 archive extension of the scratch and mail files
    "Hang on a moment, the SysOp is checking something.",  # 97 Shift-F1 text
    "Welcome to the Den!",                                 # 98 Shift-F2
    "The vault is watching you...",                        # 99 Shift-F3
    "Please try again in a few minutes.",                  # 100 Shift-F4
    "Thanks for calling!",                                 # 101 Shift-F5
    "Yes.",                                                # 102 Shift-F6
    "No.",                                                 # 103 Shift-F7
    "Be right back, keep guessing!",                       # 104 Shift-F8
    "Type G at the menu to log off.",                      # 105 Shift-F9
    "Good luck, safecracker.",                             # 106 Shift-F10
    "0",                 # 107 minimum free disk space for uploads, in K
    "2048",              # 108 upload buffer size
    "-1",                # 109 check uploads for duplicates
    "37;40",             # 110 default colour: white on black
    "1",                 # 111 default intensity: bright
    " 0",                # 112 scheduled event active
    "04:30",             # 113 event time
    "5",                 # 114 minutes before the event callers must be off
    "0",                 # 115 days between events (0: daily)
    " 0",                # 116 the event waits for the caller
    "-1",                # 117 the event may run while a door is open
    "0",                 # 118 event error level
    "0",                 # 119 printer port for log lines: none
]

# ---------------------------------------------------------------- TUMBRX.CNF
# What tumbcfg writes for these answers. Numbers 1 to 20 with hints and five
# guesses: a careful player who halves the range each time can always win, a
# careless one cannot. The door stays open after a win so the demo keeps
# playing, and one lost attempt in nine pays ten minutes.
TUMBRX_CNF = [
    "INTERRUPT",                                            # 1 serial driver
    "a spot on the Safecrackers' Roll and bragging rights",  # 2 prize
    "10",                                                    # 3 consolation minutes
    "20",                                                    # 4 highest number
    "5",                                                     # 5 guesses per attempt
    "WINROLLS",                                              # 6 winners file
    "N",                                                     # 7 lock after a win
    "Y",                                                     # 8 higher/lower hints
    "120",                                                   # 9 security limit
    "3",                                                     # 10 attempts per day
]

RULE = "\u2550" * 77

TUMBRX_HLP = [
    "@CLS@@X09" + RULE,
    "@X0E                      HOW TO CRACK THE TUMBRIX VAULT",
    "@X09" + RULE,
    "@X07Behind a wall of red bricks sits a steel safe, and in that safe sits the",
    "@X07prize.  Between you and it stands one lock with a @X0Fthree-number@X07 combination.",
    "@X07Every number lies between @X0F1@X07 and the highest number shown on the vault screen.",
    "",
    "@X0A  A@X07  starts an attempt.  Dial the three numbers one at a time and press",
    "@X07     (Enter) after each one.  Your guesses are listed on the right.",
    "@X0A  D@X07  tells you what is in the safe today.",
    "@X0A  Q@X07  takes you back to the board,@X0A G@X07 hangs up.",
    "",
    "@X07When the SysOp allows hints, each number you dial gets a word beside it:",
    "@X0C     right  @X07- that number is the right one, leave it alone",
    "@X0F     lower  @X07- the real number is LOWER than the one you dialled",
    "@X0A     higher @X07- the real number is HIGHER than the one you dialled",
    "",
    "@X07Guesses are few and attempts fewer, and the vault lets you in once a day,",
    "@X07so think before you spin the dial.  Open it and your name goes on the",
    "@X07winners' roll.  Fail, and now and then the vault tosses you a few extra",
    "@X07minutes online for your trouble.            @X0EGood luck, @FIRST@!",
]

TUMBRX_SCR = [
    "@CLS@@X09" + RULE,
    "@X0E                          WHAT'S IN THE VAULT TODAY",
    "@X09" + RULE,
    "@X07Crack the Tumbrix vault and you earn:",
    "",
    "@X0F     * a spot on the @X0ESafecrackers' Roll@X0F for every caller to see",
    "@X0F     * bragging rights in the message base until the next winner",
    "",
    "@X07Lose an attempt and the vault may still feel sorry for you: now and then",
    "@X07it pays out a few bonus minutes of online time.",
    "",
    "@X07The combination changes with every attempt, so there is no sense in",
    "@X07writing it on the bathroom wall.  Sysops: describe your own prize here.",
    "@X09" + RULE,
]

def boxed(title, lines, width=76):
    """Lines in a single-line box of the given outer width, the title in its top."""
    inner = width - 2
    top = "\u2500 @X0E" + title + " @X0B"
    out = ["@X0B\u250c" + top + "\u2500" * (inner - len(title) - 3) + "\u2510"]
    for line in lines:
        assert len(line) <= inner - 2, line
        out.append("@X0B\u2502@X07 " + line.ljust(inner - 1) + "@X0B\u2502")
    out.append("@X0B\u2514" + "\u2500" * inner + "\u2518")
    return out


ADOPT_DAT = boxed("Sysops, adopt this door!", [
    "Tumbrix runs on any PCBoard 14 system.  Give your callers a vault of",
    "their own: run TUMBCFG to pick the prize, the size of the lock and the",
    "daily limits, write your own TUMBRX.SCR and TUMBRX.HLP, and add the door",
    "to your DOORS.LST.  Adopting it is free; the author loves a postcard.",
])

LOGOFF = [
    "@X0E" + "\u2500" * 77,
    "@X0F  Thanks for calling @X0E@BOARDNAME@@X0F, @FIRST@.",
    "@X07  The vault will still be locked tomorrow.  Call again!",
    "@X0E" + "\u2500" * 77,
]

# Read with the comma-separated field reader, whose comment character is ';'
# when a file is requested. No entries: every requested file may be shown.
DISPSEC = [
    "; Security list for files callers ask to see.",
    "; One entry a line: directory, file pattern, lowest security level, password",
    "; (an empty directory means any; FREE or an empty password means none).",
    ";   ,SECRET.TXT,100,FREE",
]


# ---------------------------------------------------------------- binary records

def field(text, width):
    data = text.encode("cp437")
    assert len(data) <= width, (text, width)
    return data + b" " * (width - len(data))


def le16(value):
    return (value & 0xFFFF).to_bytes(2, "little")


def sysop_user_record(date_yymmdd):
    """Record 1 of the USERS file: the sysop, 400 bytes at PCBoard's offsets."""
    r = bytearray(400)
    r[0:25] = field(SYSOP_NAME, 25)        # name
    r[25:49] = field(CITY, 24)             # city
    r[49:61] = field("", 12)               # password: none shipped
    r[61:74] = field("555-555-0142", 13)   # data phone
    r[74:87] = field("555-555-0199", 13)   # home phone
    r[87:93] = field(date_yymmdd, 6)       # last date on
    r[93:98] = field("21:30", 5)           # last time on
    r[98] = ord("N")                       # expert mode off: More prompts shown
    r[99] = ord("Z")                       # default protocol
    r[100] = 0                             # packed flags
    r[101:107] = field(date_yymmdd, 6)     # last directory scan
    r[107] = 110                           # security level
    r[108:110] = le16(42)                  # times on
    r[110] = 23                            # page length
    r[111:113] = le16(0)                   # uploads
    r[113:115] = le16(0)                   # downloads
    # 115..122: bytes downloaded today, an MBF real: all zero bytes is 0.
    r[123:153] = field("Demo board sysop", 30)
    r[153:183] = field("Made by make_demo_board.py", 30)
    r[183:185] = le16(0)                   # minutes used today
    r[185:191] = field("000000", 6)        # expiry date: never
    r[191] = 10                            # security level after expiry
    r[192] = 0                             # last conference
    r[193] = 0x01                          # registered in conference 0
    # 208..223: total bytes down and up, MBF zeros.
    r[224] = ord(" ")                      # not marked for deletion
    # 225..392: last message read per conference, zeros.
    r[393] = 0                             # conference byte
    r[394] = 1                             # scratch number: work files 1.ZIP
    r[396:398] = le16(0)                   # extra download K
    return bytes(r)


def node_record(status, node, name, city):
    """One 53-byte record of the node status file."""
    r = field(status, 2) + field(str(node), 2) + field(name, 25) + field(city, 24)
    assert len(r) == 53 and r[2:3] != b" "
    return r


def board_files(date_yymmdd):
    assert len(PCBOARD_DAT) >= 119
    assert PCBOARD_DAT[0][20:22] == "14"
    assert len(TUMBRX_CNF) == 10 and len(TUMBRX_CNF[1]) <= 62
    for lines in (TUMBRX_HLP, TUMBRX_SCR, ADOPT_DAT, LOGOFF, DISPSEC):
        assert all("$" not in line for line in lines)
    assert len(date_yymmdd) == 6 and date_yymmdd.isdigit()
    return {
        "PCBOARD.DAT": crlf_text(PCBOARD_DAT),
        "USERS": sysop_user_record(date_yymmdd),
        "NODESTAT": node_record("D", 1, SYSOP_NAME, CITY) + node_record("", 2, "", ""),
        "DISPSEC": crlf_text(DISPSEC),
        "TUMBRX.CNF": crlf_text(TUMBRX_CNF),
        "TUMBRX.HLP": crlf_text(TUMBRX_HLP),
        "TUMBRX.SCR": crlf_text(TUMBRX_SCR),
        "adopt.dat": crlf_text(ADOPT_DAT),
        "LOGOFF": crlf_text(LOGOFF),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=BOARD_DIR)
    parser.add_argument("--date", default="910421", help="the sysop's last call, YYMMDD")
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in --out instead of writing")
    args = parser.parse_args()

    files = board_files(args.date)
    if args.check:
        stale = [n for n, data in files.items()
                 if not (args.out / n).is_file() or (args.out / n).read_bytes() != data]
        for name in stale:
            print(f"{args.out / name} differs from make_demo_board.py", file=sys.stderr)
        return 1 if stale else 0
    args.out.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (args.out / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
