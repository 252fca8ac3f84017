// The linker: packages pushed into one handle, their colliding UIDs renamed (the collision callback
// hears of each output and input renamed), derived outputs, a selection and baked inputs, written
// out as one linked blob in the package format.
#include <algorithm>
#include <cmath>
#include <set>

#include "Kits/Substance/Substance.h"
#include "Kits/Substance/SubstancePackage.h"

// Collects packages into one linked package and serializes it for the engine. Pushing assemblies
// comes first, because derived outputs, selections and constants name UIDs as they stand after
// collisions are resolved. Every UID taken into a handle passes through Claim, which keeps them
// distinct across graphs, inputs and outputs. The checks on derived outputs, selections and
// constants mirror those the engine makes when it builds its tables. Handles keep a raw pointer to
// their context, so the context must outlive them.
struct SubstanceLinkerContext
{
    SubstanceUIDCollisionCallback collision = nullptr;
};

struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    SubstancePackage linked;
    // UIDs of graphs, inputs, outputs and derived outputs together. Zero is not a member, as Claim
    // treats it as no UID.
    std::set<uint32_t> used;
    // Backs the pointer returned by the last link.
    std::vector<uint8_t> blob;
};

namespace
{
// Takes one more than the largest UID in use: {3, 7} gives 8. If the largest is 0xFFFFFFFF the sum
// wraps to 0, and the search finds the lowest gap, so {1, 2, 0xFFFFFFFF} gives 3.
uint32_t NextFreeUID(const std::set<uint32_t>& used)
{
    uint32_t uid = used.empty() ? 1 : *used.rbegin() + 1;
    if (uid == 0) // wrapped: look for a hole
        for (uid = 1; used.count(uid); ++uid)
        {
        }
    return uid;
}

// Renames uid when it is taken (reporting it under kind, unless kind is ~0) and marks it used.
uint32_t Claim(SubstanceLinkerHandle* handle, uint32_t uid, uint32_t kind)
{
    // The first to claim a UID keeps it. Passing 0 asks for a fresh one.
    if (uid != 0 && handle->used.insert(uid).second)
        return uid;
    const uint32_t renamed = NextFreeUID(handle->used);
    // Marked before the callback runs, so the new UID is already reserved when the host hears of
    // it.
    handle->used.insert(renamed);
    if (kind != ~0u && handle->context->collision)
        handle->context->collision(handle, kind, uid, renamed);
    return renamed;
}

// Looks at graph outputs only, which are the ones a shuffle may draw from; the engine rejects a
// derived output built on another derived one.
bool IsBaseOutput(const SubstanceLinkerHandle* handle, uint32_t uid)
{
    for (const SubstancePackageGraph& graph : handle->linked.graphs)
        for (const SubstancePackageOutput& output : graph.outputs)
            if (output.uid == uid)
                return true;
    return false;
}

bool IsOutput(const SubstanceLinkerHandle* handle, uint32_t uid)
{
    if (IsBaseOutput(handle, uid))
        return true;
    for (const SubstanceDerivedOutput& output : handle->linked.derived)
        if (output.uid == uid)
            return true;
    return false;
}
} // namespace

// Version and flags must both match, and a mismatch in either gives the version error with the out
// pointer set to null.
uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t flags)
{
    if (context == nullptr)
        return kSubstanceErrorNullArgument;
    *context = nullptr;
    if (version != kSubstanceLinkerVersion || flags != kSubstanceLinkerFlags)
        return kSubstanceErrorVersion;
    *context = new SubstanceLinkerContext();
    return kSubstanceOk;
}

uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, void* callback)
{
    if (context == nullptr)
        return kSubstanceErrorNullArgument;
    if (kind != kSubstanceCallbackUIDCollision)
        return kSubstanceErrorInvalidData;
    context->collision = reinterpret_cast<SubstanceUIDCollisionCallback>(callback);
    return kSubstanceOk;
}

uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return kSubstanceErrorNullArgument;
    delete context;
    return kSubstanceOk;
}

// The package is marked as linked from the start: the engine accepts only such blobs, and
// substanceLinkerHandlePushAssemblyMemory refuses them as input.
uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceErrorNullArgument;
    *handle = new SubstanceLinkerHandle();
    (*handle)->context = context;
    (*handle)->linked.linked = true;
    return kSubstanceOk;
}

uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceErrorNullArgument;
    delete handle;
    return kSubstanceOk;
}

// Adds a package's graphs behind those already there. Pushing the same package twice is allowed:
// the second copy gets new UIDs throughout, with its outputs and inputs reported to the collision
// callback.
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size)
{
    if (handle == nullptr)
        return kSubstanceErrorNullArgument;
    // Parsed into a local package, so a failed read or a refused package leaves the handle
    // unchanged.
    SubstancePackage package;
    if (const uint32_t code = ReadSubstancePackage(data, size, package))
        return code;
    if (package.linked || package.graphs.empty())
        return kSubstanceErrorInvalidData;
    for (SubstancePackageGraph& graph : package.graphs)
    {
        // Graph renames are silent; the host hears about outputs and inputs.
        graph.uid = Claim(handle, graph.uid, ~0u);
        for (SubstancePackageOutput& output : graph.outputs)
            output.uid = Claim(handle, output.uid, kSubstanceCollisionOutput);
        for (SubstancePackageInput& input : graph.inputs)
            input.uid = Claim(handle, input.uid, kSubstanceCollisionInput);
        handle->linked.graphs.push_back(std::move(graph));
    }
    return kSubstanceOk;
}

// Defines an output assembled from channels of graph outputs. Everything is checked before the UID
// is claimed, so a refused call uses up no UID and leaves outUID unwritten.
uint32_t substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, uint32_t* outUID, uint32_t pixelFormat,
                                           uint32_t mipmapCount, uint32_t, const SubstanceChannelShuffle* shuffle)
{
    if (handle == nullptr || outUID == nullptr || shuffle == nullptr)
        return kSubstanceErrorNullArgument;
    if (pixelFormat == kSubstancePixelPVRTC4 || pixelFormat == kSubstancePixelETC1)
        return kSubstanceErrorUnsupportedFormat;
    if (!IsKnownSubstancePixelFormat(pixelFormat) || mipmapCount > 16)
        return kSubstanceErrorInvalidData;
    // All four channels need a valid source, level numbers included, even when the shuffle doesn't
    // use levels.
    for (const SubstanceShuffleChannel& channel : shuffle->channels)
    {
        if (channel.channel > 3 || !std::isfinite(channel.levelMin) || !std::isfinite(channel.levelMax))
            return kSubstanceErrorInvalidData;
        if (!IsBaseOutput(handle, channel.outputUID))
            return kSubstanceErrorUnknownUID;
    }
    SubstanceDerivedOutput output;
    // The new UID goes back through outUID, so no collision is reported.
    output.uid = Claim(handle, 0, ~0u);
    output.format = pixelFormat;
    output.mipmaps = mipmapCount;
    output.shuffle = *shuffle;
    handle->linked.derived.push_back(output);
    *outUID = output.uid;
    return kSubstanceOk;
}

// Adds one output to the selection or clears it. With nothing selected the engine offers every
// output; otherwise the order of the calls becomes the order of its output indices.
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid)
{
    if (handle == nullptr)
        return kSubstanceErrorNullArgument;
    std::vector<uint32_t>& selected = handle->linked.selected;
    if (mode == kSubstanceSelectClear)
    {
        if (uid != 0)
            return kSubstanceErrorInvalidData;
        selected.clear();
        return kSubstanceOk;
    }
    if (mode != kSubstanceSelectOne)
        return kSubstanceErrorInvalidData;
    if (!IsOutput(handle, uid))
        return kSubstanceErrorUnknownUID;
    // Selecting twice is harmless here, while a repeated UID in the blob would make the engine
    // reject it.
    if (std::find(selected.begin(), selected.end(), uid) == selected.end())
        selected.push_back(uid);
    return kSubstanceOk;
}

// Bakes a value into an input, which then vanishes from the engine's input list. The value is four
// integers whatever the input's type.
uint32_t substanceLinkerConstifyInput(SubstanceLinkerHandle* handle, uint32_t uid, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kSubstanceErrorNullArgument;
    for (const SubstancePackageGraph& graph : handle->linked.graphs)
        for (const SubstancePackageInput& input : graph.inputs)
            if (input.uid == uid)
            {
                // A second call for the same input overwrites the first, since the engine accepts
                // one constant per input.
                for (SubstanceConstant& constant : handle->linked.constants)
                    if (constant.uid == uid)
                    {
                        std::copy(value, value + 4, constant.value);
                        return kSubstanceOk;
                    }
                SubstanceConstant constant;
                constant.uid = uid;
                std::copy(value, value + 4, constant.value);
                handle->linked.constants.push_back(constant);
                return kSubstanceOk;
            }
    return kSubstanceErrorUnknownUID;
}

// Serializes the current state without consuming it, so more can be pushed and linked again. The
// returned memory belongs to the handle and lasts until the next link or the handle's release; a
// caller who needs it longer has to copy it.
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kSubstanceErrorNullArgument;
    if (handle->linked.graphs.empty())
        return kSubstanceErrorInvalidState;
    handle->blob = WriteSubstancePackage(handle->linked);
    *data = handle->blob.data();
    *size = handle->blob.size();
    return kSubstanceOk;
}
