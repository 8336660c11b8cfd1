"""The package's copies of vexo.h agree with it: each ctypes record has the
C record's fields in its order, at its offsets and of its sizes, and each
constant the C value. The C side is what the compiler makes of vexo.h
(VEXO_NATIVE_LAYOUT, a program built against it, prints it); vexo.h itself
(VEXO_H) shows that the program leaves none of its records, fields or
constants out."""

import ctypes
import os
import re
import subprocess

import pytest

from vexo import _errors, _keypad, _native

RECORDS = {"vexo_settings": _native.Settings, "vexo_keypad_info": _native.KeypadInfo}
# The modules that mirror vexo.h's constants, each under its name without
# VEXO_.
MIRRORS = (_native, _errors, _keypad)
# vexo.h's constants that the package has no use for.
NOT_MIRRORED = {"VEXO_LOADER_PRODUCT_ID"}


def _c_layout():
    """{record: size}, {record: [(field, offset, size)]}, {constant: value}
    as the program prints them."""
    lines = subprocess.run([os.environ["VEXO_NATIVE_LAYOUT"]], check=True, capture_output=True, text=True,
                           timeout=60).stdout.splitlines()
    sizes, fields, constants = {}, {}, {}
    for kind, name, *numbers in (line.split() for line in lines):
        if kind == "record":
            sizes[name] = int(numbers[0])
            fields[name] = []
        elif kind == "field":
            record, field = name.split(".")
            fields[record].append((field, int(numbers[0]), int(numbers[1])))
        else:
            constants[name] = int(numbers[0])
    return sizes, fields, constants


SIZES, FIELDS, CONSTANTS = _c_layout()


def _header():
    with open(os.environ["VEXO_H"], encoding="utf-8") as header:
        return header.read()


def test_the_program_prints_every_record_field_and_constant_of_the_header():
    header = _header()
    records = {name: [re.search(r"(\w+)(\[[^\]]*\])?;", line).group(1) for line in body.splitlines()
                      if ";" in line]
               for body, name in re.findall(r"typedef struct \w+ \{(.*?)\} (\w+);", header, re.DOTALL)}
    assert {record: [field for field, _, _ in fields] for record, fields in FIELDS.items()} == records
    constants = set(re.findall(r"\b(VEXO_[A-Z0-9_]+) = ", header))
    constants |= set(re.findall(r"^#define (VEXO_[A-Z0-9_]+) \d+$", header, re.MULTILINE))
    assert set(CONSTANTS) == constants


@pytest.mark.parametrize("record", sorted(RECORDS))
def test_each_record_has_the_c_layout(record):
    structure = RECORDS[record]
    python = [(name, getattr(structure, name).offset, getattr(structure, name).size)
              for name, _ in structure._fields_]
    assert python == FIELDS[record]
    assert ctypes.sizeof(structure) == SIZES[record]


@pytest.mark.parametrize("constant", sorted(set(CONSTANTS) - NOT_MIRRORED))
def test_each_constant_has_the_c_value(constant):
    name = constant[len("VEXO_"):]
    values = {module.__name__: getattr(module, name) for module in MIRRORS if hasattr(module, name)}
    assert values, f"no module of the package has {name}"
    assert set(values.values()) == {CONSTANTS[constant]}, values


def test_what_is_not_mirrored_is_in_the_header():
    assert NOT_MIRRORED <= set(CONSTANTS)
