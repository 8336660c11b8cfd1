"""The vexo package in a few lines: lists the attached keypads, then reads
the first one's settings, changes its LED level and stores it."""

import vexo

print(vexo.list_keypads())                 # vexo.KeypadInfo records
with vexo.Keypad() as keypad:              # the first keypad; or Keypad(serial_number=...),
                                           # Keypad(port=...), Keypad.open(info), Keypad(path=...)
    status = keypad.status()               # a vexo.Status dataclass
    print(status.version, status.serial_number, status.led_level)
    keypad.set_led_level(31)
    keypad.store()
# setters: set_led_level, set_led_jack_state, load_code_table,
# set_keypad_table, set_serial_number; also jack_status(), store(),
# factory_reset() (waits for the keypad), start_loader(),
# serial_number_capacity(). A failure raises a vexo.VexoError
# (VexoTimeoutError, VexoBusyError, VexoNotConnectedError,
# VexoInvalidArgumentError), whose code and text are those of vexo.h and
# whose cause is vexo_last_cause's (vexo.CAUSE_NAK, ...).
