// Floating-point environment checks: the caller's MXCSR control bits and x87
// control word must come back unchanged from a kernel, and exception flags
// raised inside stay raised.
#pragma once

#include <cstdint>

#include "frame/x87_environment.h"

namespace cvn::test {

inline uint32_t read_mxcsr() {
  uint32_t v;
  __asm__ volatile("stmxcsr %0" : "=m"(v));
  return v;
}
inline void write_mxcsr(uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v)); }
inline uint16_t read_x87_control() {
  uint16_t v;
  __asm__ volatile("fnstcw %0" : "=m"(v));
  return v;
}
inline void write_x87_control(uint16_t v) { __asm__ volatile("fldcw %0" : : "m"(v)); }
inline uint16_t read_x87_status() {
  uint16_t v;
  __asm__ volatile("fnstsw %0" : "=m"(v));
  return v;
}
inline void clear_x87_flags() { __asm__ volatile("fnclex"); }

constexpr uint32_t kMxcsrFlags = 0x3F;          // IE DE ZE OE UE PE
constexpr uint32_t kMxcsrControl = 0xFFC0;      // masks, rounding, FZ, DAZ
constexpr uint32_t kMxcsrDefault = 0x1F80;
constexpr uint16_t kX87Default = 0x037F;

// Sets an environment for the duration of a scope and restores the previous
// one (flags included) afterwards.
class ScopedFpEnv {
 public:
  ScopedFpEnv(uint32_t mxcsr, uint16_t x87_control)
      : saved_mxcsr_(read_mxcsr()), saved_x87_(read_x87_control()) {
    clear_x87_flags();
    write_x87_control(x87_control);
    write_mxcsr(mxcsr);
  }
  ~ScopedFpEnv() {
    clear_x87_flags();
    write_x87_control(saved_x87_);
    write_mxcsr(saved_mxcsr_);
  }
  ScopedFpEnv(const ScopedFpEnv &) = delete;
  ScopedFpEnv &operator=(const ScopedFpEnv &) = delete;

 private:
  uint32_t saved_mxcsr_;
  uint16_t saved_x87_;
};

// Control bits of both units, for comparing before and after a call.
struct FpControl {
  uint32_t mxcsr_control;
  uint16_t x87_control;
  bool operator==(const FpControl &) const = default;
};
inline FpControl fp_control() { return {read_mxcsr() & kMxcsrControl, read_x87_control()}; }

// The whole environment of both units as a call must give it back: the
// control words, the exception flags of each unit, the x87 stack's top and
// tags, and MXCSR whole.
struct FpWhole {
  uint16_t x87_control, x87_status, x87_tags;
  uint32_t mxcsr;
  bool operator==(const FpWhole &) const = default;
};

constexpr uint16_t kX87FlagsAndTop = 0x38FF;  // flags, stack fault, summary, top

inline FpWhole read_whole() {
  X87Environment e;
  // fnstenv masks every x87 exception once it has stored: fldenv undoes it.
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(e));
  return {e.control, uint16_t(e.status & kX87FlagsAndTop), e.tag, read_mxcsr()};
}

// Loads the control words, MXCSR and the x87 flags of w (the stack as it is).
inline void load_whole(const FpWhole &w) {
  X87Environment e;
  __asm__ volatile("fnstenv %0" : "=m"(e));
  e.control = w.x87_control;
  e.status = uint16_t((e.status & ~0xFFu) | (w.x87_status & 0xFFu));
  __asm__ volatile("fldenv %0" : : "m"(e));
  write_mxcsr(w.mxcsr);
}

}  // namespace cvn::test
