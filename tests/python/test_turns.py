"""Two processes on one virtual keypad: the library's connections take turns,
and each command's answer is the keypad's own."""

import subprocess
import sys
import time

import pytest

import vexo

# A second process that runs one kind of command on the keypad until it is
# ended, and exits 1 at its first failure. It says it is ready after its first
# command, so that a writer's level is on the keypad before the test reads.
_SECOND = """
import sys, vexo
kind = sys.argv[1]
with vexo.Keypad() as keypad:
    level = 0
    ready = False
    while True:
        if kind == "list":
            vexo.list_keypads()
        elif kind == "read":
            keypad.status()
        else:
            level = (level + 1) % 4
            keypad.set_led_level(level)
        if not ready:
            print("ready", flush=True)
            ready = True
"""


class _Second:
    def __init__(self, kind):
        self.process = subprocess.Popen([sys.executable, "-c", _SECOND, kind], stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline() == "ready\n"

    def end(self):
        """Ends it; False when it had failed on its own."""
        failed = self.process.poll() is not None
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        return not failed


@pytest.fixture
def second_process():
    started = []

    def start(kind):
        started.append(_Second(kind))
        return started[-1]

    yield start
    for second in started:
        second.end()


@pytest.mark.parametrize("kind", ["read", "write"])
def test_reads_and_writes_beside_a_writer_all_succeed(keypad_file, second_process, kind):
    writer = second_process("write")
    end = time.monotonic() + 2
    commands = 0
    with vexo.Keypad() as keypad:
        while time.monotonic() < end:
            if kind == "read":
                assert keypad.status().led_level in range(4)
            else:
                keypad.set_keypad_table(commands % 3)
            commands += 1
    assert commands >= 5
    assert writer.end()


@pytest.mark.parametrize("fault, other, cause", [
    ("nak-instead", "list", vexo.CAUSE_NAK),
    ("nak-instead", "read", vexo.CAUSE_NAK),
    ("nak-instead", "write", vexo.CAUSE_NAK),
    ("ack-instead", "write", vexo.CAUSE_OTHER_ANSWER),
    ("bad-checksum", "write", vexo.CAUSE_BAD_CHECKSUM),
    ("unknown-type", "write", vexo.CAUSE_UNKNOWN_MESSAGE_TYPE),
    ("no-answer", "read", vexo.CAUSE_NO_ANSWER),
])
def test_failing_stores_fail_beside_another_process(keypad_file, second_process, fault, other, cause):
    keypad_file.ctl("fault", fault, "--code", "9")
    second_process(other)
    with vexo.Keypad(timeout_ms=600) as keypad:
        for _ in range(2):
            with pytest.raises(vexo.VexoError) as failure:
                keypad.store()
            assert (failure.value.code, failure.value.cause) == (vexo.TIMEOUT, cause)


def test_an_idle_connection_keeps_no_turn(keypad_file):
    holder = subprocess.Popen([sys.executable, "-c", "import vexo, sys\n"
                               "with vexo.Keypad() as k:\n"
                               "    k.status()\n"
                               "    print('ready', flush=True)\n"
                               "    sys.stdin.readline()\n"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    try:
        assert holder.stdout.readline() == "ready\n"
        with vexo.Keypad(timeout_ms=300) as keypad:
            keypad.status()
    finally:
        holder.stdin.close()
        holder.wait()
        holder.stdout.close()
