/* A library that the vexo package must refuse at import: it says it is
 * version STAND_IN_MAJOR.STAND_IN_MINOR.0 and has none of vexo.h's other
 * functions. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t vexo_version_numbers(int32_t* major, int32_t* minor,
                                                                    int32_t* patch) {
    if (major) *major = STAND_IN_MAJOR;
    if (minor) *minor = STAND_IN_MINOR;
    if (patch) *patch = 0;
    return (STAND_IN_MAJOR << 16) | (STAND_IN_MINOR << 8);
}
