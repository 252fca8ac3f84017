#pragma once
// One stage of one pass: its variants (sub-programs) with their keyword sets, the cache of which
// variant answers a requested keyword set, and the sets known not to work on this device.
// Built on the main thread. GetMatchingSubProgram, MarkVariantAsUnsupported and the unsupported
// list's readers may run on any thread at once; HasMatchingVariants and RemoveVariants take no
// lock and run only while no other thread matches on the program. Reference counted (atomic).
#include <atomic>
#include <cstdint>


#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/VariantMatchCache.h"

namespace Lumivex
{
class SubProgram;

// XXH64 of the set's 32 bytes, seed 0x9747B287, low 32 bits.
uint32_t ComputeShaderKeywordSetHash(const ShaderKeywordSet& set);

struct ShaderKeywordSetAndHash
{
    ShaderKeywordSet set;
    uint32_t hash = 0;
};

// The candidate scoring best (keywords shared − 16 × keywords the candidate adds); the earliest of
// equal scores; a candidate equal to an excluded set never wins. -1 when none does.
int FindBestMatchingShaderKeywordSet(const ShaderKeywordSet& requested,
                                     const dynamic_array<ShaderKeywordSet>& candidates,
                                     const dynamic_array<ShaderKeywordSet>* excluded);

enum ShaderSnippetResult
{
    kShaderSnippetSuccess = 0,
    kShaderSnippetVariantUnsupported = 2
};

class Program
{
public:
    Program(int subProgramCount, int shaderType);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the program when the last reference goes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Takes ownership; a variant the device already refused is destroyed and its set excluded.
    void AddSubProgram(SubProgram* subProgram);

    // The variant for a keyword set, compiled on first use. A variant whose compile fails comes back
    // with result kShaderSnippetVariantUnsupported and is excluded from then on (with offending
    // given, its own set too, copied there); such answers are not cached. Null when none matches.
    const SubProgram* GetMatchingSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* offending,
                                            ShaderSnippetResult& result);
    const SubProgram* FindBestMatchingSubProgram(const ShaderKeywordSet& keywords);
    void MarkVariantAsUnsupported(const ShaderKeywordSet& keywords);

    const dynamic_array<ShaderKeywordSet>& BeginReadUnsupportedVariants();
    void EndReadUnsupportedVariants() { m_UnsupportedVariantsLock.ReadUnlock(); }
    dynamic_array<ShaderKeywordSet>& BeginWriteUnsupportedVariants();
    void EndWriteUnsupportedVariants() { m_UnsupportedVariantsLock.WriteUnlock(); }

    bool HasMatchingVariants(const dynamic_array<ShaderKeywordSet>& sets) const;
    // Drops every variant whose set is listed (through the device) and empties the cache.
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets);

    bool IsSupported() const { return m_HasSubPrograms && !m_SubPrograms.empty(); }
    void ComputeSupportsShadows();
    bool GetSupportsShadows() const { return m_SupportsShadows; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    int GetShaderType() const { return m_ShaderType; }
    int GetSubProgramCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[size_t(index)]; }

protected:
    virtual ~Program();

private:
    void ResetMatchCache();

    dynamic_array<SubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_KeywordSets;
    VariantMatchCache m_MatchCache;
    dynamic_array<ShaderKeywordSet> m_UnsupportedVariants;
    ReadWriteSpinLock m_UnsupportedVariantsLock;
    int m_GpuProgramID = -1;
    int m_ShaderType;
    bool m_HasSubPrograms = false;
    bool m_SupportsShadows = false;
    std::atomic<int> m_RefCount{1};
};
} // namespace Lumivex
