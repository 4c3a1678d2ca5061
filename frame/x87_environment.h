// The x87 environment as fnstenv stores it and fldenv loads it in protected
// mode (28 bytes): the only way to set the unit's exception flags.
#pragma once

#include <cstdint>

struct X87Environment {
  uint16_t control, unused0, status, unused1, tag, unused2;
  uint32_t instruction;
  uint16_t code_segment, opcode;
  uint32_t operand;
  uint16_t data_segment, unused3;
};
static_assert(sizeof(X87Environment) == 28);

// Loads the x87 control word.  Every load of it in the library is this one
// instruction, never inlined or cloned.  On AMD Zen 3 a load in one place
// and a load of another word in another place run in about 10 ns as a rule,
// but in about 130 ns where the two happen to lie at some distances and
// places among the code lines: the compatible vsDiv's call, which loads the
// word on entry and again on exit, took 590 ns for 1000 elements in place of
// 460, and 144 ns in place of 24 for none, with its instructions unchanged,
// after the functions moved to 64-byte lines.  One place that loads both
// words runs at the fast time wherever it lies.
[[gnu::noipa]] inline void load_x87_control(uint16_t control) {
  __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
}
