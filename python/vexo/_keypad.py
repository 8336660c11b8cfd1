"""One keypad: its connection, its settings and its commands."""

import ctypes
import dataclasses

from . import _native
from ._errors import NOT_CONNECTED, VexoError, check

VENDOR_ID = 0x2047
APPLICATION_PRODUCT_ID = 0x09BF
DEFAULT_TIMEOUT_MS = 3000
_TEXT_ENCODING = ("utf-8", "surrogateescape")  # any bytes the keypad holds survive


@dataclasses.dataclass(frozen=True)
class Status:
    """The keypad's settings as it reports them."""

    led_level: int
    keypad_table: int
    led_state_jack_in: int
    led_state_jack_out: int
    dim_state_jack_in: int
    dim_state_jack_out: int
    code_table: bytes
    version: str
    serial_number: str


@dataclasses.dataclass(frozen=True)
class KeypadInfo:
    """An attached keypad. path is hidapi's path now (it changes when the
    keypad restarts); port its USB port ("1-1.4"; empty when unknown); mode
    "application" or "loader"; serial_number and firmware_version from its
    status (empty in its loader, or when it did not answer)."""

    path: str
    port: str
    mode: str
    serial_number: str
    firmware_version: str


def _text(field):
    return field.decode(*_TEXT_ENCODING)


def list_keypads():
    """The attached keypads, one per USB port, as KeypadInfo records (each
    keypad in its application is asked for its status)."""
    room = 0
    while True:
        records = (_native.KeypadInfo * room)()
        attached = _native.library.vexo_list_keypads(records, room)
        if attached < 0:
            raise VexoError(attached)
        if attached <= room:
            return [
                KeypadInfo(_text(r.path), _text(r.port), "loader" if r.in_loader else "application",
                           _text(r.serial_number), _text(r.firmware_version)) for r in records[:attached]
            ]
        room = attached


def _chosen_keypad(serial_number, port):
    """The first attached keypad on port (if given) with serial_number (if given)."""
    for keypad in list_keypads():
        if port is not None and keypad.port != port:
            continue
        if serial_number is not None and (keypad.mode != "application" or keypad.serial_number != serial_number):
            continue
        return keypad
    wanted = " and ".join(
        part for part in (f"serial number {serial_number}" if serial_number is not None else "",
                          f"port {port}" if port is not None else "") if part)
    raise VexoError(NOT_CONNECTED, f"no attached keypad has {wanted}")


def _status_of(settings):
    return Status(
        led_level=settings.led_level,
        keypad_table=settings.keypad_table,
        led_state_jack_in=settings.led_state_jack_in,
        led_state_jack_out=settings.led_state_jack_out,
        dim_state_jack_in=settings.dim_state_jack_in,
        dim_state_jack_out=settings.dim_state_jack_out,
        code_table=bytes(settings.code_table),
        version=_text(settings.version),
        serial_number=_text(settings.serial_number),
    )


class Keypad:
    """A connection to one keypad in its application; a context manager that
    closes the connection at its end.

    Keypad() connects to the first keypad in its application; Keypad(
    serial_number=...) and Keypad(port=...) to the one with that serial
    number or on that USB port (see list_keypads). Every command waits at most
    timeout_ms for the keypad's answer (0: without limit) and raises
    VexoError when it fails. A Keypad is for one thread at a time.
    """

    def __init__(self, serial_number=None, port=None, timeout_ms=DEFAULT_TIMEOUT_MS):
        self.timeout_ms = timeout_ms
        self._handle = None
        chosen = None if serial_number is None and port is None else _chosen_keypad(serial_number, port)
        if chosen is not None and chosen.mode == "loader":
            raise VexoError(NOT_CONNECTED, f"the keypad on port {chosen.port or '?'} runs its bootstrap loader")
        self._handle = _native.library.vexo_create()
        if not self._handle:
            raise MemoryError("the keypad library could not create a connection")
        try:
            self._connect(chosen)
        except BaseException:
            self.close()
            raise

    def _connect(self, chosen):
        if chosen is None:
            check(_native.library.vexo_connect(self._handle, VENDOR_ID, APPLICATION_PRODUCT_ID))
        else:
            check(_native.library.vexo_connect_path(self._handle, VENDOR_ID, APPLICATION_PRODUCT_ID,
                                                    chosen.path.encode(*_TEXT_ENCODING)))

    def close(self):
        """Closes the connection (the library waits at most 1 s for its worker)."""
        if self._handle:
            _native.library.vexo_destroy(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()

    def _call(self, name, *arguments):
        if not self._handle:
            raise ValueError("the keypad's connection is closed")
        check(getattr(_native.library, name)(self._handle, *arguments, self.timeout_ms))

    def status(self):
        """The keypad's settings and firmware version, as a Status."""
        settings = _native.Settings()
        self._call("vexo_get_device_status", ctypes.byref(settings))
        return _status_of(settings)

    def jack_status(self):
        """The jack's status (0 to 255)."""
        value = ctypes.c_int()
        self._call("vexo_get_jack_status", ctypes.byref(value))
        return value.value

    def set_led_level(self, level):
        self._call("vexo_set_led_level", level)

    def set_led_jack_state(self, jack, led_state, dim_state):
        """jack 1 sets the states with the jack in, jack 2 those with it out."""
        self._call("vexo_set_led_jack_state", jack, led_state, dim_state)

    def load_code_table(self, table):
        """table: the 20 key codes, as bytes."""
        table = bytes(table)
        self._call("vexo_load_code_table", (ctypes.c_uint8 * len(table)).from_buffer_copy(table), len(table))

    def set_keypad_table(self, table):
        """table: 0 to 2."""
        self._call("vexo_set_keypad_table", table)

    def set_serial_number(self, serial_number):
        """serial_number: text (or bytes) without zero characters; the keypad
        may keep fewer characters than it is given."""
        if isinstance(serial_number, str):
            serial_number = serial_number.encode(*_TEXT_ENCODING)
        if b"\0" in serial_number:
            raise ValueError("a serial number cannot hold a zero character")
        self._call("vexo_set_serial_number", serial_number)

    def store(self):
        """Stores the working settings in the keypad's flash."""
        self._call("vexo_write_default_to_flash")

    def factory_reset(self):
        """Restores and stores the factory settings; does not wait for the keypad."""
        self._call("vexo_reset_to_factory_default")

    def start_loader(self):
        """Restarts the keypad into its bootstrap loader: close this connection afterwards."""
        self._call("vexo_start_bsl")

    @property
    def last_error(self):
        """The code of the last failure on this connection (0 if none)."""
        if not self._handle:
            raise ValueError("the keypad's connection is closed")
        return _native.library.vexo_last_error(self._handle)
