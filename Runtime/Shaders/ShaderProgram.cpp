/*
 * Picks the variant that answers a requested keyword set and remembers the answer. A request goes
 * to the match cache first, then to a scoring search over the keyword sets, and the winner is
 * compiled before it is returned. A variant that fails on the device puts its keyword sets on the
 * unsupported list, which later searches skip. The sub-program and keyword arrays run in parallel:
 * index i in one belongs to index i in the other. The spin lock guards only the unsupported list,
 * not those two arrays.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include <climits>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/GpuProgramSupport.h"
#include "Runtime/Shaders/ShaderSubProgram.h"

namespace Lumivex
{
namespace
{
constexpr int kShadowKeywordFirst = 5; // SHADOWS_DEPTH, SHADOWS_SCREEN, SHADOWS_CUBE
constexpr int kShadowKeywordLast = 7;

void Words(const ShaderKeywordSet& set, uint64_t (&words)[4])
{
    for (int i = 0; i < 4; ++i)
        words[i] = set.GetWord(i);
}

// The hash is computed once here and serves both the cache lookup and the later insert.
ShaderKeywordSetAndHash WithHash(const ShaderKeywordSet& set)
{
    ShaderKeywordSetAndHash key;
    key.set = set;
    key.hash = ComputeShaderKeywordSetHash(set);
    return key;
}

// Having no device counts as the null renderer. Callers use this to keep variants whose GPU
// program does not report itself supported, since nothing will really be drawn with them.
bool IsOnNullRenderer()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

bool Contains(const dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    for (const ShaderKeywordSet& entry : sets)
        if (entry == set)
            return true;
    return false;
}

// Sub-programs go back through the device while there is one; after it is gone they are deleted
// directly.
void DestroyThroughDevice(SubProgram* subProgram)
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DestroySubProgram(subProgram);
    else
        DeleteSubProgram(subProgram);
}
} // namespace

uint32_t ComputeShaderKeywordSetHash(const ShaderKeywordSet& set)
{
    uint64_t words[4];
    Words(set, words);
    return uint32_t(XXH64(words, sizeof(words), 0x9747B287u));
}

int FindBestMatchingShaderKeywordSet(const ShaderKeywordSet& requested,
                                     const dynamic_array<ShaderKeywordSet>& candidates,
                                     const dynamic_array<ShaderKeywordSet>* excluded)
{
    uint64_t want[4];
    Words(requested, want);
    int best = -1;
    int bestScore = INT_MIN;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        uint64_t have[4];
        Words(candidates[i], have);
        int match = 0, extra = 0;
        for (int w = 0; w < 4; ++w)
        {
            match += __builtin_popcountll(want[w] & have[w]);
            extra += __builtin_popcountll(have[w] & ~want[w]);
        }
        // One extra keyword costs as much as sixteen shared ones. For a request of A and B, a
        // candidate with A scores 1, an empty one 0, and one with A, B and C scores 2 - 16 = -14,
        // so A wins.
        const int score = match - 16 * extra;
        // The first candidate that is not excluded is taken whatever its score, so a negative
        // score can still win. The strict comparison keeps the earlier of two equals, and the
        // exclusion list is searched only for a candidate that would take the lead.
        if ((best < 0 || score > bestScore) && (excluded == nullptr || !Contains(*excluded, candidates[i])))
        {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

Program::Program(int subProgramCount, int shaderType)
    : m_SubPrograms(kMemDynamicArray), m_KeywordSets(kMemDynamicArray),
      m_UnsupportedVariants(kMemDynamicArray), m_ShaderType(shaderType)
{
    // A negative count must become 0 before the cast, or it would turn into a huge unsigned size.
    m_SubPrograms.reserve(size_t(subProgramCount > 0 ? subProgramCount : 0));
    m_KeywordSets.reserve(size_t(subProgramCount > 0 ? subProgramCount : 0));
}

Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
        if (subProgram != nullptr)
            DestroyThroughDevice(subProgram);
}

void Program::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other owners' earlier writes visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Program::AddSubProgram(SubProgram* subProgram)
{
    m_HasSubPrograms = true;
    GpuProgram* program = subProgram->GetGpuProgram();
    // A null GPU program is not a refusal: the variant is kept, and GetMatchingSubProgram compiles
    // it when it is first chosen.
    if (program == nullptr || GpuProgramReportsSupported(program) || IsOnNullRenderer())
    {
        m_SubPrograms.push_back(subProgram);
        m_KeywordSets.push_back(subProgram->GetKeywords());
        return;
    }
    {
        WriteSpinLockScope scope(m_UnsupportedVariantsLock);
        // The keyword set is read from the sub-program, so it must be stored before the
        // sub-program is deleted below.
        m_UnsupportedVariants.push_back(subProgram->GetKeywords());
    }
    DeleteSubProgram(subProgram);
}

void Program::MarkVariantAsUnsupported(const ShaderKeywordSet& keywords)
{
    WriteSpinLockScope scope(m_UnsupportedVariantsLock);
    if (!Contains(m_UnsupportedVariants, keywords))
        m_UnsupportedVariants.push_back(keywords);
}

// Searches without touching the cache or compiling, so the result may not be ready to draw with.
const SubProgram* Program::FindBestMatchingSubProgram(const ShaderKeywordSet& keywords)
{
    ReadSpinLockScope scope(m_UnsupportedVariantsLock);
    const int index = FindBestMatchingShaderKeywordSet(keywords, m_KeywordSets, &m_UnsupportedVariants);
    return index >= 0 ? m_SubPrograms[size_t(index)] : nullptr;
}

const SubProgram* Program::GetMatchingSubProgram(const ShaderKeywordSet& keywords, ShaderKeywordSet* offending,
                                                 ShaderSnippetResult& result)
{
    result = kShaderSnippetSuccess;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    const ShaderKeywordSetAndHash key = WithHash(keywords);
    {
        const SubProgram* cached = nullptr;
        // Find reports a hit separately from the value, because a cached null is a valid answer
        // meaning that no variant matches.
        if (m_MatchCache.Find(key.set, key.hash, cached))
            return cached;
    }
    SubProgram* chosen = nullptr;
    {
        // The read lock covers only the search. It must be released before
        // MarkVariantAsUnsupported below asks for the write lock on the same list.
        ReadSpinLockScope scope(m_UnsupportedVariantsLock);
        const int index = FindBestMatchingShaderKeywordSet(keywords, m_KeywordSets, &m_UnsupportedVariants);
        chosen = index >= 0 ? m_SubPrograms[size_t(index)] : nullptr;
    }
    if (chosen != nullptr)
    {
        chosen->EnsureCompiled();
        const GpuProgram* program = chosen->GetGpuProgram();
        // After EnsureCompiled a null program means failure, unlike in AddSubProgram.
        if ((program == nullptr || !GpuProgramReportsSupported(program)) && !IsOnNullRenderer())
        {
            MarkVariantAsUnsupported(keywords);
            if (offending != nullptr)
            {
                // The chosen set may differ from the requested one. If a request for A and B was
                // answered by variant A, listing only the request would let the next search pick A
                // again.
                MarkVariantAsUnsupported(chosen->GetKeywords());
                *offending = chosen->GetKeywords();
            }
            result = kShaderSnippetVariantUnsupported;
            // The refused variant is returned non-null, so callers must test the result before
            // using the pointer.
            return chosen;
        }
    }
    m_MatchCache.Insert(key.set, key.hash, chosen);
    return chosen;
}

// Returns with the read lock held. The reference may be used only until
// EndReadUnsupportedVariants, and the same thread must not mark variants in between.
const dynamic_array<ShaderKeywordSet>& Program::BeginReadUnsupportedVariants()
{
    m_UnsupportedVariantsLock.ReadLock();
    return m_UnsupportedVariants;
}

// Returns with the write lock held until EndWriteUnsupportedVariants; matching that misses the
// cache waits meanwhile.
dynamic_array<ShaderKeywordSet>& Program::BeginWriteUnsupportedVariants()
{
    m_UnsupportedVariantsLock.WriteLock();
    return m_UnsupportedVariants;
}

// Compares whole sets for equality and does no scoring, so a near match does not count.
bool Program::HasMatchingVariants(const dynamic_array<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& set : sets)
        if (Contains(m_KeywordSets, set))
            return true;
    return false;
}

void Program::ResetMatchCache()
{
    m_MatchCache.Reset();
}

void Program::RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets)
{
    // The cache holds pointers to sub-programs that are about to be destroyed, so it is emptied
    // first.
    ResetMatchCache();
    for (const ShaderKeywordSet& set : sets)
        for (size_t i = 0; i < m_KeywordSets.size();)
        {
            if (!(m_KeywordSets[i] == set))
            {
                ++i;
                continue;
            }
            DestroyThroughDevice(m_SubPrograms[i]);
            // The last entry fills the hole in both arrays and i stays put, so the moved entry is
            // tested too. Removing A from A, B, C leaves C, B and looks at C next. The changed
            // order can also change which of two equal scores wins.
            m_SubPrograms[i] = m_SubPrograms.back();
            m_KeywordSets[i] = m_KeywordSets.back();
            m_SubPrograms.pop_back();
            m_KeywordSets.pop_back();
        }
}

// Recomputed from the variants now held, so it has to run again after variants are added or
// removed. One variant with one of the shadow keywords is enough.
void Program::ComputeSupportsShadows()
{
    m_SupportsShadows = false;
    for (const ShaderKeywordSet& set : m_KeywordSets)
        for (int k = kShadowKeywordFirst; k <= kShadowKeywordLast; ++k)
            m_SupportsShadows = m_SupportsShadows || set.IsEnabled(k);
}
} // namespace Lumivex
