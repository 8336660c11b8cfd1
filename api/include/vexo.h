/* vexo.h: the keypad library's C interface, for C, C++ and any language
 * that calls C (Python's ctypes, C#'s P/Invoke, Rust, Go).
 *
 * The same library as the VexoApi class (libVexoApi.so, VexoApi.dll): a
 * handle is one connection to one keypad with its own worker thread, and
 * every command behaves as the class's method of the same name, with the
 * same return codes and time-outs, except where it says otherwise: a value
 * the keypad cannot hold and a negative time-out are refused with
 * VEXO_INVALID_PARAMETER before anything is sent, and the factory reset
 * waits for the keypad's answer. Only plain C types cross this interface.
 *
 * Answers: a command succeeds only on its own answer (the status message
 * for vexo_get_device_status and vexo_get_jack_status, the acknowledgement
 * of its own code for every other). vexo_last_cause says why the last
 * failed command failed.
 *
 * Threads: a handle is for one thread at a time; different handles may be
 * used from different threads at once. vexo_error_text, vexo_version and
 * vexo_set_output_sink may be called from any thread.
 *
 * Output: a handle prints nothing unless the caller sets a sink with
 * vexo_set_output_sink, which then takes its progress lines
 * ("called constructer\r\n", "Connected\r\n", "Dispose \r\n", ...).
 * (The class prints them to standard output when no sink is set.)
 *
 * ABI: within a major version (the SONAME libVexoApi.so.2) no function is
 * removed or changes its signature or meaning, and no record changes its
 * layout; a minor version may add functions (under a new symbol version on
 * Linux; the .def lists the exports by name on Windows) and codes. */
#ifndef VEXO_H
#define VEXO_H

#include <stddef.h>
#include <stdint.h>

#include "vexo_version.h"

#if defined(_WIN32) && defined(VEXOAPI_BUILDING)
#define VEXO_API __declspec(dllexport)
#elif defined(_WIN32)
#define VEXO_API __declspec(dllimport)
#elif defined(VEXOAPI_BUILDING)
#define VEXO_API __attribute__((visibility("default")))
#else
#define VEXO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes: 0 success, negative a failure (the class's RETURN_CODES). */
enum {
    VEXO_SUCCESS = 0,
    VEXO_NOT_CONNECTED = -2,           /* the handle is not connected; nothing was sent */
    VEXO_TIMEOUT = -3,                 /* no answer within the time-out */
    VEXO_WRITE_FAILED = -4,            /* sending to the keypad failed */
    VEXO_UNKNOWN_ERROR = -9983,        /* anything else (memory, a lost device) */
    VEXO_NULL_SETTINGS = -9985,        /* vexo_get_device_status without a record */
    VEXO_REPLY_PARSE_FAILED = -9989,   /* the keypad's status message was malformed */
    VEXO_UNKNOWN_MESSAGE_TYPE = -9995, /* the keypad sent a message of no known type */
    VEXO_MUTEX_TIMEOUT = -9997,        /* the handle's command queue stayed locked */
    VEXO_INVALID_PARAMETER = -9998     /* an argument is out of range, or a pointer is null */
};

/* Why a command failed (vexo_last_cause); the return code says what failed. */
enum {
    VEXO_CAUSE_NONE = 0,                 /* no command has failed on the handle */
    VEXO_CAUSE_NO_ANSWER = 1,            /* nothing came back within the time-out */
    VEXO_CAUSE_NAK = 2,                  /* the keypad refused the command (NAK) */
    VEXO_CAUSE_OTHER_ANSWER = 3,         /* only answers that are not this command's came (another
                                            command's acknowledgement or status, a bare ACK) */
    VEXO_CAUSE_BAD_CHECKSUM = 4,         /* the answer's checksum was wrong */
    VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE = 5, /* the keypad sent a message of no known type */
    VEXO_CAUSE_MALFORMED_STATUS = 6,     /* the keypad's status message could not be read */
    VEXO_CAUSE_WRITE_FAILED = 7,         /* the command could not be sent */
    VEXO_CAUSE_DEVICE_GONE = 8,          /* the keypad went away (unplugged, restarted) */
    VEXO_CAUSE_NOT_CONNECTED = 9,        /* the handle had no keypad open; nothing was sent */
    VEXO_CAUSE_BUSY = 10,                /* another connection kept the keypad for the whole time-out */
    VEXO_CAUSE_INVALID_ARGUMENT = 11,    /* an argument was refused; nothing was sent */
    VEXO_CAUSE_LIBRARY = 12              /* memory ran out, or the handle's queue stayed locked */
};

/* The keypad's ids: the application, and its bootstrap loader. */
enum { VEXO_VENDOR_ID = 0x2047, VEXO_APPLICATION_PRODUCT_ID = 0x09BF, VEXO_LOADER_PRODUCT_ID = 0x0200 };

/* The time-out the library's own programs give each command, in ms. */
enum { VEXO_DEFAULT_TIMEOUT_MS = 3000 };

/* A text of the keypad holds at most 51 characters; with its terminator. */
#define VEXO_TEXT_CAPACITY 52
#define VEXO_CODE_TABLE_LENGTH 20

/* The keypad's settings, as vexo_get_device_status reads them. */
typedef struct vexo_settings {
    uint8_t led_level;
    uint8_t jack_status; /* not read by vexo_get_device_status: see vexo_get_jack_status */
    uint8_t keypad_table;
    uint8_t led_state_jack_in;
    uint8_t led_state_jack_out;
    uint8_t dim_state_jack_in;
    uint8_t dim_state_jack_out;
    uint8_t code_table[VEXO_CODE_TABLE_LENGTH];
    char version[VEXO_TEXT_CAPACITY];       /* firmware version, zero-terminated */
    char serial_number[VEXO_TEXT_CAPACITY]; /* zero-terminated */
} vexo_settings;

/* Room for a device path (Linux: /dev/hidrawN; Windows: a device
 * interface path, below 260 characters) and a USB port. */
#define VEXO_PATH_CAPACITY 512
#define VEXO_PORT_CAPACITY 64

/* One attached keypad, as vexo_list_keypads finds it. */
typedef struct vexo_keypad_info {
    char path[VEXO_PATH_CAPACITY];          /* hidapi's path now, for vexo_connect_path; it changes at every restart */
    char port[VEXO_PORT_CAPACITY];          /* the USB port ("1-1.4" on Linux); empty when unknown (Windows) */
    int in_loader;                          /* 1: running its bootstrap loader (product 0x0200); 0: its application */
    char serial_number[VEXO_TEXT_CAPACITY]; /* from its status; empty in its loader or when it did not answer */
    char firmware_version[VEXO_TEXT_CAPACITY]; /* the same */
} vexo_keypad_info;

/* The attached keypads of vendor 0x2047, in their application or their
 * loader, one per USB port, in hidapi's enumeration order: fills up to
 * capacity records and returns how many keypads are attached (more than
 * capacity: call again with room for them; keypads may be NULL when
 * capacity is 0), or a negative code. Reads the status of each keypad in
 * its application that it fills in, all at once, each through a connection
 * and thread of its own: the call takes about as long as the slowest keypad
 * (a few hundred ms, up to 3 s when one does not answer). */
VEXO_API int32_t vexo_list_keypads(vexo_keypad_info* keypads, int32_t capacity);

/* One connection to one keypad. */
typedef struct vexo_keypad vexo_keypad;

/* A new, unconnected handle, or NULL when memory runs out. */
VEXO_API vexo_keypad* vexo_create(void);
/* Stops the handle's worker (waiting at most 1000 ms), closes the keypad and
 * frees the handle. NULL is ignored. */
VEXO_API void vexo_destroy(vexo_keypad* keypad);

/* Connects to the first device with these USB ids and starts the worker.
 * 0 when it was opened; VEXO_NOT_CONNECTED when not, and the worker then
 * keeps trying about every 100 ms, so that the handle becomes connected by
 * itself once the keypad is there. Once per handle: a later call returns
 * whether the handle is connected. */
VEXO_API int32_t vexo_connect(vexo_keypad* keypad, int vendor_id, int product_id);

/* The same for one device: the device at path (a vexo_keypad_info's path)
 * when it has these ids, and only that device, also when the worker
 * retries. VEXO_INVALID_PARAMETER for a NULL path. */
VEXO_API int32_t vexo_connect_path(vexo_keypad* keypad, int vendor_id, int product_id, const char* path);

/* The commands. Each returns 0 or a negative code, which is also kept for
 * vexo_last_error, and its cause for vexo_last_cause. timeout_ms counts
 * 10 ms polls; 0 waits without limit; a negative one is refused. Every
 * handle argument must be a handle of vexo_create: NULL gives
 * VEXO_INVALID_PARAMETER. A value out of the range given is refused with
 * VEXO_INVALID_PARAMETER, and nothing is sent. */

/* Reads the settings into *settings (every field but jack_status, which
 * keeps what it held); *settings is unchanged on failure. */
VEXO_API int32_t vexo_get_device_status(vexo_keypad* keypad, vexo_settings* settings, int32_t timeout_ms);
/* Reads the jack status (0 to 255) into *jack_status. */
VEXO_API int32_t vexo_get_jack_status(vexo_keypad* keypad, int* jack_status, int32_t timeout_ms);
/* level: 0 to 255. */
VEXO_API int32_t vexo_set_led_level(vexo_keypad* keypad, int level, int32_t timeout_ms);
/* jack 1 sets the jack-in pair of states, jack 2 the jack-out pair; each
 * state 0 to 255. */
VEXO_API int32_t vexo_set_led_jack_state(vexo_keypad* keypad, int jack, int led_state, int dim_state,
                                         int32_t timeout_ms);
/* VEXO_INVALID_PARAMETER unless length is VEXO_CODE_TABLE_LENGTH. */
VEXO_API int32_t vexo_load_code_table(vexo_keypad* keypad, const uint8_t* table, int length, int32_t timeout_ms);
/* table: 0 to 2. */
VEXO_API int32_t vexo_set_keypad_table(vexo_keypad* keypad, int table, int32_t timeout_ms);
/* A zero-terminated text of at most vexo_serial_number_capacity bytes:
 * the keypad keeps it whole. (Reads the keypad's status first when the
 * handle has not read it yet.) */
VEXO_API int32_t vexo_set_serial_number(vexo_keypad* keypad, const char* serial_number, int32_t timeout_ms);
/* How many characters of a serial number this keypad keeps and reports (it
 * depends on its firmware version): 0 or more, or a negative code. Reads
 * the keypad's status when the handle has not read it yet. */
VEXO_API int32_t vexo_serial_number_capacity(vexo_keypad* keypad, int32_t timeout_ms);
/* Stores the working settings in the keypad's flash. */
VEXO_API int32_t vexo_write_default_to_flash(vexo_keypad* keypad, int32_t timeout_ms);
/* Restores and stores the factory settings, and waits for the keypad's
 * acknowledgement within timeout_ms. (The class's method returns without
 * waiting.) */
VEXO_API int32_t vexo_reset_to_factory_default(vexo_keypad* keypad, int32_t timeout_ms);
/* Restarts the keypad into its bootstrap loader; the handle cannot follow it
 * there: destroy it. */
VEXO_API int32_t vexo_start_bsl(vexo_keypad* keypad, int32_t timeout_ms);

/* The last failure recorded on the handle (by a command or by its worker);
 * a success never clears it. VEXO_INVALID_PARAMETER for NULL. */
VEXO_API int32_t vexo_last_error(vexo_keypad* keypad);
/* A constant text that says what a code means; never NULL, not to be freed. */
VEXO_API const char* vexo_error_text(int32_t code);
/* Why the handle's last failed command failed, a VEXO_CAUSE_ value; a
 * success does not change it. VEXO_INVALID_PARAMETER for NULL. */
VEXO_API int32_t vexo_last_cause(vexo_keypad* keypad);
/* A constant text for a cause; never NULL, not to be freed. */
VEXO_API const char* vexo_cause_text(int32_t cause);

/* The library's version, "MAJOR.MINOR.PATCH". */
VEXO_API const char* vexo_version(void);

/* The loaded library's version as numbers: stores its parts where the
 * pointers point (any may be NULL) and returns VEXO_MAKE_VERSION of them.
 * A program built with this header runs on any library of its major
 * version whose number is at least
 * VEXO_MAKE_VERSION(VEXO_VERSION_MAJOR, VEXO_VERSION_MINOR, 0). */
VEXO_API int32_t vexo_version_numbers(int32_t* major, int32_t* minor, int32_t* patch);

/* Takes one of the library's printed lines (with its "\r\n"), as it
 * happens, from the caller's thread or a handle's worker. */
typedef void (*vexo_output_sink)(void* context, const char* text, size_t length);

/* From now on the library's lines go to sink, with context, for the whole
 * process, the class included. NULL: a handle's lines are dropped and the
 * class's go to standard output (the default). Call it before creating any
 * handle or object. */
VEXO_API void vexo_set_output_sink(vexo_output_sink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif
