#include <malloc.h>

#include "cli/app.h"

int main(int argc, char** argv) {
    // Formulas and parts of many megabytes are tokenized and dropped over and
    // over; with the default thresholds each large buffer is a fresh mapping
    // that is faulted in and returned at once, which doubled the run time of
    // long shared formulas. Keeping freed memory for reuse costs no extra peak.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    return cellvet::run_cli(argc, argv);
}
