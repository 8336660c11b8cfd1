/* A C program from outside the project: the C interface of an installed
 * libVexoApi. */
#include <stdio.h>
#include <vexo.h>

static void drop(void* context, const char* text, size_t length) {
    (void)context;
    (void)text;
    (void)length;
}

int main(void) {
    vexo_keypad* keypad;
    int32_t code;
    vexo_set_output_sink(drop, NULL);
    keypad = vexo_create();
    code = vexo_last_error(keypad);
    printf("c interface %s: %s\n", vexo_version(), vexo_error_text(code));
    vexo_destroy(keypad);
    return code;
}
