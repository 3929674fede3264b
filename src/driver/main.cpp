#include "driver/driver.h"

int main(int argc, char** argv) { return vaveva_main(argc, argv); }
