/* A program loads another hidapi.dll (hidapi's own Windows backend under
 * that name, from a folder of its own, as a language binding would) before
 * VexoApi.dll. Windows gives an import the module of its name that is loaded
 * already, so the library's calls must still reach its own hidapi, here the
 * virtual keypad beside it as vexo-hidapi.dll: the library lists the keypad
 * through vexo_list_keypads and its exported hid_enumerate, while the other
 * hidapi.dll stays a module apart that lists none.
 *   vexo_other_hidapi_first OTHER_HIDAPI_DLL
 * VEXO_SIM_STATE names the keypad's state file. Prints one line per failed
 * check and exits 1 if any failed. */
#include <hidapi.h>
#include <stdio.h>
#include <windows.h>

#include "vexo.h"

typedef struct hid_device_info* (*enumerate_function)(unsigned short, unsigned short);
typedef void (*free_enumeration_function)(struct hid_device_info*);
typedef int32_t (*list_keypads_function)(vexo_keypad_info*, int32_t);

static int failures = 0;

static void fail(const char* what, long value) {
    printf("FAIL: %s (%ld)\n", what, value);
    ++failures;
}

static FARPROC function_of(HMODULE module, const char* module_name, const char* name) {
    FARPROC function = GetProcAddress(module, name);
    if (function == NULL) printf("FAIL: %s has no %s\n", module_name, name);
    return function;
}

/* How many keypads in their application the hidapi of these functions lists. */
static long keypads_listed(FARPROC enumerate, FARPROC free_enumeration) {
    struct hid_device_info* devices = ((enumerate_function)(void (*)(void))enumerate)(VEXO_VENDOR_ID, 0);
    const struct hid_device_info* device;
    long count = 0;
    for (device = devices; device != NULL; device = device->next)
        count += device->product_id == VEXO_APPLICATION_PRODUCT_ID;
    ((free_enumeration_function)(void (*)(void))free_enumeration)(devices);
    return count;
}

int main(int argc, char** argv) {
    HMODULE other;
    HMODULE library;
    HMODULE library_hidapi;
    FARPROC other_enumerate, other_free, library_enumerate, library_free, list_keypads;
    vexo_keypad_info listed[4];
    int32_t count;
    if (argc != 2) {
        fprintf(stderr, "usage: vexo_other_hidapi_first OTHER_HIDAPI_DLL\n");
        return 2;
    }
    other = LoadLibraryA(argv[1]);
    if (other == NULL) {
        printf("FAIL: cannot load %s (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    library = LoadLibraryA("VexoApi.dll");
    if (library == NULL) {
        printf("FAIL: cannot load VexoApi.dll (%lu)\n", GetLastError());
        return 1;
    }
    library_hidapi = GetModuleHandleA("vexo-hidapi.dll");
    if (library_hidapi == NULL) fail("VexoApi.dll loaded no vexo-hidapi.dll", 0);
    if (library_hidapi == other) fail("the library's hidapi is the other hidapi.dll", 0);
    if (GetModuleHandleA("hidapi.dll") != other) fail("the other hidapi.dll is not the program's hidapi.dll", 0);

    other_enumerate = function_of(other, "the other hidapi.dll", "hid_enumerate");
    other_free = function_of(other, "the other hidapi.dll", "hid_free_enumeration");
    library_enumerate = function_of(library, "VexoApi.dll", "hid_enumerate");
    library_free = function_of(library, "VexoApi.dll", "hid_free_enumeration");
    list_keypads = function_of(library, "VexoApi.dll", "vexo_list_keypads");
    if (other_enumerate == NULL || other_free == NULL || library_enumerate == NULL || library_free == NULL ||
        list_keypads == NULL)
        return 1;

    count = ((list_keypads_function)(void (*)(void))list_keypads)(listed, 4);
    if (count != 1) fail("vexo_list_keypads does not list the virtual keypad alone", count);
    if (keypads_listed(library_enumerate, library_free) != 1)
        fail("the library's hid_enumerate does not list the virtual keypad alone",
             keypads_listed(library_enumerate, library_free));
    if (keypads_listed(other_enumerate, other_free) != 0)
        fail("the other hidapi.dll lists the library's keypad", keypads_listed(other_enumerate, other_free));

    FreeLibrary(library);
    FreeLibrary(other);
    if (failures == 0) printf("the library kept to its own hidapi beside the other hidapi.dll\n");
    return failures == 0 ? 0 : 1;
}
