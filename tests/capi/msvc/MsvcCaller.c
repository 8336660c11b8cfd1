/* A program built for the MSVC ABI (clang --target=x86_64-pc-windows-msvc,
 * lld-link, VexoApi.lib) without any C runtime: its entry point calls only
 * kernel32 and vexo.h. It reads the virtual keypad's status and prints what
 * it read, so that the record's layout and the calls are checked across the
 * two ABIs. Exit code 0 when every call gave what it should. */
#include "vexo.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long length,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

/* The library's lines, dropped: a callback across the two ABIs. */
static void drop(void* context, const char* text, size_t length) {
    (void)context;
    (void)text;
    (void)length;
}

static void put(const char* text) {
    unsigned long length = 0;
    unsigned long written;
    while (text[length] != '\0') ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void put_number(long value) {
    char digits[24];
    int at = (int)sizeof digits - 1;
    int negative = value < 0;
    unsigned long magnitude = negative ? (unsigned long)-value : (unsigned long)value;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[--at] = '-';
    put(digits + at);
}

static void put_field(const char* name, long value) {
    put(name);
    put(" ");
    put_number(value);
    put("\r\n");
}

void caller_start(void) {
    vexo_settings settings;
    vexo_keypad* keypad;
    int jack = -1;
    int32_t status;
    int i;
    vexo_set_output_sink(drop, 0);
    put("version ");
    put(vexo_version());
    put("\r\n");
    keypad = vexo_create();
    put_field("connect", vexo_connect(keypad, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID));
    settings.jack_status = 0xAB;
    status = vexo_get_device_status(keypad, &settings, VEXO_DEFAULT_TIMEOUT_MS);
    put_field("get_device_status", status);
    put_field("led_level", settings.led_level);
    put_field("jack_status", settings.jack_status);
    put_field("keypad_table", settings.keypad_table);
    put_field("led_state_jack_in", settings.led_state_jack_in);
    put_field("led_state_jack_out", settings.led_state_jack_out);
    put_field("dim_state_jack_in", settings.dim_state_jack_in);
    put_field("dim_state_jack_out", settings.dim_state_jack_out);
    put("code_table");
    for (i = 0; i < VEXO_CODE_TABLE_LENGTH; ++i) {
        put(" ");
        put_number(settings.code_table[i]);
    }
    put("\r\nversion ");
    put(settings.version);
    put("\r\nserial_number ");
    put(settings.serial_number);
    put("\r\n");
    put_field("get_jack_status", vexo_get_jack_status(keypad, &jack, VEXO_DEFAULT_TIMEOUT_MS));
    put_field("jack", jack);
    put_field("set_keypad_table 3", vexo_set_keypad_table(keypad, 3, VEXO_DEFAULT_TIMEOUT_MS));
    put_field("last_error", vexo_last_error(keypad));
    put("error_text ");
    put(vexo_error_text(vexo_last_error(keypad)));
    put("\r\n");
    vexo_destroy(keypad);
    ExitProcess(status == VEXO_SUCCESS ? 0 : 1);
}
