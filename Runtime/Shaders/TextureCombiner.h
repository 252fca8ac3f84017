#pragma once
// The packed descriptor of one fixed-function texture stage and its decoder.
#include <cstdint>

namespace combiner
{
using Operation = int32_t; // 0 to 127
using Source = int32_t;    // 0 to 3
using Operand = int32_t;

// Bits 0-1 and 2-7: argument 1's source and operand; 8-15: the operation, or with bit 15 a third
// argument; 16-17 and 18-23: argument 0's source and operand; 24-31: the scale.
void DecodeTextureCombinerDescriptor(uint32_t descriptor, Operation& operation, Source sources[3], Operand operands[3],
                                     int& scale);
} // namespace combiner
