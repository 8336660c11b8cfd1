/* A library of one vexo.h function over the settings record, for the ABI
 * check's own test: built over vexo.h and over a copy with a field changed. */
#include <string.h>

#include "vexo.h"

int32_t vexo_get_device_status(vexo_keypad* keypad, vexo_settings* settings, int32_t timeout_ms) {
    (void)keypad;
    (void)timeout_ms;
    memset(settings, 0, sizeof *settings);
    return VEXO_SUCCESS;
}
