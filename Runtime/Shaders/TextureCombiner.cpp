/*
 * Unpacks one 32-bit stage descriptor into operation, arguments and scale by shifts and masks,
 * with no input that fails.
 */
#include "Runtime/Shaders/TextureCombiner.h"

namespace combiner
{
void DecodeTextureCombinerDescriptor(uint32_t descriptor, Operation& operation, Source sources[3], Operand operands[3],
                                     int& scale)
{
    sources[1] = Source(descriptor & 0x3);
    operands[1] = Operand((descriptor >> 2) & 0x3F);
    sources[0] = Source((descriptor >> 16) & 0x3);
    operands[0] = Operand((descriptor >> 18) & 0x3F);
    scale = int(descriptor >> 24);
    const uint32_t operationByte = (descriptor >> 8) & 0xFF;
    if ((operationByte & 0x80) == 0)
    {
        operation = Operation(operationByte);
        sources[2] = 0;
        operands[2] = 0;
        return;
    }
    // A third argument: its source in bits 8-9, its operand from bits 11-12, always odd.
    sources[2] = Source(operationByte & 0x3);
    // An operation byte of 0xA9 gives source 1, operand 3 (bits 3-4 hold 1, doubled plus 1) and,
    // since bit 5 is set, operation 8.
    operands[2] = Operand((((operationByte >> 3) & 0x3) << 1) | 1);
    operation = (operationByte & 0x60) != 0 ? 8 : 5;
}
} // namespace combiner
