// The floating-point environment of a random-number call.  Every real
// routine of the service (distributions, the uniforms, the generators' float
// and double outputs) computes under one environment of its own, whatever
// the caller's: round to nearest, no flush-to-zero, no denormals-are-zero,
// every exception masked, and for the x87 unit 64-bit precision, so that a
// stream gives the same variates under every caller.  On return the caller's
// control words and MXCSR come back exactly, flags included: the flags the
// caller had raised stay raised, those the call's own arithmetic raised are
// dropped.
//
// No routine of the service runs x87 arithmetic.  A vector-math kernel
// clears the x87 flags where it changes the x87 control word: where an
// exception is unmasked, and in the kernels that run the unit at a
// precision of their own.  In the AVX2 build none of those the
// distributions call does so under the call's own control word, and the
// caller's x87 flags stay as they were without being read.  In the
// compatible build the reciprocal, ln(1 + x) and e^x - 1 kernels take 53
// bits (and a 53-bit control word for the call slows others): there the
// caller's x87 flags are read on entry and exit, and those a kernel
// cleared are raised again.  The one x87 flag a call can raise is
// that of a kernel's failing element reported through the caller's own
// error mode (XEL_ERRMODE_EXCEPT, in the routines that install no error
// callback), which stays raised, as that mode asks.
//
// Reading MXCSR (stmxcsr) or the x87 status word costs several times what
// loading MXCSR or reading and loading the x87 control word costs: a call
// reads MXCSR once, on entry, and loads it back on exit unread.
#pragma once

#include <cstdint>

#include "frame/x87_environment.h"

namespace cvn::rng {

inline constexpr uint32_t kOwnMxcsrControl = 0x1F80;  // all masked, nearest, no FTZ or DAZ
inline constexpr uint32_t kMxcsrControlBits = 0xFFC0;
inline constexpr uint32_t kMxcsrFlagBits = 0x3F;

// MXCSR alone: enough for the routines that run no x87 instruction and
// call no vector-math kernel (the uniforms and the generators).
class OwnMxcsr {
 public:
  OwnMxcsr() {
    __asm__ volatile("stmxcsr %0" : "=m"(saved_) : : "memory");
    if ((saved_ & kMxcsrControlBits) != kOwnMxcsrControl) {
      const uint32_t own = (saved_ & kMxcsrFlagBits) | kOwnMxcsrControl;
      __asm__ volatile("ldmxcsr %0" : : "m"(own) : "memory");
    }
  }
  ~OwnMxcsr() { __asm__ volatile("ldmxcsr %0" : : "m"(saved_) : "memory"); }
  OwnMxcsr(const OwnMxcsr &) = delete;
  OwnMxcsr &operator=(const OwnMxcsr &) = delete;

 private:
  uint32_t saved_;
};

// x87 control bits the call sets (exception masks, precision, rounding)
// and their values: all masked, 64-bit precision, round to nearest.
inline constexpr uint16_t kX87ControlBits = 0x0F3F;
inline constexpr uint16_t kOwnX87Control = 0x033F;
// Whether a kernel the distributions call can clear the x87 flags under
// the call's own control word (see above).
inline constexpr bool kKernelsClearX87Flags = !CVN_XEL_AVX2;
// x87 status bits kept: the six flags, stack fault, error summary.
inline constexpr uint16_t kX87FlagBits = 0x00FF;

// Loads the x87 control word and the flag bits of status (the rest of the
// status word, the stack included, as it is now).
void restore_x87(uint16_t control, uint16_t status);

// The x87 control word and MXCSR: the routines that call vector-math
// kernels.
class OwnEnvironment {
 public:
  OwnEnvironment() {
    __asm__ volatile("fnstcw %0" : "=m"(x87_control_) : : "memory");
    if constexpr (kKernelsClearX87Flags) __asm__ volatile("fnstsw %0" : "=a"(x87_status_) : : "memory");
    if ((x87_control_ & kX87ControlBits) != kOwnX87Control) {
      const uint16_t own = uint16_t((x87_control_ & ~kX87ControlBits) | kOwnX87Control);
      load_x87_control(own);
      x87_changed_ = true;
    }
  }
  ~OwnEnvironment() {
    if constexpr (kKernelsClearX87Flags) {
      uint16_t status;
      __asm__ volatile("fnstsw %0" : "=a"(status) : : "memory");
      if (x87_status_ & ~status & kX87FlagBits) {
        restore_x87(x87_control_, uint16_t(x87_status_ | status));
        return;
      }
    }
    if (x87_changed_) load_x87_control(x87_control_);
  }
  OwnEnvironment(const OwnEnvironment &) = delete;
  OwnEnvironment &operator=(const OwnEnvironment &) = delete;

 private:
  uint16_t x87_control_;
  uint16_t x87_status_ = 0;
  bool x87_changed_ = false;
  OwnMxcsr mxcsr_;
};

}  // namespace cvn::rng
