"""One keypad: its connection, its settings and its commands."""

from __future__ import annotations

import ctypes
import dataclasses
import functools
import operator
from typing import Any, Callable, List, Optional, Sequence, Union

from . import _native
from ._call import Call, call
from ._errors import NOT_CONNECTED, VexoError, VexoInvalidArgumentError, VexoNotConnectedError, check

VENDOR_ID = 0x2047
APPLICATION_PRODUCT_ID = 0x09BF
DEFAULT_TIMEOUT_MS = 3000
_LONGEST_TIMEOUT_MS = 2**31 - 1
_LONGEST_SERIAL_NUMBER = 255  # bytes, as vexo.h takes it; the keypad may keep fewer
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


def _text(field: bytes) -> str:
    return field.decode(*_TEXT_ENCODING)


def _integer(name: str, value: object, lowest: int, highest: int) -> int:
    """value as an int in lowest to highest: TypeError for what is not an
    integer (True and False included), VexoInvalidArgumentError (a
    ValueError) for what lies outside."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        number = operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not lowest <= number <= highest:
        raise VexoInvalidArgumentError(f"{name} {number} is out of range ({lowest} to {highest})")
    return number


def _optional_text(name: str, value: Optional[str]) -> Optional[str]:
    if value is not None and not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    return value


def _info_of(record: _native.KeypadInfo) -> KeypadInfo:
    return KeypadInfo(_text(record.path), _text(record.port), "loader" if record.in_loader else "application",
                      _text(record.serial_number), _text(record.firmware_version))


def _listed(records: ctypes.Array[_native.KeypadInfo], room: int) -> int:
    attached: int = _native.library.vexo_list_keypads(records, room)
    return attached


def list_keypads() -> List[KeypadInfo]:
    """The attached keypads, one per USB port, as KeypadInfo records (the
    keypads in their application are asked for their status all at once)."""
    room = 0
    while True:
        records = (_native.KeypadInfo * room)()
        attached = call(functools.partial(_listed, records, room))
        if attached < 0:
            check(attached)
        if attached <= room:
            return [_info_of(record) for record in records[:attached]]
        room = attached


def _printable(serial: bytes) -> str:
    """serial as the keypad lists write it: printable ASCII as it stands, a
    backslash doubled, any other byte as \\xHH."""
    return "".join("\\\\" if byte == 0x5C else chr(byte) if 0x20 <= byte <= 0x7E else f"\\x{byte:02X}"
                   for byte in serial)


def _names_serial_number(given: str, serial_number: str) -> bool:
    """Whether given names serial_number in a form the programs write it:
    as it stands, as the keypad lists write it, or each byte as the
    character of its value."""
    serial = serial_number.encode(*_TEXT_ENCODING)
    return given in (serial_number, _printable(serial), serial.decode("latin-1"))


def _fits(keypad: KeypadInfo, serial_number: Optional[str], port: Optional[str]) -> bool:
    """The rule of the programs' choice: on port, if given, and with
    serial_number, if given (in its application)."""
    if port is not None and keypad.port != port:
        return False
    return serial_number is None or (keypad.mode == "application"
                                     and _names_serial_number(serial_number, keypad.serial_number))


def _chosen_keypad(serial_number: Optional[str], port: Optional[str]) -> KeypadInfo:
    """The attached keypad on port (if given) with serial_number (if given),
    chosen as the programs choose: several with serial_number leave the
    choice open, and it is refused; so is a port among keypads whose ports
    cannot be read."""
    keypads = list_keypads()
    fitting = [keypad for keypad in keypads if _fits(keypad, serial_number, port)]
    if len(fitting) > 1 and serial_number is not None:
        ports = ", ".join(keypad.port or "?" for keypad in fitting)
        raise VexoNotConnectedError(NOT_CONNECTED, f"{len(fitting)} keypads have the serial number {serial_number}, "
                                                   f"on ports {ports}: choose one by its port")
    if fitting:
        return fitting[0]
    if port is not None and any(not keypad.port for keypad in keypads):
        raise VexoNotConnectedError(NOT_CONNECTED, "the USB ports of the attached keypads cannot be read, so none "
                                                   "can be chosen by its port")
    wanted = " and ".join(
        part for part in (f"serial number {serial_number}" if serial_number is not None else "",
                          f"port {port}" if port is not None else "") if part)
    raise VexoNotConnectedError(NOT_CONNECTED, f"no attached keypad has {wanted}")


def _refuse_loader(keypad: KeypadInfo) -> None:
    if keypad.mode == "loader":
        raise VexoNotConnectedError(NOT_CONNECTED,
                                    f"the keypad on port {keypad.port or '?'} runs its bootstrap loader")


def _status_of(settings: _native.Settings) -> Status:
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


def _destroy(handle: int) -> None:
    _native.library.vexo_destroy(handle)


def _destroy_after(pending: Call[Any], handle: int) -> None:
    """Destroys handle once the call left behind on it has ended."""
    pending.join()
    _destroy(handle)


class Keypad:
    """A connection to one keypad in its application; a context manager that
    closes the connection at its end.

    Keypad() connects to the first keypad in its application; Keypad(
    serial_number=...) and Keypad(port=...) to the one with that serial
    number or on that USB port (these list the keypads first, see
    list_keypads); Keypad(path=...) and Keypad.open(info) to the listed
    keypad at that path, without listing again. Every command waits at most
    timeout_ms for the keypad's answer (0: without limit) and raises a
    VexoError when it fails. A Keypad is for one thread at a time.

    Ctrl-C during a command raises KeyboardInterrupt at once; the command
    runs on to its end inside the library, and the next command, or close,
    waits for that end first.
    """

    def __init__(self, serial_number: Optional[str] = None, port: Optional[str] = None, *,
                 path: Optional[str] = None, timeout_ms: int = DEFAULT_TIMEOUT_MS) -> None:
        self._handle: Optional[int] = None
        self._pending: Optional[Call[Any]] = None
        self.timeout_ms = timeout_ms
        _optional_text("serial_number", serial_number)
        _optional_text("port", port)
        _optional_text("path", path)
        if path is not None and (serial_number is not None or port is not None):
            raise TypeError("path names one keypad: give it without serial_number or port")
        if path is None and (serial_number is not None or port is not None):
            chosen = _chosen_keypad(serial_number, port)
            _refuse_loader(chosen)
            path = chosen.path
        handle: Optional[int] = _native.library.vexo_create()
        if not handle:
            raise MemoryError("the keypad library could not create a connection")
        self._handle = handle
        try:
            self._connect(path)
        except BaseException:
            self.close()
            raise

    @classmethod
    def open(cls, keypad: KeypadInfo, *, timeout_ms: int = DEFAULT_TIMEOUT_MS) -> Keypad:
        """A connection to a keypad that list_keypads gave, by its path."""
        if not isinstance(keypad, KeypadInfo):
            raise TypeError(f"keypad must be a KeypadInfo, not {type(keypad).__name__}")
        _refuse_loader(keypad)
        return cls(path=keypad.path, timeout_ms=timeout_ms)

    def _connect(self, path: Optional[str]) -> None:
        if path is None:
            self._run(_native.library.vexo_connect, VENDOR_ID, APPLICATION_PRODUCT_ID)
        else:
            self._run(_native.library.vexo_connect_path, VENDOR_ID, APPLICATION_PRODUCT_ID,
                      path.encode(*_TEXT_ENCODING))

    @property
    def timeout_ms(self) -> int:
        """How long each command waits for the keypad's answer, in ms (0:
        without limit)."""
        return self._timeout_ms

    @timeout_ms.setter
    def timeout_ms(self, value: int) -> None:
        self._timeout_ms = _integer("timeout_ms", value, 0, _LONGEST_TIMEOUT_MS)

    def close(self) -> None:
        """Closes the connection (the library waits at most 1 s for its
        worker). After Ctrl-C left a command running, the connection is
        closed once that command has ended, without waiting for it here."""
        handle, self._handle = self._handle, None
        pending, self._pending = self._pending, None
        if not handle:
            return
        if pending is not None and pending.running:
            Call(functools.partial(_destroy_after, pending, handle))
        else:
            call(functools.partial(_destroy, handle))

    def __enter__(self) -> Keypad:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        # No thread may start while the interpreter ends: a connection left
        # open until then is destroyed here, unless a command still runs on it.
        handle, self._handle = getattr(self, "_handle", None), None
        pending = getattr(self, "_pending", None)
        if handle and (pending is None or not pending.running):
            _destroy(handle)

    def _open_handle(self) -> int:
        if not self._handle:
            raise ValueError("the keypad's connection is closed")
        return self._handle

    def _run(self, function: Callable[..., int], *arguments: Any) -> None:
        """Calls function(handle, *arguments) on a thread of its own, after
        any command left running by Ctrl-C, and raises its failure."""
        handle = self._open_handle()
        if self._pending is not None:
            self._pending.result()
        self._pending = Call(functools.partial(function, handle, *arguments))
        code: int = self._pending.result()
        self._pending = None
        check(code, handle)

    def _command(self, function: Callable[..., int], *arguments: Any) -> None:
        self._run(function, *arguments, self.timeout_ms)

    def status(self) -> Status:
        """The keypad's settings and firmware version, as a Status."""
        settings = _native.Settings()
        self._command(_native.library.vexo_get_device_status, ctypes.byref(settings))
        return _status_of(settings)

    def jack_status(self) -> int:
        """The jack's status (0 to 255)."""
        value = ctypes.c_int()
        self._command(_native.library.vexo_get_jack_status, ctypes.byref(value))
        return value.value

    def set_led_level(self, level: int) -> None:
        """Sets the LED level (0 to 255) in the working settings."""
        self._command(_native.library.vexo_set_led_level, _integer("level", level, 0, 255))

    def set_led_jack_state(self, jack: int, led_state: int, dim_state: int) -> None:
        """jack 1 sets the LED and dim states (0 to 255 each) with the jack
        in, jack 2 those with it out."""
        self._command(_native.library.vexo_set_led_jack_state, _integer("jack", jack, 1, 2),
                      _integer("led_state", led_state, 0, 255), _integer("dim_state", dim_state, 0, 255))

    def load_code_table(self, table: Union[bytes, bytearray, Sequence[int]]) -> None:
        """table: the 20 key codes, as bytes (or a sequence of 0 to 255)."""
        if isinstance(table, (int, str)):
            raise TypeError(f"table must be bytes, not {type(table).__name__}")
        try:
            codes = bytes(table)
        except TypeError:
            raise TypeError(f"table must be bytes, not {type(table).__name__}") from None
        except ValueError:
            raise VexoInvalidArgumentError("a key code of table is out of range (0 to 255)") from None
        if len(codes) != _native.CODE_TABLE_LENGTH:
            raise VexoInvalidArgumentError(f"table holds {len(codes)} key codes, not {_native.CODE_TABLE_LENGTH}")
        self._command(_native.library.vexo_load_code_table,
                      (ctypes.c_uint8 * len(codes)).from_buffer_copy(codes), len(codes))

    def set_keypad_table(self, table: int) -> None:
        """Chooses the keypad table (0 to 2)."""
        self._command(_native.library.vexo_set_keypad_table, _integer("table", table, 0, 2))

    def serial_number_capacity(self) -> int:
        """How many bytes of a serial number this keypad keeps (it reads the
        keypad's status once per connection)."""
        capacity = ctypes.c_int32(0)

        def ask(handle: int, timeout_ms: int) -> int:
            capacity.value = _native.library.vexo_serial_number_capacity(handle, timeout_ms)
            return min(capacity.value, 0)

        self._command(ask)
        return capacity.value

    def set_serial_number(self, serial_number: Union[str, bytes]) -> None:
        """serial_number: text (or bytes) without zero characters, of at most
        serial_number_capacity() bytes (the library refuses a longer one)."""
        if isinstance(serial_number, str):
            encoded = serial_number.encode(*_TEXT_ENCODING)
        elif isinstance(serial_number, bytes):
            encoded = serial_number
        else:
            raise TypeError(f"serial_number must be a str or bytes, not {type(serial_number).__name__}")
        if b"\0" in encoded:
            raise VexoInvalidArgumentError("a serial number cannot hold a zero character")
        if len(encoded) > _LONGEST_SERIAL_NUMBER:
            raise VexoInvalidArgumentError(f"the serial number has {len(encoded)} bytes, more than "
                                           f"{_LONGEST_SERIAL_NUMBER}")
        self._command(_native.library.vexo_set_serial_number, encoded)

    def store(self) -> None:
        """Stores the working settings in the keypad's flash."""
        self._command(_native.library.vexo_write_default_to_flash)

    def factory_reset(self) -> None:
        """Restores and stores the factory settings, and waits for the keypad's acknowledgement."""
        self._command(_native.library.vexo_reset_to_factory_default)

    def start_loader(self) -> None:
        """Restarts the keypad into its bootstrap loader: close this connection afterwards."""
        self._command(_native.library.vexo_start_bsl)

    @property
    def last_error(self) -> int:
        """The code of the last failure on this connection (0 if none)."""
        handle = self._open_handle()
        code: int = _native.library.vexo_last_error(handle)
        return code
