#!/usr/bin/env python3
"""Draws the sample display files of the door ZEVANO in their three forms.

Each screen is drawn once on an 80 x 25 grid of code page 437 characters and PC colour
attributes, then written as .ANS (ANSI colours and cursor positions), .AVT (AVATAR/0 codes)
and .ASC (plain text, for terminals without either). The places where the door writes its
values are the default places of ZEVANO.CFG, labelled on the screens; a sysop who moves a
place in ZEVANO.CFG moves its label here too.

    sample/display/make-display-files.py [OUTDIR]     (default: this file's directory)

Rows 24 and 25 stay empty: the sysop's status line covers them on the local screen.
"""
import os
import sys

W, H = 80, 23
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
BRIGHT = 8
YELLOW, WHITE, LCYAN, LGREEN, LRED = BROWN + 8, GREY + 8, CYAN + 8, GREEN + 8, RED + 8

# PC colour -> ANSI colour digit
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]


def attr(fg, bg=BLACK):
    return (bg << 4) | fg


class Screen:
    def __init__(self):
        self.ch = [[' '] * W for _ in range(H)]
        self.at = [[attr(GREY)] * W for _ in range(H)]

    def text(self, col, row, s, a):
        for i, c in enumerate(s):
            x = col - 1 + i
            if 0 <= x < W:
                self.ch[row - 1][x] = c
                self.at[row - 1][x] = a

    def fill(self, col, row, width, height, a, c=' '):
        for r in range(row, row + height):
            self.text(col, r, c * width, a)

    def box(self, col, row, width, height, a, fill_attr=None):
        """A double-lined frame; its inside filled in fill_attr."""
        self.text(col, row, '\u2554' + '\u2550' * (width - 2) + '\u2557', a)
        for r in range(row + 1, row + height - 1):
            self.text(col, r, '\u2551', a)
            self.text(col + width - 1, r, '\u2551', a)
            if fill_attr is not None:
                self.text(col + 1, r, ' ' * (width - 2), fill_attr)
        self.text(col, row + height - 1, '\u255a' + '\u2550' * (width - 2) + '\u255d', a)

    def centre(self, row, s, a):
        self.text(41 - len(s) // 2, row, s, a)


# ---- writers ----

def cp437(c):
    return c.encode('cp437')


def last_used(screen, row):
    """Columns of a row worth writing: up to the last cell that is not a blank in 07h."""
    n = W
    while n > 0 and screen.ch[row][n - 1] == ' ' and screen.at[row][n - 1] == attr(GREY):
        n -= 1
    return n


def sgr(old, new):
    """ANSI parameters from attribute old to new (the door runtime's own rules)."""
    params = []
    o_int, n_int = old & 8, new & 8
    o_fg, n_fg = ANSI_DIGIT[old & 7], ANSI_DIGIT[new & 7]
    o_bg, n_bg = ANSI_DIGIT[(old >> 4) & 7], ANSI_DIGIT[(new >> 4) & 7]
    if o_int and not n_int:
        params.append('0')
        o_fg, o_bg = 7, 0
    if n_int and not o_int:
        params.append('1')
    if n_fg != o_fg:
        params.append('3%d' % n_fg)
    if n_bg != o_bg:
        params.append('4%d' % n_bg)
    return b'\x1b[' + ';'.join(params).encode() + b'm' if params else b''


def to_ans(screen):
    out = bytearray(b'\x1b[0m\x1b[2J\x1b[H')
    cur = attr(GREY)
    for r in range(H):
        n = last_used(screen, r)
        if n == 0:
            continue
        out += b'\x1b[%dH' % (r + 1) if r else b''
        for x in range(n):
            a = screen.at[r][x]
            if a != cur:
                out += sgr(cur, a)
                cur = a
            out += cp437(screen.ch[r][x])
    out += sgr(cur, attr(GREY)) + b'\x1b[1;1H'
    return bytes(out)


def to_avt(screen):
    out = bytearray(b'\x0c')
    cur = None
    for r in range(H):
        n = last_used(screen, r)
        if n == 0:
            continue
        out += b'\x16\x08' + bytes([r + 1, 1])
        x = 0
        while x < n:
            a = screen.at[r][x]
            if a != cur:
                out += b'\x16\x01' + bytes([a])
                cur = a
            c = screen.ch[r][x]
            run = 1
            while x + run < n and screen.ch[r][x + run] == c and screen.at[r][x + run] == a:
                run += 1
            if run == 0x1A:  # a count of 26 would read as ^Z to a plain viewer
                run -= 1
            if run >= 4:
                out += b'\x19' + cp437(c) + bytes([run])
            else:
                out += cp437(c) * run
            x += run
    out += b'\x16\x01\x07\x16\x08\x01\x01'
    return bytes(out)


def to_asc(screen):
    lines = []
    for r in range(H):
        lines.append(''.join(screen.ch[r]).rstrip())
    while lines and not lines[-1]:
        lines.pop()
    return b'\x0c' + b'\r\n'.join(l.encode('cp437') for l in lines) + b'\r\n'


# ---- the screens ----

PANEL = attr(BLACK, GREY)      # TEXTFARBE 0 on HINTERGRUNDFARBE 7: where values go
FRAME = attr(WHITE, GREY)
TITLE = attr(WHITE, BLUE)
LABEL = attr(BLUE, GREY)
KEYS = attr(YELLOW)
KEYTEXT = attr(CYAN)
NOTE = attr(GREY)


def dotted(text, width):
    """A label filled with dots to `width` characters."""
    return (text + ' ').ljust(width, '.')


def title(s, text):
    s.fill(1, 1, W, 1, TITLE)
    s.centre(1, text, TITLE)


def clock(s):
    # ZEITPOSX/Y 2,2: the clock, 0 on 7.
    s.text(1, 2, ' ' * 10, attr(BLACK, GREY))
    s.text(11, 2, ' Uhrzeit', attr(LCYAN))


def cost_panel(s):
    """The cost screen's values at their default places (column 29 and 61)."""
    s.box(3, 4, 76, 10, FRAME, PANEL)
    places = [
        (5, 'Vorwahl'),                 # VORWAHL 29,5
        (7, 'Online-Zeit'),             # ONLINEZEIT 29,7
        (8, 'Einheiten'),               # EINHEITEN 29,8
        (9, 'Preis pro Einheit'),       # KOSTENPROEINHEIT 29,9
        (10, 'Tarifzone'),              # ZONE 29,10
        (11, 'Tarifzeit'),              # TARIF 29,11
        (12, 'Sekunden pro Einheit'),   # RATIO 29,12
    ]
    for row, text in places:
        s.text(6, row, dotted(text, 29 - 2 - 6 + 1), LABEL)
    s.text(45, 5, dotted('Kosten bisher', 61 - 2 - 45 + 1), LABEL)  # KOSTEN 61,5


def command_line(s, row):
    items = [('H', 'ilfe'), ('RETURN', ' Vorwahl'), ('K', 'onfiguration'),
             ('M', 'onatsuebersicht'), ('-', ' Ende')]
    col = 4
    for key, text in items:
        s.text(col, row, '[', KEYTEXT)
        s.text(col + 1, row, key, KEYS)
        s.text(col + 1 + len(key), row, ']' + text, KEYTEXT)
        col += len(key) + len(text) + 5


def zevano():
    s = Screen()
    title(s, 'ZEVANO - Deine Telefonkosten, live')
    clock(s)
    cost_panel(s)
    command_line(s, 15)
    # Row 18 stays free for the time and idle warnings, rows 22 and 23 for the closing
    # question about a changed area code.
    s.text(4, 20, 'Die Kosten gelten fuer die Verbindung zur Box im Tarif der Telekom.', NOTE)
    s.text(4, 21, 'Rufst Du von woanders an, aendere mit [RETURN] die Vorwahl.', NOTE)
    return s


def kurz():
    s = Screen()
    title(s, 'ZEVANO - Deine Telefonkosten bis jetzt')
    clock(s)
    cost_panel(s)
    return s


def zevn_bye():
    s = Screen()
    title(s, 'Auf Wiederhoeren!')
    clock(s)
    cost_panel(s)
    s.centre(15, 'Das hat Dich dieser Anruf bis jetzt gekostet.', attr(LCYAN))
    s.centre(16, 'Die Verbindung wird jetzt getrennt.', attr(CYAN))
    return s


def hilfe():
    s = Screen()
    title(s, 'ZEVANO - Hilfe')
    lines = [
        ('Der Kostenbildschirm zeigt jede Sekunde, was Dich dieser Anruf bei der', NOTE),
        ('Telekom kostet: Onlinezeit, verbrauchte Einheiten und den Preis.', NOTE),
        ('', NOTE),
        ('Tasten auf dem Kostenbildschirm:', attr(WHITE)),
        ('  H        diese Hilfe', KEYTEXT),
        ('  RETURN   Vorwahl aendern (wenn Du nicht von zu Hause anrufst)', KEYTEXT),
        ('  K        Konfiguration: Abrechnungstag, Netmail, Telefonnummer', KEYTEXT),
        ('  M        Monatsuebersicht: Deine aufgezeichneten Anrufe', KEYTEXT),
        ('  -        zurueck zur Box', KEYTEXT),
        ('', NOTE),
        ('Die Tarifzone ergibt sich aus Deiner Vorwahl, die Tarifzeit aus der', NOTE),
        ('Uhrzeit; am Wochenende und an Feiertagen gilt der Wochenendtarif.', NOTE),
        ('Eine Einheit kostet 0.12 DM.', NOTE),
    ]
    for i, (text, a) in enumerate(lines):
        s.text(6, 4 + i, text, a)
    s.centre(20, 'Weiter mit [RETURN]', attr(YELLOW))
    return s


def falsch():
    s = Screen()
    title(s, 'ZEVANO - Telefonnummer pruefen')
    s.text(6, 4, 'Deine Telefonnummer in der Box ist so nicht zu gebrauchen:', attr(LRED))
    s.text(6, 6, 'ZEVANO braucht die Vorwahl mit der fuehrenden 0, dann einen', NOTE)
    s.text(6, 7, 'Bindestrich und die Rufnummer, zum Beispiel 0221-123456.', NOTE)
    s.text(6, 9, 'Bitte gib Deine Nummer neu ein und druecke [RETURN].', NOTE)
    # EINGABEPOSX/Y 46,13: the input field, 20 characters.
    s.box(26, 12, 43, 3, attr(CYAN))
    s.text(28, 13, 'Neue Nummer:', attr(WHITE))
    s.text(46, 13, ' ' * 20, attr(WHITE, BLACK))
    return s


def konfig():
    s = Screen()
    title(s, 'ZEVANO - Deine Einstellungen')
    s.box(3, 3, 76, 11, FRAME, PANEL)
    # Each label ends with dots two columns before its value's place.
    places = [
        (5, 'Letzte Abrechnung am', 60),   # LAST 60,5
        (7, 'Telefonnummer', 37),          # NUMMER 37,7
        (9, 'Abrechnungstag (1-31)', 31),  # ABR 31,9
        (10, 'Netmail-Adresse', 31),       # NETZADRESSE 31,10
        (11, 'Als Fileattach', 31),        # FILEATTACH 31,11 (FILEATTACHPOSY = 11)
        (12, 'Als Netmail', 31),           # NETMAIL 31,12
    ]
    for row, text, value_col in places:
        s.text(6, row, dotted(text, value_col - 2 - 6 + 1), LABEL)
    rows = [
        ('Cursor hoch/runter, RETURN', 'Feld wechseln'),
        ('N', 'Netmail ja/nein'),
        ('A', 'Fileattach ja/nein'),
        ('H', 'Hilfe'),
        ('X', 'speichern und zurueck'),
    ]
    for i, (key, text) in enumerate(rows):
        s.text(6, 15 + i, '[' , KEYTEXT)
        s.text(7, 15 + i, key, KEYS)
        s.text(7 + len(key), 15 + i, '] ' + text, KEYTEXT)
    return s


def konfhelp():
    s = Screen()
    title(s, 'ZEVANO - Hilfe zu den Einstellungen')
    lines = [
        ('Abrechnungstag: an diesem Tag im Monat schickt Dir die Box Deine', NOTE),
        ('Telefonkosten des letzten Monats (1 bis 31).', NOTE),
        ('', NOTE),
        ('Netmail-Adresse: wohin die Abrechnung als Netmail geht, etwa', NOTE),
        ('2:2452/110.0 (Zone:Netz/Knoten.Point). Nur mit Netmail = Ja.', NOTE),
        ('', NOTE),
        ('Netmail (N) und Fileattach (A) schaltest Du mit den Tasten um;', NOTE),
        ('der Sysop kann sie an Flags binden.', NOTE),
        ('', NOTE),
        ('Telefonnummer: Deine Nummer mit Vorwahl, etwa 0221-123456. Eine neue', NOTE),
        ('Vorwahl gilt fuer die Kosten dieses Anrufs erst nach Deiner Zustimmung', NOTE),
        ('am Ende.', NOTE),
        ('', NOTE),
        ('X speichert alles und fuehrt zurueck zum Kostenbildschirm.', attr(WHITE)),
    ]
    for i, (text, a) in enumerate(lines):
        s.text(6, 4 + i, text, a)
    s.centre(20, 'Weiter mit [RETURN]', attr(YELLOW))
    return s


SCREENS = {
    'ZEVANO': zevano,
    'KURZ': kurz,
    'ZEVN_BYE': zevn_bye,
    'HILFE': hilfe,
    'FALSCH': falsch,
    'KONFIG': konfig,
    'KONFHELP': konfhelp,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, draw in SCREENS.items():
        s = draw()
        for ext, write in (('ANS', to_ans), ('AVT', to_avt), ('ASC', to_asc)):
            data = write(s)
            # A backtick would start a colour code, ^Z end the file, ^A wait for Enter (in
            # the AVATAR form every control byte belongs to an AVATAR command).
            assert b'`' not in data and b'\x1a' not in data
            assert ext == 'AVT' or b'\x01' not in data
            with open(os.path.join(out, '%s.%s' % (name, ext)), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
