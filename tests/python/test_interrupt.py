"""Ctrl-C during a command: a keypad that does not answer, SIGINT to the
program waiting on it. The program gets KeyboardInterrupt at once, and the
connection stays usable (it closes without waiting)."""

import os
import signal
import subprocess
import sys
import time

import pytest

# Waits on the keypad's answer, reports the interrupt, then takes up the
# connection again with the command named: "close", or "jack_status" once
# the left command has ended.
PROGRAM = """
import sys
import vexo
keypad = vexo.Keypad(timeout_ms=int(sys.argv[1]))
try:
    print("waiting", flush=True)
    keypad.status()
    print("answered")
except KeyboardInterrupt:
    print("interrupted", flush=True)
if sys.argv[2] == "jack_status":
    print(keypad.jack_status())
keypad.close()
print("closed")
"""


@pytest.mark.parametrize("timeout_ms, fault, then, output", [
    # Without a time-out the command never ends: only an interrupt ends it.
    (0, [], "close", "waiting\ninterrupted\nclosed\n"),
    (2000, ["--times", "1"], "jack_status", "waiting\ninterrupted\n7\nclosed\n"),
], ids=["without-a-time-out", "then-another-command"])
def test_ctrl_c_during_a_command(keypad_file, timeout_ms, fault, then, output):
    keypad_file.ctl("fault", "no-answer", "--code", "1", *fault)
    program = subprocess.Popen([sys.executable, "-c", PROGRAM, str(timeout_ms), then], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        assert program.stdout.readline() == "waiting\n"
        time.sleep(0.3)  # into the command
        program.send_signal(signal.SIGINT)
        out, err = program.communicate(timeout=60)
    finally:
        program.kill()
        program.wait()
    assert (out, err, program.returncode) == (output[len("waiting\n"):], "", 0)
