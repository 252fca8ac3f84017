// The engine: contexts with their callbacks, handles over linked blobs, inputs and outputs pushed
// and rendered on substanceHandleStart on the calling thread.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <unistd.h>

#include "Kits/Substance/Substance.h"
#include "Kits/Substance/SubstancePackage.h"
#include "Kits/Substance/SubstanceRender.h"

// Turns a linked blob into a handle whose inputs and outputs are addressed by index, and renders
// queued outputs into mip chains that wait for the host. substanceHandleInit parses the blob and
// BuildHandle makes the tables; pushes then write to the handle's values and pending queue.
// substanceHandleStart empties that queue through RenderOutput, which calls RenderBase once for a
// graph output and once per distinct source for a derived one. Textures stay in results until
// substanceHandleGetOutputs hands them over. The handle keeps a raw pointer to its context for
// callbacks and memory, so the context has to outlive it.
struct SubstanceContext
{
    void* userData = nullptr;
    SubstanceOutputCompletedCallback outputCompleted = nullptr;
    SubstanceOutOfMemoryCallback outOfMemory = nullptr;
    SubstanceMallocCallback allocate = nullptr;
    SubstanceFreeCallback release = nullptr;
    SubstanceInputImageLockCallback imageLock = nullptr;
    SubstanceInputImageUnlockCallback imageUnlock = nullptr;
};

namespace
{
// An entry's position in the handle's list is the index the host uses; graph and input locate the
// same input in the package and in the values table.
struct HandleInput
{
    uint32_t graph, input;
};
struct HandleOutput
{
    uint32_t uid;
    uint32_t graph; // base outputs
    uint32_t index; // base: output of its graph; derived: entry of the derived list
    bool derived;
    uint32_t usage, format, mipmaps;
};
// A queued render. index is a position in the handle's outputs, not a UID, and jobUserData goes
// back unchanged to the image and completion callbacks.
struct PendingOutput
{
    uint32_t index;
    size_t jobUserData;
};

// Gets the memory for a finished mip chain, 16-byte aligned on both paths. The buffer may end up
// with the host, so it has to come from the allocator the host knows about.
void* Allocate(SubstanceContext* context, size_t bytes)
{
    if (context->allocate)
        return context->allocate(bytes, 16);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 20
    // bytes become 32, and 32 stay 32.
    return std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
}

// Counterpart of Allocate. The two look at separate callbacks, so a host that installs one has to
// install the other, and before the first buffer is made.
void Free(SubstanceContext* context, void* buffer)
{
    // A result entry that was just created has no buffer yet, and the host's callback is spared
    // the null.
    if (buffer == nullptr)
        return;
    if (context->release)
        context->release(buffer);
    else
        std::free(buffer);
}
} // namespace

// State behind one linked blob. The tables are fixed once BuildHandle succeeds; after that values,
// pending, results and resources change as the host pushes, starts and switches. Buffers in
// results belong to the handle until they are taken.
struct SubstanceHandle
{
    SubstanceContext* context = nullptr;
    SubstancePackage data;
    // Component k of input i in graph g is values[g][i * 4 + k]. Integer inputs are stored as
    // floats too, and constants keep their slot here although the host can't reach them by index.
    std::vector<std::vector<float>> values; // four per input of each graph
    std::vector<HandleInput> inputs;        // the inputs that were not made constant
    std::vector<HandleOutput> outputs;      // the selected outputs
    std::vector<PendingOutput> pending;
    std::map<uint32_t, SubstanceTexture> results; // by output UID, until taken
    SubstanceHardResources resources{};
    int lastRenderThreads = 0; // the most threads that rendered one node in the last start
};

namespace
{
bool IsSizeInput(const SubstancePackageInput& input)
{
    return input.identifier == "$outputsize";
}

// Builds the handle's tables; false when the blob's cross references do not hold.
bool BuildHandle(SubstanceHandle& handle)
{
    SubstancePackage& data = handle.data;
    // Inputs, outputs and derived outputs of the whole blob share one UID space, so a repeat
    // between any two of them rejects the blob.
    std::set<uint32_t> uids;
    // Ordered by UID, which also sets the order of the handle's outputs when nothing was selected.
    std::map<uint32_t, HandleOutput> outputs;
    handle.values.resize(data.graphs.size());
    for (uint32_t g = 0; g < data.graphs.size(); ++g)
    {
        const SubstancePackageGraph& graph = data.graphs[g];
        for (uint32_t i = 0; i < graph.inputs.size(); ++i)
            if (!uids.insert(graph.inputs[i].uid).second)
                return false;
        for (uint32_t o = 0; o < graph.outputs.size(); ++o)
        {
            const SubstancePackageOutput& output = graph.outputs[o];
            if (!uids.insert(output.uid).second)
                return false;
            outputs[output.uid] = {output.uid, g, o, false, output.usage, output.format, output.mipmaps};
        }
        handle.values[g].resize(graph.inputs.size() * 4);
        for (uint32_t i = 0; i < graph.inputs.size(); ++i)
            std::copy(graph.inputs[i].defaultValue, graph.inputs[i].defaultValue + 4, &handle.values[g][i * 4]);
    }
    for (uint32_t d = 0; d < data.derived.size(); ++d)
    {
        const SubstanceDerivedOutput& derived = data.derived[d];
        for (const SubstanceShuffleChannel& channel : derived.shuffle.channels)
        {
            // A channel may take from a graph output but not from another derived output, so
            // RenderOutput can render its sources directly, without recursion.
            const auto source = outputs.find(channel.outputUID);
            if (source == outputs.end() || source->second.derived)
                return false;
        }
        if (!uids.insert(derived.uid).second)
            return false;
        // Derived outputs belong to no single graph: graph is a plain 0 and index points into
        // data.derived, so derived has to be tested before either is used.
        outputs[derived.uid] = {derived.uid, 0, d, true, 0, derived.format, derived.mipmaps};
    }
    std::set<uint32_t> constant;
    for (const SubstanceConstant& c : data.constants)
    {
        bool found = false;
        for (uint32_t g = 0; g < data.graphs.size() && !found; ++g)
            for (uint32_t i = 0; i < data.graphs[g].inputs.size() && !found; ++i)
                if (data.graphs[g].inputs[i].uid == c.uid)
                {
                    // The baked value replaces the default in the same slot, so rendering reads
                    // constants and ordinary inputs alike.
                    for (int k = 0; k < 4; ++k)
                        handle.values[g][i * 4 + k] = float(c.value[k]);
                    found = true;
                }
        // A constant for an unknown input, or a second one for the same input, rejects the blob.
        if (!found || !constant.insert(c.uid).second)
            return false;
    }
    // Numbers the remaining inputs graph by graph. If graph 0 has three inputs with the middle one
    // constant and graph 1 has two, the list is {0,0}, {0,2}, {1,0}, {1,1}, and index 2 means the
    // first input of graph 1.
    for (uint32_t g = 0; g < data.graphs.size(); ++g)
        for (uint32_t i = 0; i < data.graphs[g].inputs.size(); ++i)
            if (!constant.count(data.graphs[g].inputs[i].uid))
                handle.inputs.push_back({g, i});
    if (data.selected.empty())
        for (const auto& entry : outputs)
            handle.outputs.push_back(entry.second);
    // An explicit selection keeps its own order, and an unknown or repeated UID in it fails the
    // build.
    for (uint32_t uid : data.selected)
    {
        const auto found = outputs.find(uid);
        if (found == outputs.end())
            return false;
        for (const HandleOutput& output : handle.outputs)
            if (output.uid == uid)
                return false;
        handle.outputs.push_back(found->second);
    }
    // A derived output comes with the selected outputs it takes channels from.
    if (!data.selected.empty())
        for (const SubstanceDerivedOutput& derived : data.derived)
        {
            const bool chosen = std::any_of(handle.outputs.begin(), handle.outputs.end(),
                                            [&](const HandleOutput& o) { return o.uid == derived.uid; });
            const bool fromSelected = std::any_of(
                std::begin(derived.shuffle.channels), std::end(derived.shuffle.channels),
                [&](const SubstanceShuffleChannel& c)
                { return std::find(data.selected.begin(), data.selected.end(), c.outputUID) != data.selected.end(); });
            // Added behind the selection, so the indices of the selected outputs don't move. The
            // chosen test keeps a derived output that was selected itself from appearing twice.
            if (!chosen && fromSelected)
                handle.outputs.push_back(outputs[derived.uid]);
        }
    return true;
}

// Works out the pixel size of a graph from its size input, which holds base-two logarithms. It
// reads the current values, so a pushed size takes effect at the next render; without such an
// input both sides use the default.
void GraphSize(const SubstanceHandle& handle, uint32_t graph, int& width, int& height)
{
    int log2w = kSubstanceDefaultSizeLog2, log2h = kSubstanceDefaultSizeLog2;
    const SubstancePackageGraph& g = handle.data.graphs[graph];
    for (uint32_t i = 0; i < g.inputs.size(); ++i)
        if (IsSizeInput(g.inputs[i]))
        {
            const float* v = &handle.values[graph][i * 4];
            // The float is cut to an integer and clamped before the shift, which bounds the shift
            // on both sides. Values 9 and 8, if within the maximum, give 512 by 256.
            log2w = std::clamp(int(v[0]), 0, kSubstanceMaxSizeLog2);
            log2h = std::clamp(int(v[1]), 0, kSubstanceMaxSizeLog2);
        }
    width = 1 << log2w;
    height = 1 << log2h;
}

// The handle's input index of a graph's input, or ~0u when it was made constant.
uint32_t HandleInputIndex(const SubstanceHandle& handle, uint32_t graph, uint32_t input)
{
    for (uint32_t i = 0; i < handle.inputs.size(); ++i)
        if (handle.inputs[i].graph == graph && handle.inputs[i].input == input)
            return uint32_t(i);
    return ~0u;
}

// The threads a render may take: one per processor switched on, no more than the machine has, at
// least one (a handle never switched renders on the calling thread alone).
int RenderThreads(const SubstanceHandle& handle)
{
    // Counts the processors set to use. With 6 on and 4 online the result is 4; with none on it is
    // 1.
    int on = 0;
    for (uint8_t processor : handle.resources.processors)
        on += processor == kSubstanceProcessorUse ? 1 : 0;
    // sysconf returns -1 on failure, which is treated as one processor. The cap at 32 is applied
    // while the count is still a long, so the cast to int can't overflow.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return std::max(1, std::min(on, online > 0 ? int(std::min(online, 32L)) : 1));
}

// Renders one graph output at the graph's current size, lending the host's images to the renderer
// for the duration. Failure shows as an image of width 0, which RenderOutput turns into an error.
SubstanceFloatImage RenderBase(SubstanceHandle& handle, uint32_t graph, uint32_t output, size_t jobUserData)
{
    int width = 0, height = 0;
    GraphSize(handle, graph, width, height);
    SubstanceContext* context = handle.context;
    // One entry per lock call, so an image locked twice is also unlocked twice.
    std::vector<std::pair<uint32_t, SubstanceTextureInput*>> locked;
    // Called by the renderer when a node needs an input image. It translates the graph's input
    // number into the handle's index, the one the host knows.
    const SubstanceImageSource images = [&](uint32_t graphInput, uint32_t layout) -> const SubstanceTextureInput*
    {
        const uint32_t index = HandleInputIndex(handle, graph, graphInput);
        // A constant image input has no public index to ask the host about, so it yields no image,
        // as does a missing lock callback.
        if (index == ~0u || context->imageLock == nullptr)
            return nullptr;
        // Tells the host what would suit this render: one level at the output's size in the wanted
        // layout. The texture used is the one the host puts in current.
        SubstanceTextureInput preferred{};
        preferred.mTexture.level0Width = uint16_t(width);
        preferred.mTexture.level0Height = uint16_t(height);
        preferred.mTexture.mipmapCount = 1;
        preferred.mPixelFormat = layout;
        SubstanceTextureInput* current = nullptr;
        context->imageLock(&handle, jobUserData, index, &current, &preferred);
        // Recorded even if the host left current null, so the unlock callback then receives null
        // for that index.
        locked.push_back({index, current});
        return current;
    };
    const SubstancePackageGraph& g = handle.data.graphs[graph];
    int threads = 0;
    SubstanceFloatImage image = RenderSubstanceNode(g, handle.values[graph], g.outputs[output].node, width, height,
                                                    images, RenderThreads(handle), &threads);
    // A running maximum over the renders of one start; substanceHandleStart sets it back to zero.
    handle.lastRenderThreads = std::max(handle.lastRenderThreads, threads);
    // Unlocking waits until the render has returned, because the renderer may read the host's
    // pixels up to that point.
    if (context->imageUnlock)
        for (const auto& entry : locked)
            context->imageUnlock(&handle, jobUserData, entry.first, entry.second);
    return image;
}

// Estimates the float memory a render needs, for comparison with the budget. It counts at most
// three node images of four floats, 16 bytes, per pixel: a 256 by 256 graph output with five nodes
// gives 3 * 65536 * 16 = 3145728 bytes.
size_t WorkingBytes(const SubstanceHandle& handle, const HandleOutput& output)
{
    int width = 0, height = 0;
    // A derived output can draw on several graphs, so its estimate takes the size of graph 0, the
    // largest node count of any graph and a factor of four, one per channel.
    GraphSize(handle, output.derived ? 0 : output.graph, width, height);
    const size_t graphs = output.derived ? 4 : 1;
    size_t nodes = 0;
    if (output.derived)
        for (const SubstancePackageGraph& graph : handle.data.graphs)
            nodes = std::max(nodes, graph.nodes.size());
    else
        nodes = handle.data.graphs[output.graph].nodes.size();
    return graphs * std::min<size_t>(nodes, 3) * size_t(width) * size_t(height) * 16;
}

// Renders an output to four bytes per pixel, encodes it with its mip chain and stores it in
// results. An error return comes before results is touched, so an earlier texture under the same
// UID survives.
uint32_t RenderOutput(SubstanceHandle& handle, const HandleOutput& output, size_t jobUserData)
{
    SubstanceFloatImage image;
    std::vector<uint8_t> level0;
    if (!output.derived)
    {
        image = RenderBase(handle, output.graph, output.index, jobUserData);
        if (image.width == 0)
            return kSubstanceErrorOutOfMemory;
        level0.resize(image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); ++i)
            level0[i] = SubstanceChannelToByte(image.pixels[i]);
    }
    else
    {
        const SubstanceDerivedOutput& derived = handle.data.derived[output.index];
        // Keyed by UID so that channels sharing a source render it once. Sources are rendered here
        // even if the same output is also queued or already in results.
        std::map<uint32_t, SubstanceFloatImage> sources;
        for (const SubstanceShuffleChannel& channel : derived.shuffle.channels)
            if (!sources.count(channel.outputUID))
                for (uint32_t g = 0; g < handle.data.graphs.size(); ++g)
                    for (uint32_t o = 0; o < handle.data.graphs[g].outputs.size(); ++o)
                        if (handle.data.graphs[g].outputs[o].uid == channel.outputUID)
                            sources[channel.outputUID] = RenderBase(handle, g, o, jobUserData);
        // One failed source fails the whole output; the sampling below would otherwise divide by
        // or index into an empty image.
        for (const auto& source : sources)
            if (source.second.width == 0)
                return kSubstanceErrorOutOfMemory;
        // Sources of different sizes are sampled nearest at the first channel's size.
        const SubstanceFloatImage& first = sources[derived.shuffle.channels[0].outputUID];
        image.width = first.width;
        image.height = first.height;
        level0.resize(size_t(image.width) * size_t(image.height) * 4);
        for (int c = 0; c < 4; ++c)
        {
            const SubstanceShuffleChannel& channel = derived.shuffle.channels[c];
            const SubstanceFloatImage& source = sources[channel.outputUID];
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                {
                    // Scales in 64 bits so that the product can't overflow. With a 512 wide target
                    // and a 256 wide source, x = 300 reads column 150.
                    const int sx = int(int64_t(x) * source.width / image.width);
                    const int sy = int(int64_t(y) * source.height / image.height);
                    float v = source.pixels[(size_t(sy) * source.width + sx) * 4 + channel.channel];
                    // Levels map 0..1 onto levelMin..levelMax, and a minimum above the maximum
                    // inverts: with 1 and 0, a value of 0.25 becomes 0.75. The clamp keeps the
                    // result between the two levels.
                    if (derived.shuffle.useLevels)
                        v = channel.levelMin + std::clamp(v, 0.0f, 1.0f) * (channel.levelMax - channel.levelMin);
                    level0[(size_t(y) * image.width + x) * 4 + c] = SubstanceChannelToByte(v);
                }
        }
    }
    // The output's mipmap setting is resolved against the real size here, so the chain length can
    // change with the size input.
    const int mips = SubstanceMipCount(image.width, image.height, output.mipmaps);
    size_t bytes = 0;
    // Each side halves on its own and stops at 1: four levels of an 8 by 2 image are 8x2, 4x1, 2x1
    // and 1x1. The sum has to match what WriteSubstanceChain writes into the buffer.
    for (int m = 0, w = image.width, h = image.height; m < mips; ++m, w = std::max(1, w / 2), h = std::max(1, h / 2))
        bytes += SubstanceLevelBytes(output.format, w, h);
    if (bytes == 0)
        return kSubstanceErrorUnsupportedFormat;
    uint8_t* buffer = static_cast<uint8_t*>(Allocate(handle.context, bytes));
    if (buffer == nullptr)
        return kSubstanceErrorOutOfMemory;
    WriteSubstanceChain(output.format, image.width, image.height, mips, level0, buffer);
    // Creates the entry on the first render. If an earlier texture was not taken, its buffer is
    // freed here, after the new one is complete.
    SubstanceTexture& result = handle.results[output.uid];
    Free(handle.context, result.buffer);
    result.buffer = buffer;
    result.level0Width = uint16_t(image.width);
    result.level0Height = uint16_t(image.height);
    result.pixelFormat = uint8_t(output.format);
    result.channelsOrder = 0;
    result.mipmapCount = uint8_t(mips);
    return kSubstanceOk;
}
} // namespace

// The out pointer is cleared before the version check, so a caller with the wrong version gets
// null and not a stale pointer. The last parameter is ignored.
uint32_t substanceContextInitImpl(SubstanceContext** context, void* userData, uint32_t version, uint32_t)
{
    if (context == nullptr)
        return kSubstanceErrorNullArgument;
    *context = nullptr;
    if (version != kSubstanceEngineVersion)
        return kSubstanceErrorVersion;
    *context = new SubstanceContext();
    (*context)->userData = userData;
    return kSubstanceOk;
}

// Stores an untyped pointer under the signature its kind implies, so the function passed must have
// exactly that signature. Null removes a callback, since the engine tests each one before calling
// it.
uint32_t substanceContextSetCallback(SubstanceContext* context, uint32_t kind, void* callback)
{
    if (context == nullptr)
        return kSubstanceErrorNullArgument;
    switch (kind)
    {
    case kSubstanceCallbackOutputCompleted:
        context->outputCompleted = reinterpret_cast<SubstanceOutputCompletedCallback>(callback);
        return kSubstanceOk;
    case kSubstanceCallbackOutOfMemory:
        context->outOfMemory = reinterpret_cast<SubstanceOutOfMemoryCallback>(callback);
        return kSubstanceOk;
    case kSubstanceCallbackMalloc:
        context->allocate = reinterpret_cast<SubstanceMallocCallback>(callback);
        return kSubstanceOk;
    case kSubstanceCallbackFree:
        context->release = reinterpret_cast<SubstanceFreeCallback>(callback);
        return kSubstanceOk;
    case kSubstanceCallbackInputImageLock:
        context->imageLock = reinterpret_cast<SubstanceInputImageLockCallback>(callback);
        return kSubstanceOk;
    case kSubstanceCallbackInputImageUnlock:
        context->imageUnlock = reinterpret_cast<SubstanceInputImageUnlockCallback>(callback);
        return kSubstanceOk;
    default:
        return kSubstanceErrorInvalidData;
    }
}

void* substanceContextGetUserData(const SubstanceContext* context)
{
    return context ? context->userData : nullptr;
}

// Handles are not tracked here. They have to be released first, because releasing one still reads
// its context to free buffers.
uint32_t substanceContextRelease(SubstanceContext* context)
{
    if (context == nullptr)
        return kSubstanceErrorNullArgument;
    delete context;
    return kSubstanceOk;
}

// Builds the handle aside and publishes it only when parsing and table building both succeed; on
// failure the caller's pointer is null.
uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData, size_t size,
                             void*)
{
    if (handle == nullptr || context == nullptr || linkedData == nullptr)
        return kSubstanceErrorNullArgument;
    *handle = nullptr;
    SubstanceHandle* made = new SubstanceHandle();
    made->context = context;
    uint32_t code = ReadSubstancePackage(linkedData, size, made->data);
    // A package that did not go through the linker is refused, even if it parses.
    if (code == kSubstanceOk && (!made->data.linked || !BuildHandle(*made)))
        code = kSubstanceErrorInvalidData;
    if (code != kSubstanceOk)
    {
        delete made;
        return code;
    }
    *handle = made;
    return kSubstanceOk;
}

// Frees the textures nobody took through the context's callback. Those already taken have left
// results and stay with the host.
uint32_t substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceErrorNullArgument;
    for (auto& entry : handle->results)
        Free(handle->context, entry.second.buffer);
    delete handle;
    return kSubstanceOk;
}

SubstanceContext* substanceHandleGetContext(const SubstanceHandle* handle)
{
    return handle ? handle->context : nullptr;
}

// Describes an input by public index. The default is the package's, not a value pushed since, and
// identifier points into the handle, so it is valid until the handle is released.
uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kSubstanceErrorNullArgument;
    if (index >= handle->inputs.size())
        return kSubstanceErrorIndexOutOfRange;
    const HandleInput& at = handle->inputs[index];
    const SubstancePackageInput& input = handle->data.graphs[at.graph].inputs[at.input];
    desc->inputId = input.uid;
    desc->inputType = input.kind;
    desc->identifier = input.identifier.c_str();
    std::copy(input.defaultValue, input.defaultValue + 4, desc->defaultValue);
    desc->minimum = input.minimum;
    desc->maximum = input.maximum;
    return kSubstanceOk;
}

// Indices here match those given to the completion callback. A derived output reports usage 0.
uint32_t substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t index, SubstanceOutputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kSubstanceErrorNullArgument;
    if (index >= handle->outputs.size())
        return kSubstanceErrorIndexOutOfRange;
    const HandleOutput& output = handle->outputs[index];
    desc->outputId = output.uid;
    desc->usage = output.usage;
    desc->format = output.format;
    desc->mipmaps = output.mipmaps;
    return kSubstanceOk;
}

// Stores a new value for the following renders. Values are read when an output is rendered, not
// when it is queued, so an input pushed between substanceHandlePushOutputs and
// substanceHandleStart still counts.
uint32_t substanceHandlePushSetInput(SubstanceHandle* handle, uint32_t options, uint32_t index, uint32_t type,
                                     const void* value, size_t)
{
    if (handle == nullptr)
        return kSubstanceErrorNullArgument;
    if (index >= handle->inputs.size())
        return kSubstanceErrorIndexOutOfRange;
    const HandleInput& at = handle->inputs[index];
    const SubstancePackageInput& input = handle->data.graphs[at.graph].inputs[at.input];
    if (type != input.kind)
        return kSubstanceErrorInvalidData;
    // A hint announces a value to come; an image input's pixels come through the lock callback.
    if ((options & kSubstancePushHint) != 0 || type == kSubstanceInputImage)
        return kSubstanceOk;
    if (value == nullptr)
        return kSubstanceErrorNullArgument;
    float values[4];
    if (IsSubstanceIntegerInput(type))
    {
        // Four components are read whatever the input's type, so value must point at 16 bytes even
        // for a single number; the size argument is not consulted. memcpy also lets the pointer be
        // unaligned.
        int32_t integers[4];
        std::memcpy(integers, value, sizeof(integers));
        // Floats hold integers exactly up to 16777216; 16777217 would be stored as 16777216.
        for (int k = 0; k < 4; ++k)
            values[k] = float(integers[k]);
    }
    else
    {
        std::memcpy(values, value, sizeof(values));
        // Checked before anything is stored, so a NaN or infinity leaves the previous value in
        // place.
        for (float v : values)
            if (!std::isfinite(v))
                return kSubstanceErrorInvalidData;
    }
    std::copy(values, values + 4, &handle->values[at.graph][at.input * 4]);
    return kSubstanceOk;
}

uint32_t substanceHandlePushOutputs(SubstanceHandle* handle, uint32_t options, const uint32_t* uids, uint32_t count,
                                    size_t jobUserData)
{
    if (handle == nullptr || (uids == nullptr && count > 0))
        return kSubstanceErrorNullArgument;
    if ((options & ~kSubstancePushHint) != kSubstanceOutputsByUID)
        return kSubstanceErrorInvalidData;
    // The UIDs are resolved into a separate list first, so one unknown UID leaves the queue as it
    // was.
    std::vector<PendingOutput> added;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t index = ~0u;
        for (uint32_t o = 0; o < handle->outputs.size(); ++o)
            if (handle->outputs[o].uid == uids[i])
                index = o;
        if (index == ~0u)
            return kSubstanceErrorUnknownUID;
        added.push_back({index, jobUserData});
    }
    // With the hint flag the call checks its arguments and queues nothing.
    if ((options & kSubstancePushHint) == 0)
        for (const PendingOutput& output : added)
        {
            // An output waits in the queue once, and the first jobUserData wins. Testing the live
            // queue also catches a UID repeated within this call.
            const bool queued = std::any_of(handle->pending.begin(), handle->pending.end(),
                                            [&](const PendingOutput& p) { return p.index == output.index; });
            if (!queued)
                handle->pending.push_back(output);
        }
    return kSubstanceOk;
}

// Renders the queue in push order and calls back for each output as it finishes. A failed output
// is skipped without a callback and the rest still render; the last failure's code is returned.
uint32_t substanceHandleStart(SubstanceHandle* handle, uint32_t)
{
    if (handle == nullptr)
        return kSubstanceErrorNullArgument;
    // The queue is taken out before rendering, so outputs pushed from a callback wait for the next
    // start and don't disturb this loop. The clear gives the moved-from vector a known state.
    const std::vector<PendingOutput> pending = std::move(handle->pending);
    handle->pending.clear();
    // An empty start leaves the thread count of the last real one readable.
    if (!pending.empty())
        handle->lastRenderThreads = 0;
    // A budget of 0 means no limit. It is read once, so a change made from a callback applies from
    // the next start.
    const size_t budget = handle->resources.systemMemoryBudget;
    bool reported = false;
    uint32_t result = kSubstanceOk;
    for (const PendingOutput& entry : pending)
    {
        const HandleOutput& output = handle->outputs[entry.index];
        // Going over budget is a notice, given at most once per start; the output is rendered
        // regardless.
        if (budget != 0 && !reported && WorkingBytes(*handle, output) > budget && handle->context->outOfMemory)
        {
            reported = true;
            handle->context->outOfMemory(handle, 0);
        }
        const uint32_t code = RenderOutput(*handle, output, entry.jobUserData);
        if (code != kSubstanceOk)
        {
            result = code;
            continue;
        }
        // The texture is already in results at this point, so the callback can take it with
        // substanceHandleGetOutputs.
        if (handle->context->outputCompleted)
            handle->context->outputCompleted(handle, entry.index, entry.jobUserData);
    }
    return result;
}

// Drops queued outputs without rendering them. Finished textures and pushed values stay.
uint32_t substanceHandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceErrorNullArgument;
    handle->pending.clear();
    return kSubstanceOk;
}

// Hands over one finished texture by UID. The entry is erased without freeing the buffer, which
// then belongs to the caller; asking again before another render gives the no-output error.
uint32_t substanceHandleGetOutputs(SubstanceHandle* handle, uint32_t options, uint32_t uid, uint32_t count,
                                   SubstanceTexture* out)
{
    if (handle == nullptr || out == nullptr)
        return kSubstanceErrorNullArgument;
    if (options != kSubstanceOutputsByUID || count != 1)
        return kSubstanceErrorInvalidData;
    const auto found = handle->results.find(uid);
    if (found == handle->results.end())
        return kSubstanceErrorNoOutput;
    *out = found->second;
    handle->results.erase(found);
    return kSubstanceOk;
}

uint32_t substanceHandleSwitchHard(SubstanceHandle* handle, uint32_t, const SubstanceHardResources* resources, void*,
                                   uint32_t)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceErrorNullArgument;
    // The whole set is checked before it is stored, so a bad entry leaves the old resources in
    // force.
    for (uint8_t processor : resources->processors)
        if (processor != kSubstanceProcessorUse && processor != kSubstanceProcessorDoNotUse)
            return kSubstanceErrorInvalidData;
    handle->resources = *resources;
    return kSubstanceOk;
}

// Gives 0 until a start has rendered something.
uint32_t substanceHandleGetRenderThreads(const SubstanceHandle* handle, uint32_t* threads)
{
    if (handle == nullptr || threads == nullptr)
        return kSubstanceErrorNullArgument;
    *threads = uint32_t(handle->lastRenderThreads);
    return kSubstanceOk;
}

uint32_t substanceHandleGetHardResources(const SubstanceHandle* handle, SubstanceHardResources* resources)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceErrorNullArgument;
    *resources = handle->resources;
    return kSubstanceOk;
}
