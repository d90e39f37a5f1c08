#include "cli/app.h"

int main(int argc, char** argv) {
    return cellvet::run_cli(argc, argv);
}
