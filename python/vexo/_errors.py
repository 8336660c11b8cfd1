"""Failures of the keypad library as exceptions, one class per kind that a
caller may want to tell apart."""

from __future__ import annotations

from typing import Dict, Optional, Type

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

# Why a command failed (VexoError.cause), as vexo.h's VEXO_CAUSE_ values.
CAUSE_NONE = 0
CAUSE_NO_ANSWER = 1
CAUSE_NAK = 2
CAUSE_OTHER_ANSWER = 3
CAUSE_BAD_CHECKSUM = 4
CAUSE_UNKNOWN_MESSAGE_TYPE = 5
CAUSE_MALFORMED_STATUS = 6
CAUSE_WRITE_FAILED = 7
CAUSE_DEVICE_GONE = 8
CAUSE_NOT_CONNECTED = 9
CAUSE_BUSY = 10
CAUSE_INVALID_ARGUMENT = 11
CAUSE_LIBRARY = 12


def error_text(code: int) -> str:
    """What the library's code means."""
    return _native.error_text(code)


def cause_text(cause: int) -> str:
    """What a cause of a failure (CAUSE_NAK, ...) means."""
    return _native.cause_text(cause)


class VexoError(Exception):
    """A call of the keypad library failed: code is its return code (one of
    the constants of this package), text what failed (by default what the
    code means), cause why a command failed as the library recorded it (a
    CAUSE_ constant; CAUSE_NONE when the library did not say). The
    subclasses name the kinds of failure a caller may handle apart; any
    other failure is a VexoError itself."""

    cause: int = CAUSE_NONE

    def __init__(self, code: int, text: Optional[str] = None) -> None:
        self.code = code
        self.text = error_text(code) if text is None else text
        super().__init__(f"{self.text} (code {code})")


class VexoNotConnectedError(VexoError):
    """No keypad is open on the connection, or none of the one asked for is
    attached (NOT_CONNECTED), or the keypad went away during the command
    (CAUSE_DEVICE_GONE)."""


class VexoTimeoutError(VexoError):
    """The keypad did not answer in time (TIMEOUT)."""


class VexoBusyError(VexoTimeoutError):
    """The time-out passed while the keypad or the connection was busy:
    another connection kept the keypad (CAUSE_BUSY), or another thread the
    connection's command queue (MUTEX_TIMEOUT)."""


class VexoInvalidArgumentError(VexoError, ValueError):
    """An argument is out of range (INVALID_PARAMETER), refused by this
    package before anything was sent or by the library; also a ValueError.
    detail says which argument, when this package refused it."""

    def __init__(self, detail: Optional[str] = None) -> None:
        super().__init__(INVALID_PARAMETER)
        self.detail = detail
        if detail is not None:
            self.args = (f"{self.text}: {detail} (code {INVALID_PARAMETER})", )


_KINDS: Dict[int, Type[VexoError]] = {
    NOT_CONNECTED: VexoNotConnectedError,
    TIMEOUT: VexoTimeoutError,
    MUTEX_TIMEOUT: VexoBusyError,
}
# A cause that names the kind better than the code (a time-out while the
# keypad was gone or busy).
_KINDS_BY_CAUSE: Dict[int, Type[VexoError]] = {
    CAUSE_NOT_CONNECTED: VexoNotConnectedError,
    CAUSE_DEVICE_GONE: VexoNotConnectedError,
    CAUSE_BUSY: VexoBusyError,
}


def error_of(code: int, cause: int = CAUSE_NONE) -> VexoError:
    """The exception of the kind of a failure, by its cause where that says
    more than its code, with its cause."""
    if code == INVALID_PARAMETER:
        error: VexoError = VexoInvalidArgumentError()
    else:
        error = _KINDS_BY_CAUSE.get(cause, _KINDS.get(code, VexoError))(code)
    error.cause = cause
    return error


def check(code: int, handle: Optional[int] = None) -> None:
    """Raises the exception of its kind for a failure code, with the cause
    that the connection handle recorded for it."""
    if code != SUCCESS:
        raise error_of(code, _native.library.vexo_last_cause(handle) if handle else CAUSE_NONE)
