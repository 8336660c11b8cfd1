"""The vexo package over the C interface, against the virtual keypad."""

import pytest
from conftest import KNOWN_SETTINGS

import vexo

EXPECTED_STATUS = vexo.Status(
    led_level=0x1F,
    keypad_table=2,
    led_state_jack_in=3,
    led_state_jack_out=0xA,
    dim_state_jack_in=1,
    dim_state_jack_out=0xC,
    code_table=KNOWN_SETTINGS["code_table"],
    version="3.4.1",
    serial_number="SN-4711",
)


def test_library_version():
    assert vexo.library_version() == "2.0.0"


def test_status_reads_the_settings(keypad_file):
    with vexo.Keypad() as keypad:
        assert keypad.status() == EXPECTED_STATUS


def test_jack_status(keypad_file):
    with vexo.Keypad() as keypad:
        assert keypad.jack_status() == 7


@pytest.mark.parametrize("call, changed", [
    (lambda k: k.set_led_level(5), {"led_level": "5"}),
    (lambda k: k.set_led_jack_state(1, 4, 5), {"led_state_jack_in": "4", "dim_state_jack_in": "5"}),
    (lambda k: k.set_led_jack_state(2, 6, 7), {"led_state_jack_out": "6", "dim_state_jack_out": "7"}),
    (lambda k: k.load_code_table(bytes(range(0x10, 0x24))),
     {"code_table": "10,11,12,13,14,15,16,17,18,19,1A,1B,1C,1D,1E,1F,20,21,22,23"}),
    (lambda k: k.set_keypad_table(1), {"keypad_table": "1"}),
    (lambda k: k.set_serial_number("AB-12"), {"serial_number": "AB-12"}),
])
def test_setters_change_the_working_settings_only(keypad_file, call, changed):
    with vexo.Keypad() as keypad:
        call(keypad)
    shown = keypad_file.shown()
    for key, value in changed.items():
        assert shown["working." + key] == value
        assert shown["stored." + key] != value


def test_read_change_store_round_trip(keypad_file):
    with vexo.Keypad() as keypad:
        status = keypad.status()
        keypad.set_led_level(status.led_level - 1)
        keypad.set_serial_number(status.serial_number + "-B")
        keypad.store()
    with vexo.Keypad() as keypad:
        assert keypad.status() == vexo.Status(**{**EXPECTED_STATUS.__dict__, "led_level": 0x1E,
                                                 "serial_number": "SN-4711-B"})
    shown = keypad_file.shown()
    assert shown["stored.led_level"] == "30" and shown["stored.serial_number"] == "SN-4711-B"


def test_factory_reset(keypad_file):
    with vexo.Keypad() as keypad:
        keypad.factory_reset()
        assert keypad_file.wait_until_shown("stored.led_level", "3")
    assert keypad_file.shown()["stored.serial_number"] == ""


def test_start_loader(keypad_file):
    with vexo.Keypad() as keypad:
        keypad.start_loader()
    assert keypad_file.wait_until_shown("mode", "rom-loader")


def test_no_keypad(keypad_file):
    keypad_file.ctl("unplug")
    with pytest.raises(vexo.VexoError) as failure:
        vexo.Keypad()
    assert failure.value.code == vexo.NOT_CONNECTED
    assert failure.value.text == vexo.error_text(vexo.NOT_CONNECTED)
    assert str(failure.value).startswith("not connected: ")


def test_time_out(keypad_file):
    keypad_file.ctl("fault", "no-answer")
    with vexo.Keypad(timeout_ms=30) as keypad:
        with pytest.raises(vexo.VexoError) as failure:
            keypad.status()
        assert failure.value.code == vexo.TIMEOUT
        assert failure.value.text == "time-out: the keypad did not answer in time"
        assert keypad.last_error == vexo.TIMEOUT


@pytest.mark.parametrize("call", [
    lambda k: k.set_keypad_table(3),
    lambda k: k.load_code_table(bytes(19)),
    lambda k: k.load_code_table(bytes(21)),
    lambda k: k.set_serial_number("x" * 256),
])
def test_invalid_arguments(keypad_file, call):
    with vexo.Keypad() as keypad:
        with pytest.raises(vexo.VexoError) as failure:
            call(keypad)
        assert failure.value.code == vexo.INVALID_PARAMETER
        assert keypad.last_error == vexo.INVALID_PARAMETER


def test_serial_number_with_a_zero_is_refused(keypad_file):
    with vexo.Keypad() as keypad:
        with pytest.raises(ValueError):
            keypad.set_serial_number("A\0B")


def test_closed_keypad(keypad_file):
    with vexo.Keypad() as keypad:
        pass
    with pytest.raises(ValueError):
        keypad.status()
    keypad.close()


def test_list_keypads(three_keypads):
    keypads = vexo.list_keypads()
    assert [(k.port, k.mode, k.serial_number, k.firmware_version) for k in keypads] == [
        ("1-1.1", "application", "SN-A", "3.4.1"),
        ("1-1.2", "application", "SN-B", "3.4.1"),
        ("1-1.3", "loader", "", ""),
    ]
    assert all(k.path for k in keypads)


@pytest.mark.parametrize("choice, serial_number", [
    ({}, "SN-A"),
    ({"serial_number": "SN-B"}, "SN-B"),
    ({"port": "1-1.2"}, "SN-B"),
    ({"serial_number": "SN-A", "port": "1-1.1"}, "SN-A"),
])
def test_a_keypad_of_choice(three_keypads, choice, serial_number):
    with vexo.Keypad(**choice) as keypad:
        assert keypad.status().serial_number == serial_number


@pytest.mark.parametrize("choice, text", [
    ({"serial_number": "SN-C"}, "no attached keypad has serial number SN-C"),
    ({"port": "1-1.9"}, "no attached keypad has port 1-1.9"),
    ({"serial_number": "SN-A", "port": "1-1.2"}, "no attached keypad has serial number SN-A and port 1-1.2"),
    ({"port": "1-1.3"}, "the keypad on port 1-1.3 runs its bootstrap loader"),
])
def test_no_keypad_of_choice(three_keypads, choice, text):
    with pytest.raises(vexo.VexoError) as failure:
        vexo.Keypad(**choice)
    assert (failure.value.code, failure.value.text) == (vexo.NOT_CONNECTED, text)
