"""Runs a program on a terminal of its own and types a line when it asks for a password.

Usage: on_terminal.py PROGRAM ARGS... with the line to type on standard input. Prints what the
program wrote on the terminal and exits with its status.
"""

import os
import pty
import sys
import termios
import time

line = sys.stdin.readline().encode()
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
shown = b""
typed = False
while True:
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    shown += data
    if not typed and "のパスワード: ".encode() in shown:
        # Typed once the echo is off: the program flushes what came before. A busy machine
        # may take long to get there.
        deadline = time.monotonic() + 60
        while termios.tcgetattr(fd)[3] & termios.ECHO and time.monotonic() < deadline:
            time.sleep(0.01)
        os.write(fd, line)
        typed = True
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
sys.exit(os.waitstatus_to_exitcode(status))
