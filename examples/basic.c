/* Loads the kernel library through the host and calls it.
 *
 *   CVN_CORE_BUILD=cmpt ./build/bin/example_basic
 */
#include <stdio.h>

#include "cvn_core.h"
#include "cvn_xel.h"

int main(void) {
  if (cvn_core_load() != 0) return 1;
  int (*cpu_version)(void) = (int (*)(void))cvn_core_symbol("dll_cpu_version");
  if (!cpu_version) return 1;
  printf("loaded %s (cpu version %d)\n", cvn_core_build_name(), cpu_version());
  return 0;
}
