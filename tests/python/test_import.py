"""The package refuses, at import, a keypad library that it cannot use, and
says what it found."""

import os
import subprocess
import sys

import pytest

STAND_IN_3_0 = os.environ["VEXO_STAND_IN_3_0"]
STAND_IN_2_7 = os.environ["VEXO_STAND_IN_2_7"]
NEEDS = f"this package (vexo {os.environ['VEXO_EXPECTED_VERSION']}) needs a keypad library of major version 2"
LACKS = ("vexo_version, vexo_create, vexo_destroy, vexo_list_keypads, vexo_connect, vexo_connect_path, "
         "vexo_get_device_status, vexo_get_jack_status, vexo_set_led_level, vexo_set_led_jack_state, "
         "vexo_load_code_table, vexo_set_keypad_table, vexo_set_serial_number, vexo_write_default_to_flash, "
         "vexo_reset_to_factory_default, vexo_start_bsl, vexo_serial_number_capacity, vexo_last_error, "
         "vexo_last_cause, vexo_error_text, vexo_cause_text")


def _import_error(library):
    """The last line of what `import vexo` prints with VEXO_LIBRARY=library."""
    result = subprocess.run([sys.executable, "-c", "import vexo"], env={**os.environ, "VEXO_LIBRARY": library},
                            capture_output=True, text=True, check=False, timeout=60)
    assert result.returncode == 1
    return result.stderr.splitlines()[-1]


@pytest.mark.parametrize("library, error", [
    (STAND_IN_3_0, f"ImportError: the keypad library {STAND_IN_3_0} is version 3.0.0; {NEEDS}"),
    (STAND_IN_2_7, f"ImportError: the keypad library {STAND_IN_2_7} is version 2.7.0 but lacks {LACKS}; {NEEDS}"),
    ("libm.so.6", f"ImportError: the keypad library libm.so.6 has no vexo_version_numbers (not a keypad library "
     f"of 2.0 or later); {NEEDS}"),
])
def test_a_library_it_cannot_use_is_refused(library, error):
    assert _import_error(library).startswith(error)


def test_a_named_library_that_is_not_there(tmp_path):
    absent = str(tmp_path / "libVexoApi.so.2")
    assert _import_error(absent).startswith(
        f"ImportError: the keypad library was not found (VEXO_LIBRARY names it): {absent}: ")
