"""The virtual keypad for the vexo package's tests: a state file per test,
made and read with vexosim-ctl (VEXOSIM_CTL names it), served in process by
the simulator that the test command preloads."""

import os
import subprocess
import time

import pytest

CTL = os.environ["VEXOSIM_CTL"]

# Distinct values, hex letters among them.
KNOWN_SETTINGS = {
    "led_level": 0x1F,
    "led_state_jack_in": 3,
    "led_state_jack_out": 0xA,
    "dim_state_jack_in": 1,
    "dim_state_jack_out": 0xC,
    "jack_status": 7,
    "keypad_table": 2,
    "code_table": bytes.fromhex("3a0f00ff102132435465768798a9bacbdcedfe01"),
    "serial_number": "SN-4711",
}


def _ctl_value(value):
    return ",".join(f"{b:02x}" for b in value) if isinstance(value, bytes) else str(value)


class VirtualKeypad:
    def __init__(self, path):
        self.path = str(path)

    def ctl(self, *arguments):
        return subprocess.run([CTL, arguments[0], self.path, *arguments[1:]], check=True, capture_output=True,
                              text=True).stdout

    def shown(self):
        """vexosim-ctl show's KEY=VALUE lines, as a dict."""
        return dict(line.split("=", 1) for line in self.ctl("show").splitlines())

    def wait_until_shown(self, key, value, seconds=5):
        """Whether show gives value for key within the given time."""
        end = time.monotonic() + seconds
        while self.shown().get(key) != value:
            if time.monotonic() > end:
                return False
            time.sleep(0.02)
        return True


def _known_keypad(path, serial_number="SN-4711"):
    keypad = VirtualKeypad(path)
    keypad.ctl("create", "--version", "3.4.1")
    settings = {**KNOWN_SETTINGS, "serial_number": serial_number}
    keypad.ctl("settings", *(f"{key}={_ctl_value(value)}" for key, value in settings.items()))
    keypad.ctl("store")
    return keypad


@pytest.fixture
def keypad_file(tmp_path, monkeypatch):
    """A keypad running firmware 3.4.1 with KNOWN_SETTINGS stored, the only one the simulator serves."""
    keypad = _known_keypad(tmp_path / "keypad.state")
    monkeypatch.setenv("VEXO_SIM_STATE", keypad.path)
    return keypad


@pytest.fixture
def three_keypads(tmp_path, monkeypatch):
    """Keypads SN-A and SN-B in their application, the third in its ROM loader, in that order on the bus."""
    keypads = [_known_keypad(tmp_path / "a.state", "SN-A"), _known_keypad(tmp_path / "b.state", "SN-B"),
               VirtualKeypad(tmp_path / "c.state")]
    keypads[2].ctl("create", "--mode", "rom-loader")
    monkeypatch.setenv("VEXO_SIM_STATE", ":".join(k.path for k in keypads))
    return keypads
