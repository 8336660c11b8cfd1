"""The keypad library (libVexoApi.so.2, VexoApi.dll) and its C interface,
vexo.h, through ctypes: found, checked against what this package needs, and
its functions declared.

The library is, in this order: the one that the environment variable
VEXO_LIBRARY names (a path, and then only that one); the one that the build
or the install noted beside this package (_library_path.py); the one that
the system's loader finds by its name (an installed library: the Debian
package's, a prefix on the loader's path)."""

from __future__ import annotations

import ctypes
import os
import sys
from typing import Any, Dict, List, Optional, Tuple, Type

from ._version import __version__

LIBRARY_VARIABLE = "VEXO_LIBRARY"
MAJOR_VERSION = int(__version__.split(".")[0])
TEXT_CAPACITY = 52
CODE_TABLE_LENGTH = 20
PATH_CAPACITY = 512
PORT_CAPACITY = 64


class Settings(ctypes.Structure):
    """vexo_settings."""

    _fields_ = [
        ("led_level", ctypes.c_uint8),
        ("jack_status", ctypes.c_uint8),
        ("keypad_table", ctypes.c_uint8),
        ("led_state_jack_in", ctypes.c_uint8),
        ("led_state_jack_out", ctypes.c_uint8),
        ("dim_state_jack_in", ctypes.c_uint8),
        ("dim_state_jack_out", ctypes.c_uint8),
        ("code_table", ctypes.c_uint8 * CODE_TABLE_LENGTH),
        ("version", ctypes.c_char * TEXT_CAPACITY),
        ("serial_number", ctypes.c_char * TEXT_CAPACITY),
    ]


class KeypadInfo(ctypes.Structure):
    """vexo_keypad_info."""

    _fields_ = [
        ("path", ctypes.c_char * PATH_CAPACITY),
        ("port", ctypes.c_char * PORT_CAPACITY),
        ("in_loader", ctypes.c_int),
        ("serial_number", ctypes.c_char * TEXT_CAPACITY),
        ("firmware_version", ctypes.c_char * TEXT_CAPACITY),
    ]


_handle = ctypes.c_void_p
_code = ctypes.c_int32
_timeout = ctypes.c_int32
_int = ctypes.c_int
_number = ctypes.POINTER(ctypes.c_int32)

# name: (result, arguments); vexo_version_numbers first, since the version
# decides how the rest is read.
_FUNCTIONS: Dict[str, Tuple[Optional[Type[Any]], List[Type[Any]]]] = {
    "vexo_version_numbers": (_code, [_number, _number, _number]),
    "vexo_version": (ctypes.c_char_p, []),
    "vexo_create": (_handle, []),
    "vexo_destroy": (None, [_handle]),
    "vexo_list_keypads": (_code, [ctypes.POINTER(KeypadInfo), ctypes.c_int32]),
    "vexo_connect": (_code, [_handle, _int, _int]),
    "vexo_connect_path": (_code, [_handle, _int, _int, ctypes.c_char_p]),
    "vexo_get_device_status": (_code, [_handle, ctypes.POINTER(Settings), _timeout]),
    "vexo_get_jack_status": (_code, [_handle, ctypes.POINTER(_int), _timeout]),
    "vexo_set_led_level": (_code, [_handle, _int, _timeout]),
    "vexo_set_led_jack_state": (_code, [_handle, _int, _int, _int, _timeout]),
    "vexo_load_code_table": (_code, [_handle, ctypes.POINTER(ctypes.c_uint8), _int, _timeout]),
    "vexo_set_keypad_table": (_code, [_handle, _int, _timeout]),
    "vexo_set_serial_number": (_code, [_handle, ctypes.c_char_p, _timeout]),
    "vexo_write_default_to_flash": (_code, [_handle, _timeout]),
    "vexo_reset_to_factory_default": (_code, [_handle, _timeout]),
    "vexo_start_bsl": (_code, [_handle, _timeout]),
    "vexo_serial_number_capacity": (_code, [_handle, _timeout]),
    "vexo_last_error": (_code, [_handle]),
    "vexo_last_cause": (_code, [_handle]),
    "vexo_error_text": (ctypes.c_char_p, [_code]),
    "vexo_cause_text": (ctypes.c_char_p, [_code]),
}


def _library_name() -> str:
    return "VexoApi.dll" if sys.platform == "win32" else f"libVexoApi.so.{MAJOR_VERSION}"


def _noted_library() -> Optional[str]:
    """The library that the build or the install noted beside this package."""
    try:
        from . import _library_path  # type: ignore[attr-defined]  # written by the build and the install
    except ImportError:
        return None
    noted: str = _library_path.LIBRARY
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), noted))


def _candidates() -> List[str]:
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [named]
    noted = _noted_library()
    return [noted, _library_name()] if noted else [_library_name()]


def _version_of(library: ctypes.CDLL) -> Tuple[int, int, int]:
    parts = [ctypes.c_int32() for _ in range(3)]
    library.vexo_version_numbers(*(ctypes.byref(part) for part in parts))
    return parts[0].value, parts[1].value, parts[2].value


def _refusal(path: str, found: str) -> ImportError:
    return ImportError(f"the keypad library {path} {found}; this package (vexo {__version__}) needs a keypad library "
                       f"of major version {MAJOR_VERSION}, at least {__version__}")


def _checked(library: ctypes.CDLL, path: str) -> ctypes.CDLL:
    """The library with its functions declared, or the ImportError that says
    why this package cannot use it."""
    if not hasattr(library, "vexo_version_numbers"):
        raise _refusal(path, "has no vexo_version_numbers (not a keypad library of 2.0 or later)")
    library.vexo_version_numbers.restype = _code
    library.vexo_version_numbers.argtypes = [_number, _number, _number]
    numbers = _version_of(library)
    version = ".".join(str(part) for part in numbers)
    if numbers[0] != MAJOR_VERSION:
        raise _refusal(path, f"is version {version}")
    missing = [name for name in _FUNCTIONS if not hasattr(library, name)]
    if missing:
        raise _refusal(path, f"is version {version} but lacks {', '.join(missing)}")
    for name, (result, arguments) in _FUNCTIONS.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


def _load() -> ctypes.CDLL:
    failures = []
    for candidate in _candidates():
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(f"{candidate}: {error}")
            continue
        return _checked(library, candidate)
    named = f" ({LIBRARY_VARIABLE} names it)" if os.environ.get(LIBRARY_VARIABLE) else ""
    raise ImportError(f"the keypad library was not found{named}: " + "; ".join(failures))


library = _load()


def version() -> str:
    """The library's version, "MAJOR.MINOR.PATCH"."""
    text: bytes = library.vexo_version()
    return text.decode()


def version_numbers() -> Tuple[int, int, int]:
    """The library's version as numbers (major, minor, patch)."""
    return _version_of(library)


def error_text(code: int) -> str:
    """What the library's code means."""
    text: bytes = library.vexo_error_text(code)
    return text.decode()


def cause_text(cause: int) -> str:
    """What the library's cause of a failure means."""
    text: bytes = library.vexo_cause_text(cause)
    return text.decode()

