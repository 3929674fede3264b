#include <stdio.h>

/* Prints a greeting and the arguments it was given, one a line. */
int main(int argc, char **argv) {
  printf("Hello from the sample program.\n");
  for (int i = 1; i < argc; i++) printf("argument %d: %s\n", i, argv[i]);
  return 0;
}
