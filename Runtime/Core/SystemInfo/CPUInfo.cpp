/*
 * Queries the processor with CPUID and, where allowed, XGETBV, decodes the registers in one
 * function without side effects and copies the result into static flags. A file-scope object
 * starts this during static initialisation, so later readers just load a bool. On other
 * architectures the registers stay zero, and Decode then leaves each flag false.
 */
#include "Runtime/Core/SystemInfo/CPUInfo.h"

// Constant initialisers take effect before any constructor runs, so they cannot wipe out what
// ReadAtLoad stores. A static constructor in another source file may run before ReadAtLoad and
// must call Initialize itself to see real values.
bool CPUInfo::m_Initialized = false;
bool CPUInfo::m_IsSSE2Supported = false;
bool CPUInfo::m_IsSSE3Supported = false;
bool CPUInfo::m_IsSupplementalSSE3Supported = false;
bool CPUInfo::m_IsSSE41Supported = false;
bool CPUInfo::m_IsSSE42Supported = false;
bool CPUInfo::m_IsAVXSupported = false;
bool CPUInfo::m_IsAVX2Supported = false;
bool CPUInfo::m_IsAVX512Supported = false;
bool CPUInfo::m_IsFP16CSupported = false;
bool CPUInfo::m_IsFMASupported = false;

namespace
{
bool Bit(uint32_t value, int bit)
{
    return (value >> bit) & 1u;
}

// XCR0 state bits: 1 SSE (XMM), 2 AVX (upper YMM), 5-7 AVX-512 (opmask, upper ZMM, high ZMM).
const uint64_t kXmmYmmState = 0x6;
const uint64_t kAvx512State = 0xE0;

#if defined(__x86_64__) || defined(__i386__)
void ReadCPUID(uint32_t leaf, CPUInfo::Registers& out)
{
    // ECX selects the sub-leaf, which matters for leaf 7, so it is set to 0 explicitly.
    __asm__ volatile("cpuid" : "=a"(out.eax), "=b"(out.ebx), "=c"(out.ecx), "=d"(out.edx) : "a"(leaf), "c"(0u));
}

// Inline, so the engine needs no -mxsave; only run when CPUID reports OSXSAVE.
uint64_t ReadXCR0()
{
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0u));
    // XGETBV returns the register split in two, with the high half in EDX.
    return (uint64_t(high) << 32) | low;
}
#endif

struct ReadAtLoad
{
    ReadAtLoad() { CPUInfo::Initialize(); }
} s_ReadAtLoad;
} // namespace

CPUInfo::Features CPUInfo::Decode(const Registers& leaf0, const Registers& leaf1, const Registers& leaf7, uint64_t xcr0)
{
    Features f = {};
    // EAX of leaf 0 is the highest basic leaf the processor answers; higher leaves must not be
    // trusted.
    const uint32_t highestLeaf = leaf0.eax;
    if (highestLeaf == 0)
        return f;
    f.sse2 = Bit(leaf1.edx, 26);
    f.sse3 = Bit(leaf1.ecx, 0);
    f.supplementalSSE3 = Bit(leaf1.ecx, 9);
    f.sse41 = Bit(leaf1.ecx, 19);
    f.sse42 = Bit(leaf1.ecx, 20);
    const bool osxsave = Bit(leaf1.ecx, 27);
    // All three are needed: the OS has enabled XSAVE, the processor has AVX, and both XMM and YMM
    // state are saved. With xcr0 = 0x3, 0x3 & 0x6 is 0x2, so AVX stays off.
    f.avx = osxsave && Bit(leaf1.ecx, 28) && (xcr0 & kXmmYmmState) == kXmmYmmState;
    // FMA and F16C work on YMM registers too: without saved YMM state they fault.
    f.fma = f.avx && Bit(leaf1.ecx, 12);
    f.f16c = f.avx && Bit(leaf1.ecx, 29);
    if (f.avx && highestLeaf >= 7)
    {
        f.avx2 = Bit(leaf7.ebx, 5);
        f.avx512 = Bit(leaf7.ebx, 16) && (xcr0 & kAvx512State) == kAvx512State;
    }
    return f;
}

void CPUInfo::Initialize()
{
    if (m_Initialized)
        return;
    Registers leaf0 = {}, leaf1 = {}, leaf7 = {};
    uint64_t xcr0 = 0;
#if defined(__x86_64__) || defined(__i386__)
    ReadCPUID(0, leaf0);
    if (leaf0.eax >= 1)
        ReadCPUID(1, leaf1);
    // XGETBV is itself an illegal instruction while OSXSAVE is clear, so leaf 1 has to be read
    // first.
    if (Bit(leaf1.ecx, 27))
        xcr0 = ReadXCR0();
    if (leaf0.eax >= 7)
        ReadCPUID(7, leaf7);
#endif
    const Features f = Decode(leaf0, leaf1, leaf7, xcr0);
    m_IsSSE2Supported = f.sse2;
    m_IsSSE3Supported = f.sse3;
    m_IsSupplementalSSE3Supported = f.supplementalSSE3;
    m_IsSSE41Supported = f.sse41;
    m_IsSSE42Supported = f.sse42;
    m_IsAVXSupported = f.avx;
    m_IsAVX2Supported = f.avx2;
    m_IsAVX512Supported = f.avx512;
    m_IsFP16CSupported = f.f16c;
    m_IsFMASupported = f.fma;
    m_Initialized = true;
}
