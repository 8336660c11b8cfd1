"""Each call into the keypad library runs on a thread of its own while the
calling thread waits for it in Python, in short slices, so that Ctrl-C
reaches the caller at once as a KeyboardInterrupt: Python runs its signal
handlers only between its own steps, and a call into the library, which
may wait for the keypad without limit, cannot be interrupted."""

from __future__ import annotations

import threading
from typing import Callable, Generic, List, TypeVar

_Result = TypeVar("_Result")

# How long the caller waits before it looks again (a wait on a lock is not
# cut short by a signal on every platform).
_SLICE_S = 0.05


class Call(Generic[_Result]):
    """One call, started at once on a daemon thread of its own (a call left
    behind does not keep the process from ending)."""

    def __init__(self, function: Callable[[], _Result]) -> None:
        self._function = function
        self._results: List[_Result] = []
        self._failures: List[BaseException] = []
        # Set at the call's end. (Thread.join cut short by KeyboardInterrupt
        # may leave the thread counted as ended while it runs.)
        self._ended = threading.Event()
        self._thread = threading.Thread(target=self._run, name="vexo call", daemon=True)
        self._thread.start()

    def _run(self) -> None:
        try:
            self._results.append(self._function())
        except BaseException as failure:  # handed to the caller's thread
            self._failures.append(failure)
        finally:
            self._ended.set()

    @property
    def running(self) -> bool:
        """Whether the call has not ended yet."""
        return not self._ended.is_set()

    def join(self) -> None:
        """Waits for the call's end, without a limit (for a thread that
        cleans up after a call left behind)."""
        self._ended.wait()

    def result(self) -> _Result:
        """Waits for the call's end and gives its result (or raises its
        exception). Ctrl-C raises KeyboardInterrupt here while the call runs
        on."""
        while not self._ended.wait(_SLICE_S):
            pass
        if self._failures:
            raise self._failures[0]
        return self._results[0]


def call(function: Callable[[], _Result]) -> _Result:
    """function's result, called on a thread of its own (see the module)."""
    return Call(function).result()
