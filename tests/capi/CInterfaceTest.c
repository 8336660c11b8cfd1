/* The C interface (vexo.h) against the virtual keypad, in process: every
 * command as a table of the bytes it sends and the code it returns, then the
 * error paths (no handle, not connected, invalid and out-of-range arguments,
 * time-out, the keypad's faults and their causes, absent keypad), the
 * factory reset's wait, the serial number's room, the error texts, the
 * version and the progress lines. Prints one
 * line per failed check and exits 1 if any failed. */
#include <stdio.h>
#include <string.h>

#include "KeypadFixture.h"
#include "vexo.h"

/* FAULT_TIMEOUT leaves room for the keypad's answer to arrive, so that what
 * it sent is seen. */
enum { REPORT_SIZE = 64, TIMEOUT = 3000, SHORT_TIMEOUT = 30, FAULT_TIMEOUT = 600 };

/* Counts failed checks over the whole run. A failed check does not leave its test, so later checks
   still run and one cause can give several lines. */
static int failures = 0;
/* Names the running case in the FAIL lines. A test sets it before its first check, or a failure
   would be printed under the previous case's name. */
static const char* current = "";

/* Comparing with 0 here turns pointers and wide integers into a plain 0 or 1; passed as int
   directly, a wide value could lose its upper bits. */
#define CHECK(condition) check((condition) != 0, #condition, __LINE__)
/* The macro evaluates actual once and passes it on as a value, so a command can be written in
   place without being sent twice. */
#define CHECK_CODE(actual, expected) check_code((actual), (expected), #actual, __LINE__)

static void check(int ok, const char* what, int line) {
    if (ok) return;
    printf("FAIL [%s] line %d: %s\n", current, line, what);
    ++failures;
}

static void check_code(int32_t actual, int32_t expected, const char* what, int line) {
    if (actual == expected) return;
    /* The casts make the arguments match %ld whatever type int32_t is on the platform. */
    printf("FAIL [%s] line %d: %s gave %ld, expected %ld\n", current, line, what, (long)actual, (long)expected);
    ++failures;
}

/* The keypad of every case: distinct values, a serial number and version. */
static vexo_settings known_settings(void) {
    vexo_settings s;
    int i;
    /* Clearing the record first leaves the text fields filled with zeros after their contents and
       gives fields not set below a defined value. */
    memset(&s, 0, sizeof s);
    s.led_level = 7;
    s.jack_status = 1;
    s.keypad_table = 2;
    s.led_state_jack_in = 1;
    s.led_state_jack_out = 2;
    s.dim_state_jack_in = 3;
    s.dim_state_jack_out = 4;
    /* The table runs from 0x30 to 0x43, so it shares no value with code_table_10_to_23 and a load
       that changes nothing is noticed. */
    for (i = 0; i < VEXO_CODE_TABLE_LENGTH; ++i) s.code_table[i] = (uint8_t)(0x30 + i);
    strcpy(s.version, "1.0");
    strcpy(s.serial_number, "SN-0042");
    return s;
}

/* A handle connected to a fresh keypad with the known settings. */
static vexo_keypad* connected_keypad(void) {
    /* Each call sets up a new keypad in the fixture, so reports, faults and settings of an earlier
       case do not carry over. The caller owns the handle and must pass it to vexo_destroy. */
    vexo_settings settings = known_settings();
    vexo_keypad* keypad;
    CHECK(fixture_new_keypad(&settings));
    keypad = vexo_create();
    CHECK(keypad != NULL);
    CHECK_CODE(vexo_connect(keypad, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID), VEXO_SUCCESS);
    return keypad;
}

static const uint8_t code_table_10_to_23[VEXO_CODE_TABLE_LENGTH] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                                                                    0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D,
                                                                    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
/* The command type has no room for an output argument, so the two reading wrappers store their
   results here. A test that looks at them first fills them with a value the keypad does not hold. */
static vexo_settings read_settings;
static int read_jack_status;

/* Each command with its arguments; the last parameter is the time-out. */
typedef int32_t (*command)(vexo_keypad*, int32_t);
static int32_t get_device_status(vexo_keypad* k, int32_t t) { return vexo_get_device_status(k, &read_settings, t); }
static int32_t get_jack_status(vexo_keypad* k, int32_t t) { return vexo_get_jack_status(k, &read_jack_status, t); }
static int32_t set_led_level_5(vexo_keypad* k, int32_t t) { return vexo_set_led_level(k, 5, t); }
static int32_t set_led_jack_state_1_2_3(vexo_keypad* k, int32_t t) { return vexo_set_led_jack_state(k, 1, 2, 3, t); }
static int32_t load_code_table(vexo_keypad* k, int32_t t) {
    return vexo_load_code_table(k, code_table_10_to_23, VEXO_CODE_TABLE_LENGTH, t);
}
static int32_t set_keypad_table_2(vexo_keypad* k, int32_t t) { return vexo_set_keypad_table(k, 2, t); }
static int32_t set_serial_number_abc(vexo_keypad* k, int32_t t) { return vexo_set_serial_number(k, "ABC", t); }
static int32_t write_default_to_flash(vexo_keypad* k, int32_t t) { return vexo_write_default_to_flash(k, t); }
static int32_t reset_to_factory_default(vexo_keypad* k, int32_t t) { return vexo_reset_to_factory_default(k, t); }
static int32_t start_bsl(vexo_keypad* k, int32_t t) { return vexo_start_bsl(k, t); }

/* One row serves several tests: its bytes are compared in test_commands_send_their_bytes, while
   the tests for a missing connection, a time-out and a negative time-out just run its command. A
   new row is therefore covered by all four. */
struct command_case {
    const char* name;
    command run;
    size_t length; /* of the report's bytes; the rest is zero */
    uint8_t report[40];
    size_t reads_before; /* status reads that precede it on a fresh handle */
};

/* The longest row has 29 bytes, 20 of them the code table from 0x10 to 0x23, and fits the 40 of
   the report field. set_serial_number is the one row with a read before it: how many characters
   fit depends on the length of the keypad's version, which a fresh handle has yet to ask for. */
static const struct command_case commands[] = {
    {"get_device_status", get_device_status, 9, {0x3F, 0x40, 0x02, 0x30, 0x31, 0x30, 0x30, 0x03, 0x00}, 0},
    {"get_jack_status", get_jack_status, 9, {0x3F, 0x40, 0x02, 0x30, 0x46, 0x30, 0x30, 0x03, 0x77}, 0},
    {"set_led_level 5", set_led_level_5, 10, {0x3F, 0x40, 0x02, 0x30, 0x32, 0x30, 0x31, 0x05, 0x03, 0x07}, 0},
    {"set_led_jack_state 1 2 3",
     set_led_jack_state_1_2_3,
     12,
     {0x3F, 0x40, 0x02, 0x30, 0x33, 0x30, 0x33, 0x01, 0x02, 0x03, 0x03, 0x01},
     0},
    {"load_code_table",
     load_code_table,
     29,
     {0x3F, 0x40, 0x02, 0x30, 0x35, 0x31, 0x34, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x03, 0x01},
     0},
    {"set_keypad_table 2", set_keypad_table_2, 10, {0x3F, 0x40, 0x02, 0x30, 0x37, 0x30, 0x31, 0x02, 0x03, 0x05}, 0},
    {"set_serial_number ABC",
     set_serial_number_abc,
     12,
     {0x3F, 0x40, 0x02, 0x30, 0x45, 0x30, 0x33, 0x41, 0x42, 0x43, 0x03, 0x37},
     1},
    {"write_default_to_flash", write_default_to_flash, 9, {0x3F, 0x40, 0x02, 0x30, 0x39, 0x30, 0x30, 0x03, 0x08}, 0},
    {"reset_to_factory_default",
     reset_to_factory_default,
     9,
     {0x3F, 0x40, 0x02, 0x30, 0x41, 0x30, 0x30, 0x03, 0x70},
     0},
    {"start_bsl", start_bsl, 9, {0x3F, 0x40, 0x02, 0x30, 0x43, 0x30, 0x30, 0x03, 0x72}, 0},
};
/* An enum constant has type int, so the loops can compare it with an int index without mixing
   signed and unsigned. */
enum { COMMAND_COUNT = sizeof commands / sizeof commands[0] };

/* Compares the whole report of 64 bytes, not just the listed ones: stray data after the command
   fails the check too. The length must not exceed REPORT_SIZE. */
static void expect_report(size_t index, const uint8_t* bytes, size_t length) {
    uint8_t report[REPORT_SIZE];
    uint8_t expected[REPORT_SIZE];
    memset(expected, 0, sizeof expected);
    memcpy(expected, bytes, length);
    CHECK(fixture_report(index, report));
    CHECK(memcmp(report, expected, sizeof report) == 0);
}

/* Each command on a connected keypad: code 0, and its one report (after the
 * status read that tells the serial number's room). */
static void test_commands_send_their_bytes(void) {
    int i;
    for (i = 0; i < COMMAND_COUNT; ++i) {
        /* This is both the number of reports to skip and the index of the command's own report: 1
           for set_serial_number, whose status read is report 0, and 0 for the others. */
        const size_t before = commands[i].reads_before;
        vexo_keypad* keypad;
        current = commands[i].name;
        keypad = connected_keypad();
        CHECK_CODE(commands[i].run(keypad, TIMEOUT), VEXO_SUCCESS);
        CHECK(fixture_wait_for_reports(before + 1));
        /* The exact count after the wait also catches a command that sends more than it should. */
        CHECK(fixture_report_count() == before + 1);
        expect_report(before, commands[i].report, commands[i].length);
        CHECK_CODE(vexo_last_error(keypad), VEXO_SUCCESS);
        vexo_destroy(keypad);
    }
}

/* Compares field by field, since padding and the bytes behind the end of a text may differ between
   equal records. jack_status is left out because the status read does not fill it, so callers
   check it separately. */
static int same_settings(const vexo_settings* a, const vexo_settings* b) {
    return a->led_level == b->led_level && a->keypad_table == b->keypad_table &&
           a->led_state_jack_in == b->led_state_jack_in && a->led_state_jack_out == b->led_state_jack_out &&
           a->dim_state_jack_in == b->dim_state_jack_in && a->dim_state_jack_out == b->dim_state_jack_out &&
           memcmp(a->code_table, b->code_table, sizeof a->code_table) == 0 && strcmp(a->version, b->version) == 0 &&
           strcmp(a->serial_number, b->serial_number) == 0;
}

/* The status fills every field but jack_status; the jack status comes alone. */
static void test_reads_give_the_keypads_values(void) {
    const vexo_settings known = known_settings();
    vexo_keypad* keypad;
    current = "reads";
    keypad = connected_keypad();
    /* The fill value 0xAB occurs nowhere in the known settings. A field the read leaves out keeps
       it and fails the comparison, except jack_status, which must keep it. */
    memset(&read_settings, 0xAB, sizeof read_settings);
    CHECK_CODE(get_device_status(keypad, TIMEOUT), VEXO_SUCCESS);
    CHECK(same_settings(&read_settings, &known));
    CHECK(read_settings.jack_status == 0xAB);
    /* Starting from -1 shows that the call stored the value, as the known jack status is 1. */
    read_jack_status = -1;
    CHECK_CODE(get_jack_status(keypad, TIMEOUT), VEXO_SUCCESS);
    CHECK(read_jack_status == known.jack_status);
    vexo_destroy(keypad);
}

/* Read, change every setting, store: the keypad holds the change. */
static void test_setters_change_the_keypad(void) {
    /* Starts from the known settings so that the version, which no setter changes, is still
       expected as it was. */
    vexo_settings wanted = known_settings();
    vexo_settings held;
    vexo_keypad* keypad;
    current = "setters";
    keypad = connected_keypad();
    /* The new values differ from the old ones and the four jack states from one another, so a
       setter that does nothing or swaps two fields is noticed. */
    wanted.led_level = 0x1F;
    wanted.led_state_jack_in = 5;
    wanted.dim_state_jack_in = 6;
    wanted.led_state_jack_out = 7;
    wanted.dim_state_jack_out = 8;
    wanted.keypad_table = 1;
    memcpy(wanted.code_table, code_table_10_to_23, sizeof wanted.code_table);
    strcpy(wanted.serial_number, "ABC");
    CHECK_CODE(vexo_set_led_level(keypad, wanted.led_level, TIMEOUT), VEXO_SUCCESS);
    /* Jack state 1 stands for the jack being in and 2 for it being out; the comparison below fails
       if the two are exchanged. */
    CHECK_CODE(vexo_set_led_jack_state(keypad, 1, wanted.led_state_jack_in, wanted.dim_state_jack_in, TIMEOUT),
               VEXO_SUCCESS);
    CHECK_CODE(vexo_set_led_jack_state(keypad, 2, wanted.led_state_jack_out, wanted.dim_state_jack_out, TIMEOUT),
               VEXO_SUCCESS);
    CHECK_CODE(load_code_table(keypad, TIMEOUT), VEXO_SUCCESS);
    CHECK_CODE(vexo_set_keypad_table(keypad, wanted.keypad_table, TIMEOUT), VEXO_SUCCESS);
    CHECK_CODE(set_serial_number_abc(keypad, TIMEOUT), VEXO_SUCCESS);
    CHECK_CODE(vexo_write_default_to_flash(keypad, TIMEOUT), VEXO_SUCCESS);
    /* The change is checked twice: in the fixture's own view of the keypad, then through a status
       read, so that an error in reading cannot hide one in writing. */
    CHECK(fixture_working_settings(&held));
    CHECK(same_settings(&held, &wanted));
    CHECK_CODE(get_device_status(keypad, TIMEOUT), VEXO_SUCCESS);
    CHECK(same_settings(&read_settings, &wanted));
    vexo_destroy(keypad);
}

/* With no handle, every function refuses: nothing to record the code on. */
static void test_null_handle(void) {
    vexo_settings settings;
    int jack = 0;
    /* Holds the codes of all calls until the loop checks them together. A further call needs a
       larger array and a higher loop bound. */
    int32_t codes[16];
    int i;
    current = "null handle";
    codes[0] = vexo_connect(NULL, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID);
    codes[15] = vexo_connect_path(NULL, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID, "/dev/hidraw0");
    codes[1] = vexo_get_device_status(NULL, &settings, TIMEOUT);
    codes[2] = vexo_get_jack_status(NULL, &jack, TIMEOUT);
    codes[3] = vexo_set_led_level(NULL, 1, TIMEOUT);
    codes[4] = vexo_set_led_jack_state(NULL, 1, 1, 1, TIMEOUT);
    codes[5] = vexo_load_code_table(NULL, code_table_10_to_23, VEXO_CODE_TABLE_LENGTH, TIMEOUT);
    codes[6] = vexo_set_keypad_table(NULL, 1, TIMEOUT);
    codes[7] = vexo_set_serial_number(NULL, "A", TIMEOUT);
    codes[8] = vexo_write_default_to_flash(NULL, TIMEOUT);
    codes[9] = vexo_reset_to_factory_default(NULL, TIMEOUT);
    codes[10] = vexo_start_bsl(NULL, TIMEOUT);
    codes[11] = vexo_last_error(NULL);
    /* In these three calls the second argument is null as well. The handle is judged first: the
       status read gives VEXO_INVALID_PARAMETER here, not the VEXO_NULL_SETTINGS it gives on a
       handle. */
    codes[12] = vexo_get_device_status(NULL, NULL, TIMEOUT);
    codes[13] = vexo_get_jack_status(NULL, NULL, TIMEOUT);
    codes[14] = vexo_set_serial_number(NULL, NULL, TIMEOUT);
    for (i = 0; i < 16; ++i) CHECK_CODE(codes[i], VEXO_INVALID_PARAMETER);
    /* Destroying no handle must simply return, as free does for a null pointer. */
    vexo_destroy(NULL);
}

/* A handle that was never connected: every command gives -2 and sends
 * nothing; the missing record is reported first. */
static void test_not_connected(void) {
    vexo_settings settings = known_settings();
    vexo_keypad* keypad;
    int i;
    /* A keypad is present on purpose: the refusals below then come from the handle's missing
       connection and not from an empty bus. */
    CHECK(fixture_new_keypad(&settings));
    keypad = vexo_create();
    for (i = 0; i < COMMAND_COUNT; ++i) {
        current = commands[i].name;
        CHECK_CODE(commands[i].run(keypad, TIMEOUT), VEXO_NOT_CONNECTED);
        CHECK_CODE(vexo_last_error(keypad), VEXO_NOT_CONNECTED);
        CHECK_CODE(vexo_last_cause(keypad), VEXO_CAUSE_NOT_CONNECTED);
    }
    current = "not connected, no record";
    /* With both the connection and the record missing, the record decides the code. The last error
       changes with it, from VEXO_NOT_CONNECTED to VEXO_NULL_SETTINGS. */
    CHECK_CODE(vexo_get_device_status(keypad, NULL, TIMEOUT), VEXO_NULL_SETTINGS);
    CHECK_CODE(vexo_last_error(keypad), VEXO_NULL_SETTINGS);
    CHECK(fixture_report_count() == 0);
    vexo_destroy(keypad);
}

/* Out of range or missing arguments on a connected handle: -9998 (-9985 for
 * the record), nothing sent. */
static void test_invalid_arguments(void) {
    vexo_keypad* keypad;
    int32_t codes[6];
    int i;
    current = "invalid arguments";
    keypad = connected_keypad();
    /* The length must match exactly: 19 and 21 are both refused. The array has 20 entries, so for
       21 the length has to be checked before the codes are read. */
    codes[0] = vexo_load_code_table(keypad, code_table_10_to_23, VEXO_CODE_TABLE_LENGTH - 1, TIMEOUT);
    codes[1] = vexo_load_code_table(keypad, code_table_10_to_23, VEXO_CODE_TABLE_LENGTH + 1, TIMEOUT);
    codes[2] = vexo_load_code_table(keypad, NULL, VEXO_CODE_TABLE_LENGTH, TIMEOUT);
    codes[3] = vexo_set_keypad_table(keypad, 3, TIMEOUT);
    codes[4] = vexo_set_serial_number(keypad, NULL, TIMEOUT);
    codes[5] = vexo_get_jack_status(keypad, NULL, TIMEOUT);
    for (i = 0; i < 6; ++i) CHECK_CODE(codes[i], VEXO_INVALID_PARAMETER);
    /* A missing record has a code of its own, so this call is kept out of the loop above. */
    CHECK_CODE(vexo_get_device_status(keypad, NULL, TIMEOUT), VEXO_NULL_SETTINGS);
    CHECK_CODE(vexo_last_error(keypad), VEXO_NULL_SETTINGS);
    /* Still no report at the end: a null serial number is refused before the status read that
       would ask for the available room. */
    CHECK(fixture_report_count() == 0);
    vexo_destroy(keypad);
}

/* A keypad that never answers: every command, the factory reset included,
 * ends with -3 after its time-out and leaves the record as it was. */
static void test_time_out(void) {
    int i;
    for (i = 0; i < COMMAND_COUNT; ++i) {
        vexo_keypad* keypad;
        current = commands[i].name;
        /* Every round connects first and silences the keypad afterwards, so the time-out belongs
           to the command and not to the connection. A new handle also starts without an earlier
           error. */
        keypad = connected_keypad();
        CHECK(fixture_never_answer());
        memset(&read_settings, 0xAB, sizeof read_settings);
        /* The short time-out keeps the test quick, as each round waits it out in full. For
           set_serial_number it already ends the status read that comes first. */
        CHECK_CODE(commands[i].run(keypad, SHORT_TIMEOUT), VEXO_TIMEOUT);
        CHECK_CODE(vexo_last_error(keypad), VEXO_TIMEOUT);
        CHECK_CODE(vexo_last_cause(keypad), VEXO_CAUSE_NO_ANSWER);
        /* The cast is needed where char is signed: the stored byte then reads as -85 and would not
           equal 0xAB, which is 171. */
        CHECK(read_settings.led_level == 0xAB && read_settings.version[0] == (char)0xAB);
        vexo_destroy(keypad);
    }
}

/* Values the keypad cannot hold, and negative time-outs: -9998 before
 * anything is sent, and the keypad unchanged. */
static int32_t led_level_256(vexo_keypad* k, int32_t t) { return vexo_set_led_level(k, 256, t); }
static int32_t led_level_minus_1(vexo_keypad* k, int32_t t) { return vexo_set_led_level(k, -1, t); }
static int32_t jack_3(vexo_keypad* k, int32_t t) { return vexo_set_led_jack_state(k, 3, 1, 1, t); }
static int32_t jack_0(vexo_keypad* k, int32_t t) { return vexo_set_led_jack_state(k, 0, 1, 1, t); }
static int32_t led_state_300(vexo_keypad* k, int32_t t) { return vexo_set_led_jack_state(k, 1, 300, 0, t); }
static int32_t dim_state_minus_1(vexo_keypad* k, int32_t t) { return vexo_set_led_jack_state(k, 2, 0, -1, t); }
static int32_t keypad_table_minus_1(vexo_keypad* k, int32_t t) { return vexo_set_keypad_table(k, -1, t); }
static int32_t keypad_table_3(vexo_keypad* k, int32_t t) { return vexo_set_keypad_table(k, 3, t); }

static void test_out_of_range_values(void) {
    static const struct {
        const char* name;
        command run;
    } refused[] = {
        {"led level 256", led_level_256},
        {"led level -1", led_level_minus_1},
        {"jack 3", jack_3},
        {"jack 0", jack_0},
        {"led state 300", led_state_300},
        {"dim state -1", dim_state_minus_1},
        {"keypad table -1", keypad_table_minus_1},
        {"keypad table 3", keypad_table_3},
    };
    const vexo_settings known = known_settings();
    vexo_settings held;
    vexo_keypad* keypad;
    size_t i;
    /* One handle and keypad serve all the calls, so that the report count and the settings checked
       at the end cover every refusal. */
    keypad = connected_keypad();
    for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        current = refused[i].name;
        CHECK_CODE(refused[i].run(keypad, TIMEOUT), VEXO_INVALID_PARAMETER);
        CHECK_CODE(vexo_last_cause(keypad), VEXO_CAUSE_INVALID_ARGUMENT);
    }
    /* The arguments in these rows are valid, as the same commands succeed elsewhere; the negative
       time-out alone causes the refusal. */
    for (i = 0; i < COMMAND_COUNT; ++i) {
        current = commands[i].name;
        CHECK_CODE(commands[i].run(keypad, -1), VEXO_INVALID_PARAMETER);
    }
    current = "out of range";
    /* The function returns either a number of characters or a code. The codes for failures are
       negative, so the two cannot be confused. */
    CHECK_CODE(vexo_serial_number_capacity(keypad, -1), VEXO_INVALID_PARAMETER);
    CHECK(fixture_report_count() == 0);
    CHECK(fixture_working_settings(&held));
    CHECK(same_settings(&held, &known));
    vexo_destroy(keypad);
}

/* Version "1.0" leaves 21 of the 24 characters for the serial number: 21 are
 * kept whole, 22 are refused after the one status read. */
static void test_serial_number_capacity(void) {
    /* The length is in the name: A to U are 21 letters, and with the 3 of "1.0" they fill the 24
       exactly. The next text has one letter more. */
    static const char serial_21[] = "ABCDEFGHIJKLMNOPQRSTU";
    static const char serial_22[] = "ABCDEFGHIJKLMNOPQRSTUV";
    vexo_settings held;
    vexo_keypad* keypad;
    current = "serial number capacity";
    keypad = connected_keypad();
    CHECK_CODE(vexo_serial_number_capacity(keypad, TIMEOUT), 21);
    CHECK(fixture_report_count() == 1);
    CHECK_CODE(vexo_set_serial_number(keypad, serial_22, TIMEOUT), VEXO_INVALID_PARAMETER);
    /* The count stays at 1: the handle still knows the room from the capacity call, and the
       refused serial number is not sent. */
    CHECK(fixture_report_count() == 1);
    CHECK_CODE(vexo_set_serial_number(keypad, serial_21, TIMEOUT), VEXO_SUCCESS);
    CHECK(fixture_working_settings(&held));
    CHECK(strcmp(held.serial_number, serial_21) == 0);
    vexo_destroy(keypad);
}

/* The reset waits for its acknowledgement: destroying the handle right
 * after it loses nothing. */
static void test_reset_then_destroy(void) {
    vexo_settings held;
    current = "reset then destroy";
    {
        /* The handle is destroyed directly after the reset returns, with no wait in between. A
           reset still queued at that moment could be lost. */
        vexo_keypad* keypad = connected_keypad();
        CHECK_CODE(vexo_reset_to_factory_default(keypad, TIMEOUT), VEXO_SUCCESS);
        vexo_destroy(keypad);
    }
    CHECK(fixture_working_settings(&held));
    /* The reset values differ from the known 7 and "SN-0042", so they show that the reset reached
       the keypad. */
    CHECK(held.led_level == 3 && strcmp(held.serial_number, "") == 0);
}

/* What the keypad does instead of answering, against the code and the
 * cause; only the command's own answer is a success. */
static int32_t read_status(vexo_keypad* k, int32_t t) { return vexo_get_device_status(k, &read_settings, t); }

/* The code alone does not tell these faults apart: all but fail-write end in VEXO_TIMEOUT, and
   just the cause differs. long-version runs a status read, because the fault lies in the status
   message and a setter would not receive one. */
static void test_causes_of_failures(void) {
    static const struct {
        const char* fault;
        command run;
        int32_t code;
        int32_t cause;
    } faults[] = {
        {"no-answer", set_led_level_5, VEXO_TIMEOUT, VEXO_CAUSE_NO_ANSWER},
        {"nak-instead", set_led_level_5, VEXO_TIMEOUT, VEXO_CAUSE_NAK},
        {"ack-instead", set_led_level_5, VEXO_TIMEOUT, VEXO_CAUSE_OTHER_ANSWER},
        {"bad-checksum", set_led_level_5, VEXO_TIMEOUT, VEXO_CAUSE_BAD_CHECKSUM},
        {"unknown-type", set_led_level_5, VEXO_TIMEOUT, VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE},
        {"long-version", read_status, VEXO_TIMEOUT, VEXO_CAUSE_MALFORMED_STATUS},
        {"fail-write", set_led_level_5, VEXO_WRITE_FAILED, VEXO_CAUSE_WRITE_FAILED},
        {"unplug-on-command", set_led_level_5, VEXO_TIMEOUT, VEXO_CAUSE_DEVICE_GONE},
    };
    size_t i;
    for (i = 0; i < sizeof faults / sizeof faults[0]; ++i) {
        vexo_keypad* keypad;
        current = faults[i].fault;
        keypad = connected_keypad();
        /* The fault is switched on after connecting, so it meets the command and not the
           connection. */
        CHECK(fixture_fault(faults[i].fault));
        CHECK_CODE(faults[i].run(keypad, FAULT_TIMEOUT), faults[i].code);
        CHECK_CODE(vexo_last_cause(keypad), faults[i].cause);
        vexo_destroy(keypad);
    }
    current = "unplugged before the command";
    {
        vexo_keypad* keypad = connected_keypad();
        CHECK(fixture_unplug());
        /* The moment of unplugging decides the code: before the command the write itself fails,
           while in the unplug-on-command row the command is sent and times out. The cause is
           VEXO_CAUSE_DEVICE_GONE both times. */
        CHECK_CODE(set_led_level_5(keypad, FAULT_TIMEOUT), VEXO_WRITE_FAILED);
        CHECK_CODE(vexo_last_cause(keypad), VEXO_CAUSE_DEVICE_GONE);
        vexo_destroy(keypad);
    }
    current = "cause texts";
    CHECK(strcmp(vexo_cause_text(VEXO_CAUSE_NAK), "the keypad refused the command (NAK)") == 0);
    CHECK(strcmp(vexo_cause_text(99), "not a cause of this library") == 0);
    /* Without a handle the result is an error code and not one of the causes, so a caller must not
       look it up with vexo_cause_text. */
    CHECK_CODE(vexo_last_cause(NULL), VEXO_INVALID_PARAMETER);
}

/* A failure stays the last error through a later success. */
static void test_last_error_survives_success(void) {
    vexo_keypad* keypad;
    current = "last error";
    keypad = connected_keypad();
    /* A fresh handle starts with no error, so the code found at the end can come only from the
       calls below. */
    CHECK_CODE(vexo_last_error(keypad), VEXO_SUCCESS);
    CHECK_CODE(vexo_set_keypad_table(keypad, 3, TIMEOUT), VEXO_INVALID_PARAMETER);
    CHECK_CODE(set_led_level_5(keypad, TIMEOUT), VEXO_SUCCESS);
    /* The successful command in between has not cleared the code. Whether a particular call worked
       is told by its return value, not by vexo_last_error. */
    CHECK_CODE(vexo_last_error(keypad), VEXO_INVALID_PARAMETER);
    vexo_destroy(keypad);
}

/* No keypad on the bus: the connection fails, commands give -2. */
static void test_absent_keypad(void) {
    vexo_settings settings = known_settings();
    vexo_keypad* keypad;
    current = "absent keypad";
    CHECK(fixture_new_keypad(&settings));
    /* The keypad is created and then unplugged, which leaves the bus empty whatever the previous
       test had attached. */
    CHECK(fixture_unplug());
    keypad = vexo_create();
    CHECK_CODE(vexo_connect(keypad, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID), VEXO_NOT_CONNECTED);
    /* A handle whose connection failed stays usable: commands on it return a code, and it still
       has to be destroyed. */
    CHECK_CODE(set_led_level_5(keypad, TIMEOUT), VEXO_NOT_CONNECTED);
    vexo_destroy(keypad);
}

static void test_error_texts(void) {
    /* The texts are compared word for word, so a new wording in the library has to be made here
       too. The last two rows, one negative and one positive, take the fallback for codes that do
       not exist. */
    static const struct {
        int32_t code;
        const char* text;
    } texts[] = {
        {VEXO_SUCCESS, "success"},
        {VEXO_NOT_CONNECTED,
         "not connected: no keypad is open on this handle (is it plugged in, running its application, and may this "
         "user open it?)"},
        {VEXO_TIMEOUT, "time-out: the keypad did not answer in time"},
        {VEXO_WRITE_FAILED, "the command could not be sent to the keypad"},
        {VEXO_UNKNOWN_ERROR, "unknown error: memory ran out or the keypad was lost (connect a new handle)"},
        {VEXO_NULL_SETTINGS, "no settings record was given"},
        {VEXO_REPLY_PARSE_FAILED, "the keypad's status message could not be read"},
        {VEXO_UNKNOWN_MESSAGE_TYPE, "the keypad sent a message of an unknown type"},
        {VEXO_MUTEX_TIMEOUT, "the handle's command queue stayed locked (is the handle used from two threads?)"},
        {VEXO_INVALID_PARAMETER, "invalid argument: a value out of range or a null pointer"},
        {-1, "not a code of this library"},
        {12345, "not a code of this library"},
    };
    size_t i;
    current = "error texts";
    for (i = 0; i < sizeof texts / sizeof texts[0]; ++i)
        CHECK(strcmp(vexo_error_text(texts[i].code), texts[i].text) == 0);
}

/* The header's macros, the numbers and the text of the library agree, and
 * the build's version is what the macros say. */
static void test_version(void) {
    char text[32];
    /* The numbers start at -1, which is no valid part of a version, so one that the call does not
       store is noticed. */
    int32_t major = -1, minor = -1, patch = -1;
    current = "version";
    CHECK(strcmp(vexo_version(), VEXO_EXPECTED_VERSION) == 0);
    CHECK_CODE(vexo_version_numbers(&major, &minor, &patch), VEXO_VERSION_NUMBER);
    CHECK_CODE(major, VEXO_VERSION_MAJOR);
    CHECK_CODE(minor, VEXO_VERSION_MINOR);
    CHECK_CODE(patch, VEXO_VERSION_PATCH);
    sprintf(text, "%d.%d.%d", VEXO_VERSION_MAJOR, VEXO_VERSION_MINOR, VEXO_VERSION_PATCH);
    CHECK(strcmp(text, VEXO_EXPECTED_VERSION) == 0);
    /* All three pointers may be null; the combined number is returned all the same. */
    CHECK_CODE(vexo_version_numbers(NULL, NULL, NULL), VEXO_VERSION_NUMBER);
    /* Major, minor and patch take one byte each, from high to low, so versions compare as plain
       numbers: 2.0.255 is 0x0200FF and lies below 2.1.0, which is 0x020100. This holds as long as
       minor and patch stay within 255. */
    CHECK_CODE(VEXO_MAKE_VERSION(2, 1, 0), 0x020100);
    CHECK(VEXO_MAKE_VERSION(2, 0, 255) < VEXO_MAKE_VERSION(2, 1, 0));
    CHECK(VEXO_MAKE_VERSION(2, 255, 255) < VEXO_MAKE_VERSION(3, 0, 0));
}

/* The lines a handle prints, up to "Dispose 3"; whether "Dispose 4"
 * follows depends on the worker's progress. */
static int are_handle_lines(const char* text) {
    static const char* const lines =
        "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\nmanufacture Vexo\r\n"
        "product Vexo Keypad\r\nConnected\r\nDispose \r\nDispose 1\r\nDispose 2\r\nDispose 3\r\n";
    const size_t length = strlen(lines);
    return strncmp(text, lines, length) == 0 &&
           (strcmp(text + length, "") == 0 || strcmp(text + length, "Dispose 4\r\n") == 0);
}

static char sunk[1024];

/* The context is the caller's byte count. It grows even when a piece no longer fits, so a count of
   sizeof sunk or more tells the caller that text was lost. The strict comparison keeps one byte
   free for the terminator: with 1020 bytes held, 3 more are copied but 4 are not. */
static void collect(void* context, const char* text, size_t length) {
    size_t* count = (size_t*)context;
    if (*count + length < sizeof sunk) memcpy(sunk + *count, text, length);
    *count += length;
}

/* Discards the text. Once this sink is set, handles of later tests print nothing among the FAIL
   lines. */
static void drop(void* context, const char* text, size_t length) {
    (void)context;
    (void)text;
    (void)length;
}

/* A handle's lines: nowhere by default (the class's go to standard
 * output), in a sink once one is set; the other tests drop them. */
static void test_output_sink(void) {
    char text[1024];
    size_t count = 0;
    current = "silent without a sink";
    CHECK(fixture_capture_begin());
    /* The handle is created and destroyed between the start and the end of the capture, so the
       lines of its whole life would be caught. */
    vexo_destroy(connected_keypad());
    /* A null list with room for 0 entries just asks for the number of keypads. The keypad stays
       attached after its handle is destroyed. */
    CHECK_CODE(vexo_list_keypads(NULL, 0), 1);
    CHECK(fixture_capture_end(text, sizeof text));
    CHECK(strcmp(text, "") == 0);

    current = "lines in a sink";
    /* The sink keeps the address of a local variable, so it must be replaced before this function
       returns; the last line does that. */
    vexo_set_output_sink(collect, &count);
    CHECK(fixture_capture_begin());
    vexo_destroy(connected_keypad());
    CHECK(fixture_capture_end(text, sizeof text));
    CHECK(strcmp(text, "") == 0);
    CHECK(count < sizeof sunk);
    /* If the text did not fit, the terminator goes to index 0 instead of behind the array. The
       buffer then reads as empty and the check below fails cleanly. */
    sunk[count < sizeof sunk ? count : 0] = '\0';
    CHECK(are_handle_lines(sunk));
    vexo_set_output_sink(drop, NULL);
}

/* The attached keypad: listed with its path, port, mode, serial number and
 * version; its path connects; restarted into its loader it is listed as
 * such, and its path no longer connects for the application's ids. */
static void test_list_and_connect_by_path(void) {
    vexo_settings settings = known_settings();
    vexo_keypad_info listed[2];
    vexo_keypad* keypad;
    current = "list";
    CHECK(fixture_new_keypad(&settings));
    CHECK_CODE(vexo_list_keypads(NULL, 0), 1);
    /* With room for two entries and one keypad attached, the second entry must keep its fill of
       0xAB bytes, which is checked below. */
    memset(listed, 0xAB, sizeof listed);
    CHECK_CODE(vexo_list_keypads(listed, 2), 1);
    CHECK(listed[0].path[0] != '\0' && strcmp(listed[0].port, VEXO_EXPECTED_PORT) == 0 && listed[0].in_loader == 0 &&
          strcmp(listed[0].serial_number, "SN-0042") == 0 && strcmp(listed[0].firmware_version, "1.0") == 0);
    CHECK(listed[1].in_loader == (int)0xABABABAB);
    /* A null list is refused as soon as it claims room for an entry; with room for 0 it is
       allowed, as above. */
    CHECK_CODE(vexo_list_keypads(NULL, 1), VEXO_INVALID_PARAMETER);
    CHECK_CODE(vexo_list_keypads(listed, -1), VEXO_INVALID_PARAMETER);

    current = "connect by path";
    keypad = vexo_create();
    CHECK_CODE(vexo_connect_path(keypad, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID, listed[0].path), VEXO_SUCCESS);
    CHECK_CODE(get_device_status(keypad, TIMEOUT), VEXO_SUCCESS);
    CHECK(same_settings(&read_settings, &settings));
    CHECK_CODE(start_bsl(keypad, TIMEOUT), VEXO_SUCCESS);
    vexo_destroy(keypad);

    current = "listed in its loader";
    /* The keypad leaves the bus and comes back under the loader's product id, so listing it before
       that could find the old entry or none. */
    CHECK(fixture_wait_until_enumerated_as(VEXO_LOADER_PRODUCT_ID));
    CHECK_CODE(vexo_list_keypads(listed, 2), 1);
    /* In its loader the keypad shows no serial number or version, but its port is unchanged. The
       port is therefore what links the two listings of one keypad. */
    CHECK(listed[0].in_loader == 1 && strcmp(listed[0].serial_number, "") == 0 &&
          strcmp(listed[0].firmware_version, "") == 0 && strcmp(listed[0].port, VEXO_EXPECTED_PORT) == 0);
    keypad = vexo_create();
    /* The path is the fresh one from the loader's listing and does exist. The connection fails
       because the product id asked for is the application's. */
    CHECK_CODE(vexo_connect_path(keypad, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID, listed[0].path),
               VEXO_NOT_CONNECTED);
    vexo_destroy(keypad);
    keypad = vexo_create();
    CHECK_CODE(vexo_connect_path(keypad, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID, NULL), VEXO_INVALID_PARAMETER);
    vexo_destroy(keypad);
}

int main(void) {
    /* This test must come first: it checks the output while no sink has been set, and it leaves
       behind the sink that drops the lines of the tests after it. */
    test_output_sink();
    test_commands_send_their_bytes();
    test_reads_give_the_keypads_values();
    test_setters_change_the_keypad();
    test_null_handle();
    test_not_connected();
    test_invalid_arguments();
    test_out_of_range_values();
    test_serial_number_capacity();
    test_reset_then_destroy();
    test_time_out();
    test_causes_of_failures();
    test_last_error_survives_success();
    test_absent_keypad();
    test_list_and_connect_by_path();
    test_error_texts();
    test_version();
    /* The fixture is ended after the last test and before the summary, as every test above except
       those for the texts and the version needs it. */
    fixture_end();
    printf("%s: %d check(s) failed\n", failures ? "FAILED" : "passed", failures);
    return failures ? 1 : 0;
}
