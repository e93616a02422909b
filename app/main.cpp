/*
 * Passes the arguments to RunCommandLine and returns its result as the exit status.
 */
#include "app/Commands.h"

int main(int argc, char** argv) {
    return vf::RunCommandLine(argc, argv);
}
