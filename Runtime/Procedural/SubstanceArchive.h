#pragma once
// SubstanceArchive (persistent class 184): the asset holding one compiled procedural package. The
// bytes live in a reference-counted SubstanceArchiveData so that copies of material state on the
// substance worker keep them after the asset is gone; the data also keeps linked results stored under
// prototype names and the bookkeeping of one packing run.
//
// Threads: the archive object is main-thread; its data is retained and released from any thread, and
// its linked results and packing bookkeeping are touched only by the substance worker.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Objects/NamedObject.h"

class SubstanceArchiveData
{
public:
    SubstanceArchiveData() = default;
    SubstanceArchiveData(const SubstanceArchiveData&) = delete;
    SubstanceArchiveData& operator=(const SubstanceArchiveData&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the data with its last reference.
    void Release();
    int GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // Copies the bytes under name (alignment 32). False and an error logged when the name already
    // holds linked data (the first copy stays) or the copy cannot be allocated.
    bool SaveLinkedBinaryData(const std::string& name, const void* bytes, size_t size);
    bool IsCloneDataAvailable(const std::string& name) const { return m_LinkedData.count(name) != 0; }
    // The stored bytes and their size, or null.
    const uint8_t* GetLinkedBinaryData(const std::string& name, size_t* size = nullptr) const;

    int32_t m_ArchiveInstanceID = 0;
    std::vector<uint8_t> m_PackageData;
    bool m_Pushed = false;
    std::set<std::string> m_PushedNames;

    // Public for the engine's delete; owners call Release.
    virtual ~SubstanceArchiveData();

private:
    struct Linked
    {
        uint8_t* bytes;
        size_t size;
    };
    std::atomic<int> m_References{1};
    std::map<std::string, Linked> m_LinkedData;
};

class SubstanceArchive : public NamedObject
{
    TAVLO_DECLARE_OBJECT(SubstanceArchive, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    // Records the archive's instance id in its data, and checks the package through the kit's reader:
    // a package the kit cannot read logs one error naming the archive and is dropped, so no material
    // ever links it.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    SubstanceArchiveData* GetData() const { return m_Data; }
    const std::vector<uint8_t>& GetPackageData() const { return m_Data->m_PackageData; }
    void SetPackageData(const std::vector<uint8_t>& bytes) { m_Data->m_PackageData = bytes; }

    // Stored form: the NamedObject part, then "m_PackageData" (count, bytes, aligned to 4).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    SubstanceArchiveData* m_Data;
    bool m_StoredLengthRefused = false;
};
