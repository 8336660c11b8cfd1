/* The layouts of vexo.h's records and the values of its constants, as the
 * compiler sees them, one a line, for the Python package's test that
 * compares them with its ctypes copies (test_native_layout.py):
 *   record NAME SIZE
 *   field NAME.FIELD OFFSET SIZE      (in the record's order)
 *   constant NAME VALUE */
#include <stddef.h>
#include <stdio.h>

#include "vexo.h"

#define RECORD(type) printf("record %s %zu\n", #type, sizeof(type))
#define FIELD(type, field) \
    printf("field %s.%s %zu %zu\n", #type, #field, offsetof(type, field), sizeof(((type*)0)->field))
#define CONSTANT(name) printf("constant %s %ld\n", #name, (long)(name))

int main(void) {
    RECORD(vexo_settings);
    FIELD(vexo_settings, led_level);
    FIELD(vexo_settings, jack_status);
    FIELD(vexo_settings, keypad_table);
    FIELD(vexo_settings, led_state_jack_in);
    FIELD(vexo_settings, led_state_jack_out);
    FIELD(vexo_settings, dim_state_jack_in);
    FIELD(vexo_settings, dim_state_jack_out);
    FIELD(vexo_settings, code_table);
    FIELD(vexo_settings, version);
    FIELD(vexo_settings, serial_number);

    RECORD(vexo_keypad_info);
    FIELD(vexo_keypad_info, path);
    FIELD(vexo_keypad_info, port);
    FIELD(vexo_keypad_info, in_loader);
    FIELD(vexo_keypad_info, serial_number);
    FIELD(vexo_keypad_info, firmware_version);

    CONSTANT(VEXO_SUCCESS);
    CONSTANT(VEXO_NOT_CONNECTED);
    CONSTANT(VEXO_TIMEOUT);
    CONSTANT(VEXO_WRITE_FAILED);
    CONSTANT(VEXO_UNKNOWN_ERROR);
    CONSTANT(VEXO_NULL_SETTINGS);
    CONSTANT(VEXO_REPLY_PARSE_FAILED);
    CONSTANT(VEXO_UNKNOWN_MESSAGE_TYPE);
    CONSTANT(VEXO_MUTEX_TIMEOUT);
    CONSTANT(VEXO_INVALID_PARAMETER);

    CONSTANT(VEXO_CAUSE_NONE);
    CONSTANT(VEXO_CAUSE_NO_ANSWER);
    CONSTANT(VEXO_CAUSE_NAK);
    CONSTANT(VEXO_CAUSE_OTHER_ANSWER);
    CONSTANT(VEXO_CAUSE_BAD_CHECKSUM);
    CONSTANT(VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE);
    CONSTANT(VEXO_CAUSE_MALFORMED_STATUS);
    CONSTANT(VEXO_CAUSE_WRITE_FAILED);
    CONSTANT(VEXO_CAUSE_DEVICE_GONE);
    CONSTANT(VEXO_CAUSE_NOT_CONNECTED);
    CONSTANT(VEXO_CAUSE_BUSY);
    CONSTANT(VEXO_CAUSE_INVALID_ARGUMENT);
    CONSTANT(VEXO_CAUSE_LIBRARY);

    CONSTANT(VEXO_VENDOR_ID);
    CONSTANT(VEXO_APPLICATION_PRODUCT_ID);
    CONSTANT(VEXO_LOADER_PRODUCT_ID);
    CONSTANT(VEXO_DEFAULT_TIMEOUT_MS);
    CONSTANT(VEXO_TEXT_CAPACITY);
    CONSTANT(VEXO_CODE_TABLE_LENGTH);
    CONSTANT(VEXO_PATH_CAPACITY);
    CONSTANT(VEXO_PORT_CAPACITY);
    return 0;
}
