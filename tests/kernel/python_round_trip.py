"""The vexo package's whole read-change-store round trip, over whatever
keypad is attached: prints what it read before and after."""

import vexo


def show(status):
    print(f"led_level={status.led_level} serial_number={status.serial_number} version={status.version} "
          f"code_table={status.code_table.hex()}")


with vexo.Keypad() as keypad:
    before = keypad.status()
    show(before)
    print(f"jack_status={keypad.jack_status()}")
    keypad.set_led_level(before.led_level - 1)
    keypad.set_serial_number(before.serial_number + "-B")
    keypad.store()
with vexo.Keypad() as keypad:
    show(keypad.status())
    try:
        keypad.set_keypad_table(3)
    except vexo.VexoError as failure:
        print(f"refused: {failure.code} {failure.text}")
