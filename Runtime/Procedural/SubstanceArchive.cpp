/*
 * Reads, checks and frees the compiled package behind a SubstanceArchive, and keeps linked results
 * under prototype names. Transfer fills the package bytes and AwakeFromLoad then reads them
 * through the kit once as a test; bytes that fail are dropped, so later users find an empty
 * package instead of a damaged one. The asset holds one reference to its SubstanceArchiveData, and
 * the bytes live until the last holder calls Release.
 */
#include "Runtime/Procedural/SubstanceArchive.h"

#include "Kits/Substance/SubstancePackage.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"

TAVLO_IMPLEMENT_CLASS(SubstanceArchive, "SubstanceArchive", "", 184, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

void SubstanceArchiveData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder.
    // Acquire-release order makes what other threads wrote before their own Release visible to the
    // thread that deletes.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(this, kMemSubstance);
}

SubstanceArchiveData::~SubstanceArchiveData()
{
    for (auto& entry : m_LinkedData)
        TAVLO_FREE(kMemSubstance, entry.second.bytes);
}

bool SubstanceArchiveData::SaveLinkedBinaryData(const std::string& name, const void* bytes, size_t size)
{
    if (m_LinkedData.count(name) != 0)
    {
        ErrorString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    // An empty result still gets a one-byte block, so null here can only mean a failed allocation,
    // and a stored name of size 0 still yields a non-null pointer.
    uint8_t* copy = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemSubstance, size == 0 ? 1 : size, 32));
    if (copy == nullptr)
    {
        ErrorString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    if (size != 0)
        memcpy(copy, bytes, size);
    m_LinkedData[name] = {copy, size};
    return true;
}

const uint8_t* SubstanceArchiveData::GetLinkedBinaryData(const std::string& name, size_t* size) const
{
    const auto found = m_LinkedData.find(name);
    // The size argument is left untouched for an unknown name, so callers test the pointer first.
    if (found == m_LinkedData.end())
        return nullptr;
    if (size)
        *size = found->second.size;
    return found->second.bytes;
}

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Data(TAVLO_NEW(SubstanceArchiveData, kMemSubstance)())
{
}

SubstanceArchive::~SubstanceArchive()
{
    m_Data->Release();
}

void SubstanceArchive::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Data->m_ArchiveInstanceID = GetInstanceID();
    std::vector<uint8_t>& bytes = m_Data->m_PackageData;
    SubstancePackage package;
    const uint32_t code = bytes.empty() ? uint32_t(kSubstanceErrorInvalidData)
                                        : ReadSubstancePackage(bytes.data(), bytes.size(), package);
    if (m_StoredLengthRefused)
        ErrorStringObject(
            Format("SubstanceArchive %s: its stored package length is past the end of its data", GetName()).c_str(),
            GetInstanceID());
    else if (code != kSubstanceOk || package.linked)
        ErrorStringObject(Format("SubstanceArchive %s: its package data cannot be read (%u)", GetName(),
                                 code != kSubstanceOk ? code : uint32_t(kSubstanceErrorInvalidData))
                              .c_str(),
                          GetInstanceID());
    if (m_StoredLengthRefused || code != kSubstanceOk || package.linked)
    {
        // Swapping with an empty vector gives the memory back; clear() would keep it as capacity.
        std::vector<uint8_t>().swap(bytes);
    }
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    constexpr bool kStreamedRead = std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                                   std::is_same_v<TransferFunction, StreamedBinaryRead<true>>;
    if constexpr (kStreamedRead)
    {
        // The stored byte count is checked against what remains before anything is sized by it; a
        // count past the end is this archive's damage, reported once under its name (on awake).
        CachedReader& cache = transfer.GetCachedReader();
        int32_t count = 0;
        transfer.Transfer(count, "size");
        std::vector<uint8_t>& bytes = m_Data->m_PackageData;
        // With 60 bytes left, a count of 60 passes and 61 is refused. A refusal skips the rest of
        // the data and leaves the flag for AwakeFromLoad, which reports it.
        if (count < 0 || size_t(count) > cache.GetBytesLeft())
        {
            m_StoredLengthRefused = true;
            std::vector<uint8_t>().swap(bytes);
            cache.Skip(cache.GetBytesLeft());
            return;
        }
        m_StoredLengthRefused = false;
        bytes.resize(size_t(count));
        if (count > 0)
            cache.Read(bytes.data(), bytes.size());
    }
    else
        transfer.Transfer(m_Data->m_PackageData, "m_PackageData");
    transfer.Align();
}
