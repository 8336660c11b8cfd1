"""Failures of the keypad library as exceptions."""

from . import _native

SUCCESS = 0
NOT_CONNECTED = -2
TIMEOUT = -3
WRITE_FAILED = -4
UNKNOWN_ERROR = -9983
NULL_SETTINGS = -9985
REPLY_PARSE_FAILED = -9989
UNKNOWN_MESSAGE_TYPE = -9995
MUTEX_TIMEOUT = -9997
INVALID_PARAMETER = -9998


def error_text(code):
    """What the library's code means."""
    return _native.library.vexo_error_text(code).decode()


class VexoError(Exception):
    """A call of the keypad library failed: code is its return code (one of
    the constants of this module), text what failed (by default what the
    code means)."""

    def __init__(self, code, text=None):
        self.code = code
        self.text = error_text(code) if text is None else text
        super().__init__(f"{self.text} (code {code})")


def check(code):
    """Raises VexoError for a failure code."""
    if code != SUCCESS:
        raise VexoError(code)
