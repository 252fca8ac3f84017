// Raw procedural package bytes into the kit: pushed into a linker as they are (the reader meets
// them first), then, when they read, pushed again with every graph's size held to 32 x 32, linked,
// opened as a handle and every output generated once, with an image input supplied and a budget.
#include <cstdlib>
#include <cstring>

#include "Kits/Substance/Substance.h"
#include "Kits/Substance/SubstancePackage.h"
#include "Tests/Fuzz/FuzzSubstancePackageSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// 4 x 4 pixels of four bytes each, filled once at start-up and lent to every image input through
// s_Image.
uint8_t s_Pixels[4 * 4 * 4] = {};
SubstanceTextureInput s_Image = {};

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 20
// bytes at an alignment of 16 become (20 + 15) / 16 * 16 = 32.
void* Allocate(size_t bytes, size_t alignment)
{
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
// Counterpart of Allocate, used both as the engine's free callback and directly by Generate on
// finished textures. The two must change together.
void Release(void* buffer)
{
    std::free(buffer);
}
void Lock(SubstanceHandle*, size_t, uint32_t, SubstanceTextureInput** current, const SubstanceTextureInput*)
{
    *current = &s_Image;
}
// Nothing needs tracking on a collision, since Generate asks the opened handle for its output
// identifiers.
void Rename(SubstanceLinkerHandle*, uint32_t, uint32_t, uint32_t)
{
}

// Every graph's "$outputsize" made 5 x 5 (32 x 32), added where missing.
void HoldSizes(SubstancePackage& package)
{
    for (SubstancePackageGraph& graph : package.graphs)
    {
        bool found = false;
        for (SubstancePackageInput& input : graph.inputs)
            if (input.identifier == "$outputsize")
            {
                // The kind is set along with the value, as the package may have declared the input
                // with another one. The search goes on after a match, so duplicates are held as
                // well.
                input.kind = kSubstanceInputInteger2;
                input.defaultValue[0] = input.defaultValue[1] = 5;
                found = true;
            }
        // Added only below the limit, so this never takes a graph past kSubstanceMaxInputs.
        if (!found && graph.inputs.size() < kSubstanceMaxInputs)
        {
            SubstancePackageInput size;
            size.uid = 0xfffffff0u;
            size.kind = kSubstanceInputInteger2;
            size.identifier = "$outputsize";
            size.defaultValue[0] = size.defaultValue[1] = 5;
            graph.inputs.push_back(size);
        }
    }
}

// Links the package, opens it and renders its outputs. Each stage needs the one before, so the
// conditions stop at the first failure, and the releases at the end run in reverse order of
// creation.
void Generate(const fuzz::Bytes& bytes)
{
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, kSubstanceLinkerVersion, kSubstanceLinkerFlags);
    substanceLinkerContextSetCallback(linkerContext, kSubstanceCallbackUIDCollision, reinterpret_cast<void*>(&Rename));
    substanceLinkerHandleInit(&linker, linkerContext);
    const void* linked = nullptr;
    size_t size = 0;
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    if (substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size()) == kSubstanceOk &&
        substanceLinkerHandleLink(linker, &linked, &size) == kSubstanceOk &&
        substanceContextInitImpl(&context, nullptr, kSubstanceEngineVersion, 0) == kSubstanceOk)
    {
        // The callbacks are set before the handle is opened, so it has them from the start.
        substanceContextSetCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&Allocate));
        substanceContextSetCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&Release));
        substanceContextSetCallback(context, kSubstanceCallbackInputImageLock, reinterpret_cast<void*>(&Lock));
        if (substanceHandleInit(&handle, context, linked, size, nullptr) == kSubstanceOk)
        {
            SubstanceHardResources resources = {};
            std::memset(resources.processors, kSubstanceProcessorUse, sizeof(resources.processors));
            resources.systemMemoryBudget = 1 << 20;
            substanceHandleSwitchHard(handle, 0, &resources, nullptr, 0);
            std::vector<uint32_t> uids;
            SubstanceOutputDesc desc = {};
            // No count is asked for: the index rises until a description is refused.
            for (uint32_t i = 0; substanceHandleGetOutputDesc(handle, i, &desc) == kSubstanceOk; ++i)
                uids.push_back(desc.outputId);
            substanceHandlePushOutputs(handle, kSubstanceOutputsByUID, uids.data(), uint32_t(uids.size()), 0);
            substanceHandleStart(handle, 0);
            for (uint32_t uid : uids)
            {
                SubstanceTexture texture = {};
                // A texture fetched successfully is the caller's to free; without this, memory
                // would grow from input to input.
                if (substanceHandleGetOutputs(handle, kSubstanceOutputsByUID, uid, 1, &texture) == kSubstanceOk)
                    Release(texture.buffer);
            }
            substanceHandleRelease(handle);
        }
        substanceContextRelease(context);
    }
    // The linked data was handed out by the linker, which therefore stays until the handle opened
    // on it is gone.
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteSubstancePackageSeeds);
    fuzz::SilenceLog();
    // The cast wraps at 256, so index 7 gives 259 - 256 = 3. As 37 is odd, the 64 bytes all
    // differ.
    for (size_t i = 0; i < sizeof(s_Pixels); ++i)
        s_Pixels[i] = uint8_t(i * 37);
    s_Image.mTexture.buffer = s_Pixels;
    s_Image.mTexture.level0Width = 4;
    s_Image.mTexture.level0Height = 4;
    s_Image.mPixelFormat = kSubstancePixelRGBA8;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The raw bytes meet the linker's reader as they are.
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerFlags);
    substanceLinkerHandleInit(&linker, context);
    const uint32_t pushed = substanceLinkerHandlePushAssemblyMemory(linker, data, size);
    // This linker only tries the raw bytes; Generate makes its own.
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    SubstancePackage package;
    // A refused package is an ordinary outcome, not a failure. The package is read only if the
    // linker took the bytes.
    if (pushed != kSubstanceOk || ReadSubstancePackage(data, size, package) != kSubstanceOk)
        return 0;
    HoldSizes(package);
    // The sizes must be held before writing, since the linker sees only the written bytes and
    // would otherwise render at whatever size the input asks for.
    Generate(WriteSubstancePackage(package));
    return 0;
}
