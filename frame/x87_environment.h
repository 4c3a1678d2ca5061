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
