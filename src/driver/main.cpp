#include "driver/driver.h"
#include "platform/platform.h"

// The run's status goes through platform_exit, which runs the clean-up and
// writes what standard output still holds, in every build.
int main(int argc, char** argv) { platform_exit(vaveva_main(argc, argv)); }
