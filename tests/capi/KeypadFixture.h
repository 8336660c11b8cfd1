/* A virtual keypad for the C interface's tests, served in process by the
 * simulator, behind a C interface of its own. One keypad at a time, in a
 * temporary folder of its own. Functions that return int give 1 on success
 * and 0 on failure, which they describe on standard error. */
#ifndef KEYPAD_FIXTURE_H
#define KEYPAD_FIXTURE_H

#include <stddef.h>
#include <stdint.h>

#include "vexo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A fresh keypad in its application, running firmware settings->version,
 * with the other fields of *settings as its working and stored settings;
 * the simulator serves it alone. Replaces the keypad before. */
int fixture_new_keypad(const vexo_settings* settings);
/* Removes the keypad and its folder. */
void fixture_end(void);
/* Pulls the keypad off the bus. */
int fixture_unplug(void);
/* The keypad takes every command but never answers. */
int fixture_never_answer(void);
/* The fault of that name (as vexosim-ctl spells it) on every command. */
int fixture_fault(const char* name);
/* Waits (at most 5 s) until the keypad enumerates under product_id. */
int fixture_wait_until_enumerated_as(uint16_t product_id);
/* The keypad's working settings (version: its firmware's). */
int fixture_working_settings(vexo_settings* settings);
/* Waits (at most 5 s) until the keypad has taken count output reports. */
int fixture_wait_for_reports(size_t count);
size_t fixture_report_count(void);
/* The index-th output report the keypad took, 64 bytes. */
int fixture_report(size_t index, uint8_t report[64]);
/* Catches standard output until fixture_capture_end, which copies what was
 * written (cut to capacity, terminated) into text. */
int fixture_capture_begin(void);
int fixture_capture_end(char* text, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
