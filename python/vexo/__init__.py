"""The Vexo keypad from Python: a pure-Python package over the keypad
library's C interface (vexo.h), through ctypes.

    import vexo
    print(vexo.list_keypads())
    with vexo.Keypad() as keypad:
        print(keypad.status())
        keypad.set_led_level(31)
        keypad.store()

The package loads the keypad library at import (the one that VEXO_LIBRARY
names, else the one installed with it, else the system's) and refuses, with
an ImportError that says what it found, a library of another major version
or one that lacks a function it needs.
"""

from typing import Tuple

from . import _native
from ._errors import (CAUSE_BAD_CHECKSUM, CAUSE_BUSY, CAUSE_DEVICE_GONE, CAUSE_INVALID_ARGUMENT, CAUSE_LIBRARY,
                      CAUSE_MALFORMED_STATUS, CAUSE_NAK, CAUSE_NO_ANSWER, CAUSE_NONE, CAUSE_NOT_CONNECTED,
                      CAUSE_OTHER_ANSWER, CAUSE_UNKNOWN_MESSAGE_TYPE, CAUSE_WRITE_FAILED, INVALID_PARAMETER,
                      MUTEX_TIMEOUT, NOT_CONNECTED, NULL_SETTINGS, REPLY_PARSE_FAILED, SUCCESS, TIMEOUT,
                      UNKNOWN_ERROR, UNKNOWN_MESSAGE_TYPE, WRITE_FAILED, VexoBusyError, VexoError,
                      VexoInvalidArgumentError, VexoNotConnectedError, VexoTimeoutError, cause_text, error_text)
from ._keypad import DEFAULT_TIMEOUT_MS, Keypad, KeypadInfo, Status, list_keypads
from ._native import LIBRARY_VARIABLE
from ._version import __version__


def library_version() -> str:
    """The keypad library's version, "MAJOR.MINOR.PATCH"."""
    return _native.version()


def library_version_numbers() -> Tuple[int, int, int]:
    """The keypad library's version as numbers: (major, minor, patch)."""
    return _native.version_numbers()


def library_path() -> str:
    """Where the loaded keypad library was found: a path, or the name that
    the system's loader found it by."""
    path: str = _native.library._name
    return path


__all__ = [
    "CAUSE_BAD_CHECKSUM", "CAUSE_BUSY", "CAUSE_DEVICE_GONE", "CAUSE_INVALID_ARGUMENT", "CAUSE_LIBRARY",
    "CAUSE_MALFORMED_STATUS", "CAUSE_NAK", "CAUSE_NO_ANSWER", "CAUSE_NONE", "CAUSE_NOT_CONNECTED", "CAUSE_OTHER_ANSWER",
    "CAUSE_UNKNOWN_MESSAGE_TYPE", "CAUSE_WRITE_FAILED", "DEFAULT_TIMEOUT_MS", "INVALID_PARAMETER", "Keypad", "KeypadInfo", "LIBRARY_VARIABLE", "MUTEX_TIMEOUT",
    "NOT_CONNECTED", "NULL_SETTINGS", "REPLY_PARSE_FAILED", "SUCCESS", "Status", "TIMEOUT", "UNKNOWN_ERROR",
    "UNKNOWN_MESSAGE_TYPE", "VexoBusyError", "VexoError", "VexoInvalidArgumentError", "VexoNotConnectedError",
    "VexoTimeoutError", "WRITE_FAILED", "__version__", "cause_text", "error_text", "library_path", "library_version",
    "library_version_numbers", "list_keypads",
]
