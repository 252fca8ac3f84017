#include "Runtime/Shaders/FastPropertyName.h"

#include <link.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "Runtime/Core/Containers/InsertOnlyHashTable.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace Lumivex
{
namespace
{
const char kNoName[] = "<noninit>";

struct CStringEqual
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

// FNV-1a: the names are short, and the probe needs no length first.
uint32_t HashName(const char* name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash;
}

// Names are looked up by every thread that binds material properties, so neither the name table
// nor the number-to-name list takes a lock to read: the table is insert only, and the list is
// made of fixed chunks that never move, each entry written before the count that covers it.
using FastPropertyMap = InsertOnlyHashTable<const char*, int, CStringEqual>;

class FastPropertyNameList
{
public:
    static constexpr uint32_t kChunkSize = 1024;
    static constexpr uint32_t kMaxChunks = 4096;

    ~FastPropertyNameList()
    {
        for (uint32_t i = 0; i < kMaxChunks; ++i)
            if (const char** chunk = m_Chunks[i].load(std::memory_order_relaxed))
                TAVLO_FREE(kMemShader, chunk);
    }
    uint32_t size() const { return m_Count.load(std::memory_order_acquire); }
    // The caller keeps the number below the size.
    const char* operator[](uint32_t number) const
    {
        return m_Chunks[number / kChunkSize].load(std::memory_order_acquire)[number % kChunkSize];
    }
    // Writers only (under the name table's write lock); false when the list is full.
    bool push_back(const char* name)
    {
        const uint32_t count = m_Count.load(std::memory_order_relaxed);
        if (count / kChunkSize >= kMaxChunks)
            return false;
        const char** chunk = m_Chunks[count / kChunkSize].load(std::memory_order_relaxed);
        if (chunk == nullptr)
        {
            chunk = static_cast<const char**>(TAVLO_MALLOC(kMemShader, sizeof(const char*) * kChunkSize));
            m_Chunks[count / kChunkSize].store(chunk, std::memory_order_release);
        }
        chunk[count % kChunkSize] = name;
        m_Count.store(count + 1, std::memory_order_release);
        return true;
    }

private:
    std::atomic<const char**> m_Chunks[kMaxChunks] = {};
    std::atomic<uint32_t> m_Count{0};
};

FastPropertyMap* gFastPropertyMap = nullptr;
FastPropertyNameList* gFastPropertyIndexArray = nullptr;
uint32_t gFastPropertyFreeIndex = 0;

struct StaticInitializedFastProperty
{
    FastPropertyName* object;
    const char* name;
};
StaticInitializedFastProperty gStaticInitializedFastProperties[kMaxStaticInitializedFastProperties];
int gStaticFastPropertyCount = 0;
// The objects queued before the first registry are the program's statics: they live as long as
// the process, so they stay queued and every later registry names them again (they would keep
// the numbers of a registry that is gone). -1 until the first registry starts.
int gKeptStaticFastPropertyCount = -1;

int ClassifyBuiltin(const char* name)
{
    int number = -1;
    if (IsVectorBuiltinParam(name, &number))
        return int(kFastPropertyBuiltinVector | uint32_t(number));
    if (IsMatrixBuiltinParam(name, &number))
        return int(kFastPropertyBuiltinMatrix | uint32_t(number));
    if (IsTexEnvBuiltinParam(name, &number))
        return int(kFastPropertyBuiltinTexEnv | uint32_t(number));
    return -1;
}

// The identifier of a name, registering it when new; the registry exists.
int ResolveName(const char* name)
{
    if (std::strcmp(name, kNoName) == 0)
        return -1;
    const uint32_t hash = HashName(name);
    int identifier = -1;
    if (gFastPropertyMap->Find(name, hash, identifier))
        return identifier;
    // Classifying happens outside the lock, so other writers wait only for the insertion.
    const int builtin = ClassifyBuiltin(name);
    return gFastPropertyMap->FindOrInsert(name, hash,
                                          [&]
                                          {
                                              const size_t length = std::strlen(name);
                                              char* copy = static_cast<char*>(TAVLO_MALLOC(kMemShader, length + 1));
                                              std::memcpy(copy, name, length + 1);
                                              int made = builtin;
                                              if (builtin == -1)
                                              {
                                                  made = int(gFastPropertyFreeIndex);
                                                  if (gFastPropertyIndexArray->push_back(copy))
                                                      ++gFastPropertyFreeIndex;
                                                  else
                                                      made = -1;
                                              }
                                              return std::make_pair(static_cast<const char*>(copy), made);
                                          });
}

// Whether the address lies in a loaded program or library image (its data, not a stack or the
// heap): only objects and name texts there outlive a registry that starts later. The loaded
// segments are walked rather than looked up by symbol, which would be slow for every static.
bool HasStaticStorage(const void* address)
{
    struct Search
    {
        uintptr_t address;
        bool found;
    } search = {reinterpret_cast<uintptr_t>(address), false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* context) -> int
        {
            Search& s = *static_cast<Search*>(context);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && s.address >= start && s.address - start < segment.p_memsz)
                {
                    s.found = true;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found;
}

RegisterRuntimeInitializeAndCleanup s_PropertyNamesRegistration(CommonPropertyNames::StaticInitialize,
                                                                CommonPropertyNames::StaticCleanup, 0);
} // namespace

uint32_t GenerateFastPropertyName28BitHash(const char* name)
{
    return CRC32(name, std::strlen(name)) & 0x0FFFFFFFu;
}

void FastPropertyName::Init(const char* name)
{
    index = -1;
    if (name == nullptr)
        return;
    if (gFastPropertyMap == nullptr)
    {
        // The registry names a queued object when it starts, writing through the queued pointers:
        // an object on a stack or the heap (or a name there) may be gone by then, so only the
        // program's statics wait for it; any other object keeps no identifier.
        if (!HasStaticStorage(this) || !HasStaticStorage(name))
            return;
        if (gStaticFastPropertyCount >= kMaxStaticInitializedFastProperties)
        {
            // Past the queue the object would be written beyond the array; it keeps no name instead.
            AssertString(Format("Too many shader property names (%d) initialized before the property name "
                                "registry exists; '%s' is left without an identifier.",
                                int(kMaxStaticInitializedFastProperties), name)
                             .c_str());
            return;
        }
        gStaticInitializedFastProperties[gStaticFastPropertyCount++] = {this, name};
        return;
    }
    index = ResolveName(name);
}

void FastPropertyName::InitBy28BitHash(uint32_t hash)
{
    index = -1;
    if (gFastPropertyMap == nullptr)
        return;
    // Of several names with the hash, the last in name order wins.
    const char* chosen = nullptr;
    gFastPropertyMap->ForEach(
        [&](const char* name, int identifier)
        {
            if (GenerateFastPropertyName28BitHash(name) == hash && (chosen == nullptr || std::strcmp(name, chosen) > 0))
            {
                chosen = name;
                index = identifier;
            }
        });
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNoName;
    const uint32_t number = uint32_t(index) & 0x3FFFFFFFu;
    switch (uint32_t(index) & 0xC0000000u)
    {
    case kFastPropertyBuiltinVector:
        return GetBuiltinVectorParamName(int(number));
    case kFastPropertyBuiltinMatrix:
        return GetBuiltinMatrixParamName(int(number));
    case kFastPropertyBuiltinTexEnv:
        return GetBuiltinTexEnvParamName(int(number));
    default:
        break;
    }
    if (gFastPropertyIndexArray == nullptr || number >= gFastPropertyIndexArray->size())
        return kNoName;
    return (*gFastPropertyIndexArray)[number];
}

int GetFastPropertyIndexByName(const char* name)
{
    // Unlike Init, a temporary must not go into the early queue.
    if (name == nullptr || gFastPropertyMap == nullptr)
        return -1;
    return ResolveName(name);
}

int GetFastPropertyNameCount()
{
    return gFastPropertyIndexArray != nullptr ? int(gFastPropertyIndexArray->size()) : 0;
}
} // namespace Lumivex

namespace CommonPropertyNames
{
using namespace Lumivex;

void StaticInitialize(void*)
{
    if (gFastPropertyMap != nullptr)
        return;
    InitializeBuiltinShaderParamNames();
    gFastPropertyMap = TAVLO_NEW(FastPropertyMap, kMemShader)(kMemShader, 512);
    gFastPropertyIndexArray = TAVLO_NEW(FastPropertyNameList, kMemShader)();
    gFastPropertyFreeIndex = 0;
    // Objects constructed before the registry get the first indices, in construction order.
    const int queued = gStaticFastPropertyCount;
    if (gKeptStaticFastPropertyCount < 0)
        gKeptStaticFastPropertyCount = queued;
    for (int i = 0; i < queued; ++i)
        gStaticInitializedFastProperties[i].object->Init(gStaticInitializedFastProperties[i].name);
    gStaticFastPropertyCount = gKeptStaticFastPropertyCount;
}

void StaticCleanup(void*)
{
    if (gFastPropertyMap == nullptr)
        return;
    gFastPropertyMap->ForEach([](const char* name, int) { TAVLO_FREE(kMemShader, const_cast<char*>(name)); });
    TAVLO_DELETE(gFastPropertyMap, kMemShader);
    TAVLO_DELETE(gFastPropertyIndexArray, kMemShader);
    gFastPropertyMap = nullptr;
    gFastPropertyIndexArray = nullptr;
    gFastPropertyFreeIndex = 0;
    CleanupBuiltinShaderParamNames();
}
} // namespace CommonPropertyNames
