// The x87 half of a random-number call's environment, given back where a
// caller's x87 flag was cleared during the call.
#include "rng/environment.h"

#include "frame/x87_environment.h"

namespace cvn::rng {

// The flags can be set only through a whole environment: the one in the
// unit now, with the control word and flag bits given.
void restore_x87(uint16_t control, uint16_t status) {
  X87Environment e;
  __asm__ volatile("fnstenv %0" : "=m"(e) : : "memory");
  e.control = control;
  e.status = uint16_t((e.status & ~kX87FlagBits) | (status & kX87FlagBits));
  __asm__ volatile("fldenv %0" : : "m"(e) : "memory");
}

}  // namespace cvn::rng
