#pragma once
// The processor's instruction-set extensions, read once with CPUID before the program's own code
// runs and only read afterwards. A flag is set only when the operating system also saves the
// register state the extension uses, so code chosen on a flag never faults with an illegal
// instruction (a virtual machine may report AVX-512 or AVX in CPUID and mask it in XCR0).
#include <cstdint>

class CPUInfo
{
public:
    struct Registers
    {
        uint32_t eax, ebx, ecx, edx;
    };
    struct Features
    {
        bool sse2, sse3, supplementalSSE3, sse41, sse42, avx, avx2, avx512, f16c, fma;
    };

    // Decodes the CPUID leaves 0, 1 and 7 (sub-leaf 0) and XCR0 (XGETBV of register 0, which the
    // reader only executes when leaf 1 shows OSXSAVE; pass 0 otherwise).
    static Features Decode(const Registers& leaf0, const Registers& leaf1, const Registers& leaf7, uint64_t xcr0);
    // Reads this processor (once; later calls do nothing).
    static void Initialize();

    static bool m_Initialized;
    static bool m_IsSSE2Supported;
    static bool m_IsSSE3Supported;
    static bool m_IsSupplementalSSE3Supported;
    static bool m_IsSSE41Supported;
    static bool m_IsSSE42Supported;
    static bool m_IsAVXSupported;
    static bool m_IsAVX2Supported;
    static bool m_IsAVX512Supported;
    static bool m_IsFP16CSupported;
    static bool m_IsFMASupported;
};
