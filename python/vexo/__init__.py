"""The Vexo keypad from Python: a pure-Python package over the keypad
library's C interface (vexo.h), through ctypes.

    import vexo
    print(vexo.list_keypads())
    with vexo.Keypad() as keypad:
        print(keypad.status())
        keypad.set_led_level(31)
        keypad.store()
"""

from . import _native
from ._errors import (INVALID_PARAMETER, MUTEX_TIMEOUT, NOT_CONNECTED, NULL_SETTINGS, REPLY_PARSE_FAILED, SUCCESS,
                      TIMEOUT, UNKNOWN_ERROR, UNKNOWN_MESSAGE_TYPE, WRITE_FAILED, VexoError, error_text)
from ._keypad import DEFAULT_TIMEOUT_MS, Keypad, KeypadInfo, Status, list_keypads


def library_version():
    """The keypad library's version, "MAJOR.MINOR.PATCH"."""
    return _native.library.vexo_version().decode()


__all__ = [
    "DEFAULT_TIMEOUT_MS", "INVALID_PARAMETER", "Keypad", "KeypadInfo", "MUTEX_TIMEOUT", "NOT_CONNECTED", "NULL_SETTINGS",
    "REPLY_PARSE_FAILED", "SUCCESS", "Status", "TIMEOUT", "UNKNOWN_ERROR", "UNKNOWN_MESSAGE_TYPE", "VexoError",
    "WRITE_FAILED", "error_text", "library_version", "list_keypads",
]
