#!/usr/bin/python3
"""Two callers through one zevhost: a UTF-8 terminal and a code page 437 one.

    charset_callers.py PORT NAME

Each is a pyte terminal emulator (80 x 25) behind a plain telnet client that refuses every
option, so that the host learns nothing of its terminal and the door has to ask: the
terminal answers the door's cursor position request as such a terminal would. Both log in
as NAME, wait for the cost screen, leave with "-". Prints both screens; exits 0 when they
show the same (digits aside: the clocks run), 1 otherwise, 2 when something else failed.
"""
import codecs
import re
import socket
import sys
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240


class Caller:
    def __init__(self, port, encoding):
        self.sock = socket.create_connection(('127.0.0.1', port), timeout=10)
        self.sock.setblocking(False)
        self.encoding = encoding
        self.screen = pyte.Screen(80, 25)
        self.screen.write_process_input = self.answer
        self.stream = pyte.Stream(self.screen)
        self.pending = b''
        self.closed = False
        # A UTF-8 terminal decodes UTF-8 (a broken sequence as U+FFFD), a PC one code page 437
        # byte by byte.
        self.decoder = codecs.getincrementaldecoder(encoding)(errors='replace')

    def answer(self, text):
        self.sock.sendall(text.encode('ascii'))

    def telnet(self, data):
        """Data bytes of the received ones; every option refused."""
        data = self.pending + data
        self.pending = b''
        out = bytearray()
        i = 0
        while i < len(data):
            b = data[i]
            if b != IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                self.pending = data[i:]
                break
            cmd = data[i + 1]
            if cmd == IAC:
                out.append(IAC)
                i += 2
            elif cmd in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    self.pending = data[i:]
                    break
                if cmd in (DO, WILL):
                    reply = WONT if cmd == DO else DONT
                    self.sock.sendall(bytes([IAC, reply, data[i + 2]]))
                i += 3
            elif cmd == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    self.pending = data[i:]
                    break
                i = end + 2
            else:
                i += 2
        return bytes(out)

    def pump(self, seconds=0.05):
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                time.sleep(0.01)
                continue
            if not data:
                self.closed = True
                return
            self.feed(self.telnet(data))

    def feed(self, data):
        self.stream.feed(self.decoder.decode(data))

    def text(self):
        return '\n'.join(line.rstrip() for line in self.screen.display)

    def wait_for(self, needle, seconds=20):
        end = time.time() + seconds
        while time.time() < end and not self.closed:
            self.pump()
            if needle in self.text():
                return True
        return needle in self.text()

    def send(self, text):
        self.sock.sendall(text.encode('ascii'))


def main():
    port, name = int(sys.argv[1]), sys.argv[2]
    screens = {}
    for encoding in ('utf-8', 'cp437'):
        c = Caller(port, encoding)
        if not c.wait_for('Your name:'):
            print('%s: no name prompt\n%s' % (encoding, c.text()))
            return 2
        c.send(name + '\r\n')
        if not c.wait_for('Tarifzone'):
            print('%s: no cost screen\n%s' % (encoding, c.text()))
            return 2
        c.pump(1.5)  # the first updates of the clock
        screens[encoding] = c.text()
        print('--- %s terminal ---\n%s' % (encoding, screens[encoding]))
        c.send('-')
        c.wait_for('wird wieder geladen', 10)
        c.pump(0.5)
    masked = {k: re.sub(r'\d', '#', v) for k, v in screens.items()}
    if masked['utf-8'] != masked['cp437']:
        print('the screens differ')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
