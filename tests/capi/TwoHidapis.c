/* A program linked with the system's hidapi (hidapi-hidraw) ahead of
 * libVexoApi.so uses both from several threads at once: its own threads
 * call the system's hidapi (serialising its process-wide calls among
 * themselves, as hidapi asks of its callers), while other threads list
 * keypads and keep handles connected through the library. The library's
 * calls must stay with its own hidapi: the program's calls reach the
 * system's, and neither hidapi's process-wide state is touched by the
 * other's callers (the address sanitizer build catches a double free).
 *
 * Built twice: without a keypad, the library's workers retry their opens
 * and walk the system's device list over the hidapi it embeds; with
 * VEXO_TEST_WITH_KEYPAD, the virtual keypad is the library's hidapi
 * (libvexosim.so linked in) and every handle reads its status. Either way
 * the system's hidapi sees no virtual keypad. Prints one line per failed
 * check and exits 1 if any failed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <hidapi.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "vexo.h"
#ifdef VEXO_TEST_WITH_KEYPAD
#include "KeypadFixture.h"
#endif

enum { LIBRARY_THREADS = 8, PROGRAM_THREADS = 3, RUN_FOR_MS = 2000, TIMEOUT = 3000 };

static pthread_mutex_t program_hidapi_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t failures_lock = PTHREAD_MUTEX_INITIALIZER;
static int failures = 0;

static void fail(const char* what, long value) {
    pthread_mutex_lock(&failures_lock);
    if (failures < 20) printf("FAIL: %s (%ld)\n", what, value);
    ++failures;
    pthread_mutex_unlock(&failures_lock);
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static void discard(void* context, const char* text, size_t length) {
    (void)context;
    (void)text;
    (void)length;
}

/* The system's hidapi: the process-wide calls under the program's lock, the
 * calls on its own handles without it. */
static void* program_thread(void* unused) {
    const double end = now_ms() + RUN_FOR_MS;
    (void)unused;
    while (now_ms() < end) {
        struct hid_device_info* devices;
        hid_device* device;
        pthread_mutex_lock(&program_hidapi_lock);
        if (hid_init() != 0) fail("the system's hid_init", -1);
        hid_free_enumeration(hid_enumerate(0, 0));
        devices = hid_enumerate(VEXO_VENDOR_ID, 0);
        if (devices != NULL) fail("the system's hidapi lists a keypad of the library's", devices->product_id);
        hid_free_enumeration(devices);
        device = hid_open(VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID, NULL);
        if (device != NULL) fail("the system's hidapi opens a keypad of the library's", 0);
        if (hid_error(NULL) == NULL) fail("the system's hid_error(NULL) gives no text", 0);
        hid_exit();
        pthread_mutex_unlock(&program_hidapi_lock);
        if (device != NULL) hid_close(device);
    }
    return NULL;
}

/* The library: a handle kept connected (or retrying) while the thread lists
 * the keypads again and again. */
static void* library_thread(void* unused) {
    const double end = now_ms() + RUN_FOR_MS;
    vexo_keypad* keypad = vexo_create();
    int32_t connected;
    (void)unused;
    if (keypad == NULL) {
        fail("vexo_create", 0);
        return NULL;
    }
    connected = vexo_connect(keypad, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID);
#ifdef VEXO_TEST_WITH_KEYPAD
    if (connected != VEXO_SUCCESS) fail("vexo_connect to the virtual keypad", connected);
#else
    if (connected != VEXO_NOT_CONNECTED) fail("vexo_connect without a keypad", connected);
#endif
    while (now_ms() < end) {
        vexo_keypad_info listed[4];
        const int32_t count = vexo_list_keypads(listed, 4);
#ifdef VEXO_TEST_WITH_KEYPAD
        vexo_settings settings;
        const int32_t status = vexo_get_device_status(keypad, &settings, TIMEOUT);
        if (status != VEXO_SUCCESS) fail("vexo_get_device_status", status);
        if (count != 1) fail("vexo_list_keypads with the virtual keypad", count);
#else
        if (count != 0) fail("vexo_list_keypads without a keypad", count);
#endif
    }
    vexo_destroy(keypad);
    return NULL;
}

/* The object that defines the function the program's calls reach. */
static void expect_defined_in(void* function, const char* name, const char* library) {
    Dl_info info;
    if (dladdr(function, &info) == 0 || info.dli_fname == NULL || strstr(info.dli_fname, library) == NULL) {
        printf("FAIL: the program's %s is not %s's but %s\n", name, library,
               info.dli_fname != NULL ? info.dli_fname : "unknown");
        ++failures;
    }
}

int main(void) {
    pthread_t library[LIBRARY_THREADS];
    pthread_t program[PROGRAM_THREADS];
    int i;
#ifdef VEXO_TEST_WITH_KEYPAD
    vexo_settings settings;
    memset(&settings, 0, sizeof settings);
    strcpy(settings.version, "1.0");
    if (!fixture_new_keypad(&settings)) return 1;
#endif
    vexo_set_output_sink(discard, NULL);
    expect_defined_in((void*)(uintptr_t)&hid_enumerate, "hid_enumerate", "libhidapi-hidraw");
    expect_defined_in((void*)(uintptr_t)&vexo_list_keypads, "vexo_list_keypads", "libVexoApi");
    for (i = 0; i < LIBRARY_THREADS; ++i) pthread_create(&library[i], NULL, library_thread, NULL);
    for (i = 0; i < PROGRAM_THREADS; ++i) pthread_create(&program[i], NULL, program_thread, NULL);
    for (i = 0; i < LIBRARY_THREADS; ++i) pthread_join(library[i], NULL);
    for (i = 0; i < PROGRAM_THREADS; ++i) pthread_join(program[i], NULL);
#ifdef VEXO_TEST_WITH_KEYPAD
    fixture_end();
#endif
    if (failures == 0) printf("both hidapis kept to their own callers\n");
    return failures == 0 ? 0 : 1;
}
