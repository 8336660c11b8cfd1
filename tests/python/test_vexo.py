"""The vexo package over the C interface, against the virtual keypad."""

import os

import pytest
from conftest import KNOWN_SETTINGS, _known_keypad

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


def test_versions_agree():
    expected = os.environ["VEXO_EXPECTED_VERSION"]
    assert vexo.library_version() == vexo.__version__ == expected
    assert vexo.library_version_numbers() == tuple(int(part) for part in expected.split("."))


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


def test_factory_reset_is_done_when_it_returns(keypad_file):
    with vexo.Keypad() as keypad:
        keypad.factory_reset()
    shown = keypad_file.shown()
    assert shown["stored.led_level"] == "3" and shown["stored.serial_number"] == ""


def test_start_loader(keypad_file):
    with vexo.Keypad() as keypad:
        keypad.start_loader()
    assert keypad_file.wait_until_shown("mode", "rom-loader")


def test_no_keypad(keypad_file):
    keypad_file.ctl("unplug")
    with pytest.raises(vexo.VexoNotConnectedError) as failure:
        vexo.Keypad()
    assert failure.value.code == vexo.NOT_CONNECTED
    assert failure.value.text == vexo.error_text(vexo.NOT_CONNECTED)
    assert str(failure.value).startswith("not connected: ")


def test_time_out(keypad_file):
    keypad_file.ctl("fault", "no-answer")
    with vexo.Keypad(timeout_ms=30) as keypad:
        with pytest.raises(vexo.VexoTimeoutError) as failure:
            keypad.status()
        assert failure.value.code == vexo.TIMEOUT
        assert failure.value.text == "time-out: the keypad did not answer in time"
        assert failure.value.cause == vexo.CAUSE_NO_ANSWER
        assert keypad.last_error == vexo.TIMEOUT


@pytest.mark.parametrize("fault, call, code, cause", [
    ("nak-instead", lambda k: k.set_led_level(1), vexo.TIMEOUT, vexo.CAUSE_NAK),
    ("ack-instead", lambda k: k.store(), vexo.TIMEOUT, vexo.CAUSE_OTHER_ANSWER),
    ("bad-checksum", lambda k: k.status(), vexo.TIMEOUT, vexo.CAUSE_BAD_CHECKSUM),
    ("unknown-type", lambda k: k.jack_status(), vexo.TIMEOUT, vexo.CAUSE_UNKNOWN_MESSAGE_TYPE),
    ("long-version", lambda k: k.status(), vexo.TIMEOUT, vexo.CAUSE_MALFORMED_STATUS),
    ("fail-write", lambda k: k.factory_reset(), vexo.WRITE_FAILED, vexo.CAUSE_WRITE_FAILED),
    ("unplug-on-command", lambda k: k.set_keypad_table(1), vexo.TIMEOUT, vexo.CAUSE_DEVICE_GONE),
])
def test_causes(keypad_file, fault, call, code, cause):
    keypad_file.ctl("fault", fault)
    with vexo.Keypad(timeout_ms=600) as keypad:
        with pytest.raises(vexo.VexoError) as failure:
            call(keypad)
        assert (failure.value.code, failure.value.cause) == (code, cause)
    assert vexo.cause_text(vexo.CAUSE_NAK) == "the keypad refused the command (NAK)"


def test_serial_number_capacity(keypad_file):
    with vexo.Keypad() as keypad:
        assert keypad.serial_number_capacity() == 24 - len("3.4.1")
        with pytest.raises(vexo.VexoInvalidArgumentError) as failure:
            keypad.set_serial_number("x" * (keypad.serial_number_capacity() + 1))
        assert failure.value.cause == vexo.CAUSE_INVALID_ARGUMENT


@pytest.mark.parametrize("call, detail", [
    (lambda k: k.set_led_level(256), "level 256 is out of range (0 to 255)"),
    (lambda k: k.set_led_level(-1), "level -1 is out of range (0 to 255)"),
    (lambda k: k.set_led_jack_state(3, 1, 1), "jack 3 is out of range (1 to 2)"),
    (lambda k: k.set_led_jack_state(0, 1, 1), "jack 0 is out of range (1 to 2)"),
    (lambda k: k.set_led_jack_state(1, 300, 1), "led_state 300 is out of range (0 to 255)"),
    (lambda k: k.set_led_jack_state(2, 1, -5), "dim_state -5 is out of range (0 to 255)"),
    (lambda k: k.set_keypad_table(3), "table 3 is out of range (0 to 2)"),
    (lambda k: k.set_keypad_table(-1), "table -1 is out of range (0 to 2)"),
    (lambda k: k.load_code_table(bytes(19)), "table holds 19 key codes, not 20"),
    (lambda k: k.load_code_table(bytes(21)), "table holds 21 key codes, not 20"),
    (lambda k: k.load_code_table([0] * 19 + [256]), "a key code of table is out of range (0 to 255)"),
    (lambda k: k.set_serial_number("x" * 256), "the serial number has 256 bytes, more than 255"),
    (lambda k: k.set_serial_number("A\0B"), "a serial number cannot hold a zero character"),
])
def test_values_out_of_range_are_refused_before_anything_is_sent(keypad_file, call, detail):
    before = keypad_file.shown()
    with vexo.Keypad() as keypad:
        with pytest.raises(vexo.VexoInvalidArgumentError) as failure:
            call(keypad)
        assert keypad.last_error == vexo.SUCCESS
    assert isinstance(failure.value, ValueError) and isinstance(failure.value, vexo.VexoError)
    assert (failure.value.code, failure.value.text, failure.value.detail) == (
        vexo.INVALID_PARAMETER, vexo.error_text(vexo.INVALID_PARAMETER), detail)
    assert str(failure.value) == f"{vexo.error_text(vexo.INVALID_PARAMETER)}: {detail} (code -9998)"
    assert {k: v for k, v in keypad_file.shown().items() if k.startswith("working.")} == {
        k: v for k, v in before.items() if k.startswith("working.")}


@pytest.mark.parametrize("call, text", [
    (lambda k: k.set_led_level("5"), "level must be an integer, not str"),
    (lambda k: k.set_led_level(5.0), "level must be an integer, not float"),
    (lambda k: k.set_led_level(True), "level must be an integer, not bool"),
    (lambda k: k.set_led_jack_state(1, None, 2), "led_state must be an integer, not NoneType"),
    (lambda k: k.set_keypad_table(b"1"), "table must be an integer, not bytes"),
    (lambda k: k.load_code_table(20), "table must be bytes, not int"),
    (lambda k: k.load_code_table("a" * 20), "table must be bytes, not str"),
    (lambda k: k.load_code_table(None), "table must be bytes, not NoneType"),
    (lambda k: k.set_serial_number(4711), "serial_number must be a str or bytes, not int"),
    (lambda k: setattr(k, "timeout_ms", "3000"), "timeout_ms must be an integer, not str"),
])
def test_arguments_of_the_wrong_type_are_refused(keypad_file, call, text):
    with vexo.Keypad() as keypad:
        with pytest.raises(TypeError) as failure:
            call(keypad)
        assert str(failure.value) == text
        assert keypad.last_error == vexo.SUCCESS


@pytest.mark.parametrize("arguments, error, text", [
    ({"timeout_ms": -1}, ValueError, "timeout_ms -1 is out of range (0 to 2147483647)"),
    ({"timeout_ms": 2**31}, ValueError, "timeout_ms 2147483648 is out of range (0 to 2147483647)"),
    ({"timeout_ms": 1.5}, TypeError, "timeout_ms must be an integer, not float"),
    ({"serial_number": 4711}, TypeError, "serial_number must be a str, not int"),
    ({"path": b"/dev/hidraw0"}, TypeError, "path must be a str, not bytes"),
    ({"path": "/dev/hidraw0", "port": "1-1.1"}, TypeError,
     "path names one keypad: give it without serial_number or port"),
])
def test_wrong_arguments_of_a_connection(keypad_file, arguments, error, text):
    with pytest.raises(error) as failure:
        vexo.Keypad(**arguments)
    assert text in str(failure.value)


def test_a_failure_of_no_named_kind_is_a_vexo_error(keypad_file):
    keypad_file.ctl("fault", "fail-write")
    with vexo.Keypad() as keypad:
        with pytest.raises(vexo.VexoError) as failure:
            keypad.status()
    assert type(failure.value) is vexo.VexoError and failure.value.code == vexo.WRITE_FAILED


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
    with pytest.raises(vexo.VexoNotConnectedError) as failure:
        vexo.Keypad(**choice)
    assert (failure.value.code, failure.value.text) == (vexo.NOT_CONNECTED, text)


def _listing_refused():
    raise AssertionError("the keypads were listed again")


@pytest.mark.parametrize("open_keypad", [
    lambda info: vexo.Keypad.open(info),
    lambda info: vexo.Keypad(path=info.path),
])
def test_a_listed_keypad_opens_without_a_second_listing(three_keypads, monkeypatch, open_keypad):
    second = vexo.list_keypads()[1]
    monkeypatch.setattr(vexo._keypad, "list_keypads", _listing_refused)
    with open_keypad(second) as keypad:
        assert keypad.status().serial_number == "SN-B"


def test_a_listed_keypad_in_its_loader_is_refused(three_keypads):
    with pytest.raises(vexo.VexoNotConnectedError) as failure:
        vexo.Keypad.open(vexo.list_keypads()[2])
    assert failure.value.text == "the keypad on port 1-1.3 runs its bootstrap loader"


def test_a_path_without_a_keypad(keypad_file, tmp_path):
    with pytest.raises(vexo.VexoNotConnectedError):
        vexo.Keypad(path=str(tmp_path / "absent.state"))


def test_prints_nothing(keypad_file, capfd):
    with vexo.Keypad() as keypad:
        keypad.status()
    vexo.list_keypads()
    assert capfd.readouterr().out == ""


def test_a_keypad_gone_during_a_command_is_not_connected(keypad_file):
    keypad_file.ctl("fault", "unplug-on-command", "--code", "1")
    with vexo.Keypad(timeout_ms=1000) as keypad:  # the time-out ends the wait; the keypad left at once
        with pytest.raises(vexo.VexoNotConnectedError) as failure:
            keypad.status()
    assert (failure.value.code, failure.value.cause) == (vexo.TIMEOUT, vexo.CAUSE_DEVICE_GONE)


def test_a_serial_number_that_two_keypads_share_chooses_neither(tmp_path, monkeypatch):
    keypads = [_known_keypad(tmp_path / "a.state", "SN-A"), _known_keypad(tmp_path / "b.state", "SN-A")]
    monkeypatch.setenv("VEXO_SIM_STATE", ":".join(k.path for k in keypads))
    with pytest.raises(vexo.VexoError) as failure:
        vexo.Keypad(serial_number="SN-A")
    assert (failure.value.code, failure.value.text) == (
        vexo.NOT_CONNECTED, "2 keypads have the serial number SN-A, on ports 1-1.1, 1-1.2: choose one by its port")
    with vexo.Keypad(serial_number="SN-A", port="1-1.2") as keypad:
        assert keypad.status().serial_number == "SN-A"
