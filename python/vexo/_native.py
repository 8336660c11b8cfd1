"""The keypad library (libVexoApi.so.2, VexoApi.dll) and its C interface, vexo.h, through ctypes."""

import ctypes
import os
import sys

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

# name: (result, arguments)
_FUNCTIONS = {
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
    "vexo_last_error": (_code, [_handle]),
    "vexo_error_text": (ctypes.c_char_p, [_code]),
    "vexo_version": (ctypes.c_char_p, []),
    "vexo_set_output_sink": (None, [ctypes.c_void_p, ctypes.c_void_p]),
}


def _library_name():
    return "VexoApi.dll" if sys.platform == "win32" else "libVexoApi.so.2"


def _candidates():
    """Where the library may be: where the install put it beside this
    package, then wherever the system's loader finds it."""
    try:
        from . import _installed  # written by the install
    except ImportError:
        pass
    else:
        yield os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), _installed.LIBRARY))
    yield _library_name()


def _load():
    failures = []
    for candidate in _candidates():
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(f"{candidate}: {error}")
            continue
        for name, (result, arguments) in _FUNCTIONS.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = arguments
        return library
    raise ImportError("the keypad library was not found (" + "; ".join(failures) + ")")


library = _load()


@ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t)
def _drop_line(context, text, length):
    """A Python program's standard output is its own: the library's
    progress lines are dropped."""


library.vexo_set_output_sink(ctypes.cast(_drop_line, ctypes.c_void_p), None)
