/*
 * Creates, copies, hands over and frees muscle clip constants, and checks that one can be walked.
 * A MuscleClipBlob pairs a constant with the chain its memory comes from, so the constant has to
 * be destroyed, or handed over together with the chain, before the chain goes. Clips are replaced
 * through the constant's SetClip, which also refreshes its curve counts.
 */
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"

namespace velkran
{
namespace animation
{
// Takes two blocks, the constant and its clip; if the second cannot be had, the first is given
// back.
ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    if (block == nullptr)
        return nullptr;
    ClipMuscleConstant* constant = new (block) ClipMuscleConstant();
    Clip* clip = memory::NewRecord<Clip>(allocator);
    if (clip == nullptr)
    {
        allocator.Deallocate(block);
        return nullptr;
    }
    constant->SetClip(clip);
    return constant;
}

void DestroyClipMuscleConstant(ClipMuscleConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The arrays and the clip go first, as they are reached through the constant. m_ConstantValues
    // is not freed here because it refers to the block of the clip's constant part.
    allocator.Deallocate(constant->m_ValueArrayDelta.data());
    allocator.Deallocate(constant->m_ValueArrayReferencePose.data());
    DestroyClip(constant->m_Clip.Get(), allocator);
    constant->~ClipMuscleConstant();
    allocator.Deallocate(constant);
}

MuscleClipBlob::MuscleClipBlob() : m_Chain(std::make_unique<memory::ChainedAllocator>())
{
    m_Constant = CreateClipMuscleConstant(*m_Chain);
}

MuscleClipBlob::MuscleClipBlob(const ClipMuscleConstant& source) : MuscleClipBlob()
{
    if (m_Constant == nullptr)
        return;
    ClipMuscleConstant& copy = *m_Constant;
    // The plain fields by assignment (arrays shared for the moment), then the arrays of its own.
    copy = source;
    Clip* clip = source.m_Clip.IsNull() ? memory::NewRecord<Clip>(*m_Chain) : CreateClipCopy(*source.m_Clip, *m_Chain);
    // Set even when null, so that the constant no longer points at the source's clip when the
    // failure branch destroys it.
    copy.SetClip(clip);
    if (clip == nullptr || !copy.m_ValueArrayDelta.Assign(*m_Chain, source.m_ValueArrayDelta) ||
        !copy.m_ValueArrayReferencePose.Assign(*m_Chain, source.m_ValueArrayReferencePose))
    {
        DestroyClipMuscleConstant(m_Constant, *m_Chain);
        m_Constant = nullptr;
        m_Chain->Release();
    }
}

// Moving the chain's pointer leaves its blocks where they are, so the constant's address stays
// good. The other blob's constant becomes null, which makes its destructor skip the destruction.
MuscleClipBlob::MuscleClipBlob(MuscleClipBlob&& other) noexcept
    : m_Chain(std::move(other.m_Chain)), m_Constant(std::exchange(other.m_Constant, nullptr))
{
}

MuscleClipBlob& MuscleClipBlob::operator=(MuscleClipBlob&& other) noexcept
{
    if (this != &other)
    {
        // Must come before the chain is replaced, because the old constant lies in the old chain.
        if (m_Constant != nullptr)
            DestroyClipMuscleConstant(m_Constant, *m_Chain);
        m_Chain = std::move(other.m_Chain);
        m_Constant = std::exchange(other.m_Constant, nullptr);
    }
    return *this;
}

MuscleClipBlob::~MuscleClipBlob()
{
    // The body runs before the members are destroyed, so the chain still exists here.
    if (m_Constant != nullptr)
        DestroyClipMuscleConstant(m_Constant, *m_Chain);
}

bool MuscleClipBlob::SetClip(const ClipDraft& draft)
{
    if (m_Constant == nullptr)
        return false;
    // The new clip is built before the old one is destroyed, so the chain briefly needs room for
    // both.
    Clip* clip = CreateClip(draft, *m_Chain);
    if (clip == nullptr)
        return false;
    DestroyClip(m_Constant->m_Clip.Get(), *m_Chain);
    m_Constant->SetClip(clip);
    return true;
}

// The caller takes over both and must keep the chain as long as it uses the constant.
std::unique_ptr<memory::ChainedAllocator> MuscleClipBlob::Release(ClipMuscleConstant*& constant)
{
    constant = std::exchange(m_Constant, nullptr);
    return std::move(m_Chain);
}

bool IsValidMuscleClip(const ClipMuscleConstant& clip, const char** reason)
{
    if (clip.m_Clip.IsNull())
    {
        if (reason != nullptr)
            *reason = "it has no curves record";
        return false;
    }
    if (!IsValidClip(*clip.m_Clip, reason))
        return false;
    // Signed 64-bit, so that -1 compares as a negative number: a total of 10 accepts entries from
    // -1 to 9.
    const int64_t total = int64_t(clip.m_Clip->GetTotalCurveCount());
    for (int32_t index : clip.m_IndexArray)
    {
        if (index < -1 || index >= total)
        {
            if (reason != nullptr)
                *reason = "an entry of its index array names no curve";
            return false;
        }
    }
    // Start and stop values (and a reference pose, when there is one) are looked up by curve.
    if (int64_t(clip.m_ValueArrayDelta.size()) != total)
    {
        if (reason != nullptr)
            *reason = "its start and stop values are not one per curve";
        return false;
    }
    if (!clip.m_ValueArrayReferencePose.empty() && int64_t(clip.m_ValueArrayReferencePose.size()) != total)
    {
        if (reason != nullptr)
            *reason = "its reference pose is not one value per curve";
        return false;
    }
    if (reason != nullptr)
        *reason = nullptr;
    return true;
}
} // namespace animation
} // namespace velkran
