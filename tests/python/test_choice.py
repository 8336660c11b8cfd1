"""The package's choice of a keypad by serial number and port: the cases of
the programs' chooser table, over keypad lists as list_keypads gives them."""

import pytest

import vexo
from vexo import _keypad


def _application(port, serial_number):
    return vexo.KeypadInfo(f"path-{port}", port, "application", serial_number, "1.0")


def _loader(port):
    return vexo.KeypadInfo(f"path-{port}", port, "loader", "", "")


THREE = [_application("1-1.1", "SN-A"), _application("1-1.2", "SN-B"), _loader("1-1.3")]
SHARED = [_application("1-1.1", "SN-A"), _loader("1-1.2"), _application("1-1.3", "SN-A")]
PORT_UNKNOWN = [_application("1-1.1", "SN-A"), _application("", "SN-B")]
ODD_SERIAL = [_application("1-1.1", "SN-A"), _application("1-1.2", "SN\x01\\\udce9")]


@pytest.mark.parametrize("keypads, serial_number, port, chosen", [
    pytest.param(THREE, "SN-B", None, "path-1-1.2", id="serial"),
    pytest.param(ODD_SERIAL, "SN\x01\\\udce9", None, "path-1-1.2", id="serial-as-it-stands"),
    pytest.param(ODD_SERIAL, "SN\\x01\\\\\\xE9", None, "path-1-1.2", id="serial-in-printable-form"),
    pytest.param(ODD_SERIAL, "SN\x01\\\u00e9", None, "path-1-1.2", id="serial-bytes-as-characters"),
    pytest.param(THREE, None, "1-1.3", "path-1-1.3", id="port-of-keypad-in-loader"),
    pytest.param(SHARED, "SN-A", "1-1.3", "path-1-1.3", id="both-fit"),
    pytest.param(PORT_UNKNOWN, "SN-B", None, "path-", id="serial-on-unreadable-port"),
])
def test_the_choice_names_one_keypad(monkeypatch, keypads, serial_number, port, chosen):
    monkeypatch.setattr(_keypad, "list_keypads", lambda: keypads)
    assert _keypad._chosen_keypad(serial_number, port).path == chosen


@pytest.mark.parametrize("keypads, serial_number, port, text", [
    pytest.param(THREE, "SN-A", "1-1.2", "no attached keypad has serial number SN-A and port 1-1.2",
                 id="both-of-two-keypads"),
    pytest.param(THREE, "SN-0000", None, "no attached keypad has serial number SN-0000", id="serial-of-none"),
    pytest.param([_loader("1-1.1")], "SN-A", None, "no attached keypad has serial number SN-A",
                 id="serial-of-no-keypad-in-loader"),
    pytest.param(SHARED, "SN-A", None,
                 "2 keypads have the serial number SN-A, on ports 1-1.1, 1-1.3: choose one by its port",
                 id="serial-shared"),
    pytest.param(THREE, None, "1-1.10", "no attached keypad has port 1-1.10", id="unknown-port"),
    pytest.param(PORT_UNKNOWN, None, "1-1.2",
                 "the USB ports of the attached keypads cannot be read, so none can be chosen by its port",
                 id="port-among-unreadable-ports"),
    pytest.param([], "SN-A", None, "no attached keypad has serial number SN-A", id="none-attached-by-serial"),
    pytest.param([], None, "1-1.1", "no attached keypad has port 1-1.1", id="none-attached-by-port"),
])
def test_a_choice_of_no_keypad_is_refused(monkeypatch, keypads, serial_number, port, text):
    monkeypatch.setattr(_keypad, "list_keypads", lambda: keypads)
    with pytest.raises(vexo.VexoNotConnectedError) as failure:
        _keypad._chosen_keypad(serial_number, port)
    assert (failure.value.code, failure.value.text) == (vexo.NOT_CONNECTED, text)
