#include "Runtime/Shaders/FastPropertyName.h"

#include <link.h>

#include <cstring>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"

namespace Lumivex
{
namespace
{
const char kNoName[] = "<noninit>";

struct CStringCompare
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

using FastPropertyMap = std::map<const char*, int, CStringCompare>;

FastPropertyMap* gFastPropertyMap = nullptr;
dynamic_array<const char*>* gFastPropertyIndexArray = nullptr;
uint32_t gFastPropertyFreeIndex = 0;
ReadWriteSpinLock gFastPropertyMapLock;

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
    {
        ReadSpinLockScope lock(gFastPropertyMapLock);
        auto found = gFastPropertyMap->find(name);
        if (found != gFastPropertyMap->end())
            return found->second;
    }
    // Classifying and copying happen outside the lock, so readers wait only for the insertion.
    const int builtin = ClassifyBuiltin(name);
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(TAVLO_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);

    int identifier;
    {
        WriteSpinLockScope lock(gFastPropertyMapLock);
        auto found = gFastPropertyMap->find(name);
        if (found != gFastPropertyMap->end())
        {
            identifier = found->second;
        }
        else
        {
            identifier = builtin;
            if (builtin == -1)
            {
                identifier = int(gFastPropertyFreeIndex++);
                gFastPropertyIndexArray->push_back(copy);
            }
            gFastPropertyMap->emplace(copy, identifier);
            copy = nullptr;
        }
    }
    if (copy != nullptr)
        TAVLO_FREE(kMemShader, copy);
    return identifier;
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
    ReadSpinLockScope lock(gFastPropertyMapLock);
    for (const auto& entry : *gFastPropertyMap)
        if (GenerateFastPropertyName28BitHash(entry.first) == hash)
            index = entry.second;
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
    if (gFastPropertyIndexArray == nullptr)
        return kNoName;
    ReadSpinLockScope lock(gFastPropertyMapLock);
    if (number >= gFastPropertyIndexArray->size())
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
    ReadSpinLockScope lock(gFastPropertyMapLock);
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
    gFastPropertyMap = TAVLO_NEW(FastPropertyMap, kMemShader)();
    gFastPropertyIndexArray = TAVLO_NEW(dynamic_array<const char*>, kMemShader)(kMemDynamicArray);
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
    for (auto& entry : *gFastPropertyMap)
        TAVLO_FREE(kMemShader, const_cast<char*>(entry.first));
    TAVLO_DELETE(gFastPropertyMap, kMemShader);
    TAVLO_DELETE(gFastPropertyIndexArray, kMemShader);
    gFastPropertyMap = nullptr;
    gFastPropertyIndexArray = nullptr;
    gFastPropertyFreeIndex = 0;
    CleanupBuiltinShaderParamNames();
}
} // namespace CommonPropertyNames
