"""The package's version: the keypad library's version that it was made with
(the project's version; the build checks that they agree)."""

__version__ = "2.1.0"
