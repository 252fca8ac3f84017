/*
 * Builds, checks, copies and samples animation clips made of a streamed, a dense and a constant
 * part. EvaluateClip writes the parts one after another into a single output row. Only the
 * streamed part keeps state between calls: SeekClip replays its key frames into the rows of a
 * StreamedClipMemory, and the samplers then evaluate one cubic per curve from those rows, so that
 * memory must be created before the first sample. The dense part works out its two frames afresh
 * from the time, and the constant part is copied. On the building side, drafts held in ordinary
 * vectors are copied into allocator memory by CreateClip, which gives everything back if one block
 * is refused.
 */
#include "Runtime/Animation/Velkran/Clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace velkran
{
namespace animation
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// One curve index and four coefficients; the start time is stored once, in the frame's header.
constexpr uint32_t kKeyWords = 5;
// How far ahead of the key being read the stream's bytes are asked for: about two hundred keys, so
// that the reads meet lines already on their way from memory when the rows take keys four at once.
constexpr uintptr_t kStreamReadAhead = 4096;

float WordToFloat(uint32_t word)
{
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules: the word
    // 0x3F800000 becomes 1.0f.
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

uint32_t FloatToWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

float EvaluateSegment(const StreamedCacheEntry& entry, float time)
{
    // The cubic runs on time since the segment's start, in the same order of operations as the
    // streamed SampleClip. With a = b = 0, c = 2, d = 1 and a start of 3, time 3.5 gives u = 0.5
    // and the value 2.
    const float u = time - entry.time;
    return ((entry.coefficients[0] * u + entry.coefficients[1]) * u + entry.coefficients[2]) * u +
           entry.coefficients[3];
}

float DenseSample(const DenseClip& clip, int32_t frame, uint32_t curve)
{
    // With 3 curves, curve 1 of frame 2 is sample 2 * 3 + 1 = 7. Widening the frame first keeps
    // the product out of 32-bit arithmetic where size_t is wider.
    const size_t index = size_t(frame) * clip.m_CurveCount + curve;
    return index < clip.m_SampleArray.size() ? clip.m_SampleArray[index] : 0.0f;
}
} // namespace

void CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory)
{
    // The result is dropped here; a refused block shows only as a memory with curveCount 0, which
    // samples no curves.
    CreateStreamedClipMemory(clip, memory, GetHeapAllocator());
}

bool CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory, memory::Allocator& allocator)
{
    // Minus infinity lies before every finite time, so the first seek to one walks the stream from
    // its front.
    memory.time = -kInfinity;
    memory.readPosition = 0;
    // The count stays 0 until the rows exist. If the allocator refuses, SeekClip then skips keys
    // instead of writing through a null row.
    memory.curveCount = 0;
    if (!memory.caches.Assign(size_t(clip.curveCount) * StreamedClipMemory::kRows, 0.0f, allocator))
        return false;
    memory.curveCount = clip.curveCount;
    return true;
}

ClipMemory* CreateClipMemory(const Clip& clip)
{
    return CreateClipMemory(clip, int32_t(clip.GetTotalCurveCount()));
}

ClipMemory* CreateClipMemory(const Clip& clip, int32_t curveCount)
{
    return CreateClipMemory(clip, curveCount, GetHeapAllocator());
}

ClipMemory* CreateClipMemory(const Clip& clip, int32_t curveCount, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory));
    if (block == nullptr)
        return nullptr;
    ClipMemory* memory = new (block) ClipMemory();
    // Set before anything else can fail, because DestroyClipMemory finds the allocator through the
    // record.
    memory->m_Allocator = &allocator;
    if (!CreateStreamedClipMemory(clip.m_StreamedClip, memory->m_StreamedClipCache, allocator))
    {
        DestroyClipMemory(memory);
        return nullptr;
    }
    // A count short of the streamed and dense parts leaves no constant to evaluate (not a negative
    // count to copy).
    const int64_t constants =
        int64_t(curveCount) - int64_t(clip.m_StreamedClip.curveCount) - int64_t(clip.m_DenseClip.m_CurveCount);
    // With 4 streamed and 3 dense curves, a curveCount of 9 leaves 2 constants, and a curveCount
    // of 5 gives -2, which becomes 0. The upper bound keeps the count within the stored constants.
    memory->m_ConstantClipValueCount =
        int32_t(std::clamp<int64_t>(constants, 0, int64_t(clip.m_ConstantClip.data.size())));
    return memory;
}

void DestroyClipMemory(ClipMemory* memory)
{
    if (memory == nullptr)
        return;
    // The pointer is copied out first because the record's lifetime ends with the destructor call.
    // That destructor also gives the cache rows back, so the allocator must still be alive here.
    memory::Allocator* const allocator = memory->m_Allocator;
    memory->~ClipMemory();
    allocator->Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip)
{
    return CreateClipOutput(clip.GetTotalCurveCount());
}

ClipOutput* CreateClipOutput(uint32_t count)
{
    return CreateClipOutput(count, GetHeapAllocator());
}

ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput));
    if (block == nullptr)
        return nullptr;
    ClipOutput* output = new (block) ClipOutput();
    output->m_Allocator = &allocator;
    // A count of 0 succeeds without taking an array, leaving an output of size 0.
    if (!output->m_Values.Assign(count, 0.0f, allocator))
    {
        DestroyClipOutput(output);
        return nullptr;
    }
    return output;
}

void DestroyClipOutput(ClipOutput* output)
{
    if (output == nullptr)
        return;
    // Same order as in DestroyClipMemory: fetch the allocator, destroy the record and its values,
    // then return the record's own block.
    memory::Allocator* const allocator = output->m_Allocator;
    output->~ClipOutput();
    allocator->Deallocate(output);
}

void SeekClip(const StreamedClip& clip, StreamedClipMemory& memory, float time)
{
    // Repeated reads at one time, such as several curves asked for by index, walk the stream only
    // once.
    if (time == memory.time)
        return;
    if (time < memory.time)
    {
        // Backwards (or a loop wrapped): replay the stream from its start; the cache is overwritten.
        memory.time = -kInfinity;
        memory.readPosition = 0;
    }
    const size_t words = clip.data.size();
    // The position is kept in bytes but the stream is indexed in words: after one frame with one
    // key, 28 bytes are word 7.
    size_t at = memory.readPosition / 4;
    const uint32_t count = memory.curveCount;
    float* const times = memory.Row(0);
    float* const a = memory.Row(1);
    float* const b = memory.Row(2);
    float* const c = memory.Row(3);
    float* const d = memory.Row(4);
    // A frame's header and keys must lie inside the stream; one that does not ends the walk as the
    // closing frame would.
    while (at + 2 <= words)
    {
        const float frameTime = WordToFloat(clip.data[at]);
        // Written as a negated test so that a NaN frame time also stops the walk. The infinity
        // test keeps the closing frame unread even when the time asked for is itself +infinity.
        if (!(frameTime <= time) || frameTime == kInfinity)
            break;
        const int32_t keys = int32_t(clip.data[at + 1]);
        // The loop condition keeps words - at - 2 from wrapping. With 12 words and at = 0, 10
        // remain, enough for two keys; a count of 3 would need 15 and ends the walk.
        if (keys < 0 || uint64_t(keys) * kKeyWords > words - at - 2)
            break;
        const uint32_t* key = &clip.data[at + 2];
        // The stream is read once, front to back, while five rows take its keys: asking for the
        // bytes some keys on keeps the reads from waiting on memory (a hint, never a load: past the
        // stream's end it reads nothing).
        const auto readAhead = [](const uint32_t* from)
        { __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(from) + kStreamReadAhead)); };
        const auto takeKey = [&](const uint32_t* from)
        {
            const uint32_t curve = from[0];
            // A curve index outside the cache would write past its row, so the key is dropped.
            if (curve >= count)
                return;
            // Frames are taken in time order, so a later key replaces an earlier one and the rows
            // end up holding the last segment that starts at or before the sought time.
            times[curve] = frameTime;
            a[curve] = WordToFloat(from[1]);
            b[curve] = WordToFloat(from[2]);
            c[curve] = WordToFloat(from[3]);
            d[curve] = WordToFloat(from[4]);
        };
        int32_t k = 0;
#if defined(__SSE2__)
        // A frame whose keys span as many curves as it holds (every curve keying, as in a baked
        // clip) is taken four neighbouring curves at a time, into the rows four lanes at once; the
        // lanes go where one key at a time puts them, and the four curves differ, so no store's
        // order matters. Other frames keep the one-key loop: their runs would be tested in vain.
        const bool neighbours = keys >= 4 && key[size_t(keys - 1) * kKeyWords] - key[0] == uint32_t(keys - 1);
        const __m128 frameTimes = _mm_set1_ps(frameTime);
        while (neighbours && k + 4 <= keys)
        {
            // Four keys take 20 words, or 80 bytes, more than one 64-byte cache line, so a second
            // hint goes 16 words further on.
            readAhead(key);
            readAhead(key + 16);
            const uint32_t curve = key[0];
            // The span test on the whole frame also passes for an order such as 3, 5, 4, 6, so
            // each group of four is checked for itself. Testing curve >= count first keeps count -
            // curve from wrapping, and at least 4 places must remain because the stores write four
            // lanes.
            if (curve >= count || count - curve < 4 || key[kKeyWords] != curve + 1 || key[2 * kKeyWords] != curve + 2 ||
                key[3 * kKeyWords] != curve + 3)
            {
                // Only one key is taken before testing again, so a run of four may start at the
                // very next key.
                takeKey(key);
                ++k;
                key += kKeyWords;
                continue;
            }
            // The load starts one word in, past the curve index, and brings in the a, b, c and d
            // of one key. It moves bits only, so reading the words as floats converts nothing.
            __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(key + 1));
            __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(key + 1 + kKeyWords));
            __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(key + 1 + 2 * kKeyWords));
            __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(key + 1 + 3 * kKeyWords));
            // Before this each register holds one key; after it r0 holds the four a values, r1 the
            // b, r2 the c and r3 the d, which is how the rows are laid out.
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(times + curve, frameTimes);
            _mm_storeu_ps(a + curve, r0);
            _mm_storeu_ps(b + curve, r1);
            _mm_storeu_ps(c + curve, r2);
            _mm_storeu_ps(d + curve, r3);
            k += 4;
            key += 4 * kKeyWords;
        }
#endif
        // Takes what the groups of four leave, or all keys where they do not run: six neighbouring
        // curves make one group and two keys here.
        for (; k < keys; ++k, key += kKeyWords)
        {
            readAhead(key);
            takeKey(key);
        }
        // Steps over the header and all the frame's keys, including those dropped for their curve
        // index.
        at += 2 + size_t(keys) * kKeyWords;
    }
    memory.time = time;
    // Points at the first frame not taken, so a later seek forward resumes there instead of
    // reading the stream again.
    memory.readPosition = uint32_t(at * 4);
}

void SampleClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output)
{
    // The rows are valid for this time only after the seek. The output must have room for
    // memory.curveCount floats.
    SeekClip(clip, memory, time);
    const float* __restrict times = memory.Row(0);
    const float* __restrict a = memory.Row(1);
    const float* __restrict b = memory.Row(2);
    const float* __restrict c = memory.Row(3);
    const float* __restrict d = memory.Row(4);
    const size_t count = memory.curveCount;
    size_t i = 0;
#if defined(__SSE2__)
    // Four curves to an instruction, in the scalar loop's order of operations (the same bits).
    const __m128 now = _mm_set1_ps(time);
    for (; i + 4 <= count; i += 4)
    {
        // Each lane has its own start time, since neighbouring curves may have been keyed in
        // different frames.
        const __m128 u = _mm_sub_ps(now, _mm_loadu_ps(times + i));
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a + i), u), _mm_loadu_ps(b + i));
        v = _mm_add_ps(_mm_mul_ps(v, u), _mm_loadu_ps(c + i));
        v = _mm_add_ps(_mm_mul_ps(v, u), _mm_loadu_ps(d + i));
        _mm_storeu_ps(output + i, v);
    }
#endif
    // Finishes the curves left over from the groups of four: of 10 curves, the last 2.
    for (; i < count; ++i)
    {
        const float u = time - times[i];
        output[i] = ((a[i] * u + b[i]) * u + c[i]) * u + d[i];
    }
}

float SampleClipAtIndex(const StreamedClip& clip, StreamedClipMemory& memory, uint32_t index, float time)
{
    // This moves the whole cache, not just one curve, so asking for an earlier time afterwards
    // replays the stream for all of them.
    SeekClip(clip, memory, time);
    return index < memory.curveCount ? EvaluateSegment(memory.Segment(index), time) : 0.0f;
}

namespace
{
// The two frames around time and the fraction between them; false when the part has no frame.
bool DenseFrames(const DenseClip& clip, float time, int32_t& frame0, int32_t& frame1, float& fraction)
{
    if (clip.m_FrameCount <= 0)
        return false;
    // Time becomes a position in frames: with a begin time of 1 and 30 samples a second, time
    // 1.075 gives t = 2.25, so frames 2 and 3 with a fraction of 0.25.
    const float t = (time - clip.m_BeginTime) * clip.m_SampleRate;
    const float whole = std::trunc(t);
    fraction = t - whole;
    const int32_t last = clip.m_FrameCount - 1;
    // Clamped while still a float, because converting a float outside int32_t's range is
    // undefined. The lower bound is -1 so that i + 1 is still 0 there and both frames become frame
    // 0.
    const float clampedWhole = std::clamp(whole, -1.0f, float(last));
    // A NaN passes through the clamp unchanged and must not be converted either, so it selects
    // frame 0, with the fraction set to 0 below.
    const int32_t i = std::isnan(t) ? 0 : int32_t(clampedWhole);
    if (std::isnan(t))
        fraction = 0.0f;
    frame0 = std::clamp(i, 0, last);
    // At the last frame and beyond, both indices are equal. With 10 frames and t = 12.5 both are
    // 9, the difference between the samples is 0 and the fraction has no effect.
    frame1 = std::clamp(i + 1, 0, last);
    return true;
}
} // namespace

void SampleClip(const DenseClip& clip, float time, float* output)
{
    int32_t frame0 = 0, frame1 = 0;
    float fraction = 0.0f;
    if (!DenseFrames(clip, time, frame0, frame1, fraction))
    {
        // Curves without frames sample as 0 (never frame -1).
        std::fill(output, output + clip.m_CurveCount, 0.0f);
        return;
    }
    const size_t count = clip.m_CurveCount;
    // Both frames lie inside the samples (checked when the clip was read); a shorter array samples
    // as 0 past its end.
    const size_t row0 = size_t(frame0) * count, row1 = size_t(frame1) * count;
    // Checking both rows once here lets LerpRows run without a bounds test per value; the loop
    // below tests each sample through DenseSample instead.
    if (row1 + count > clip.m_SampleArray.size() || row0 + count > clip.m_SampleArray.size())
    {
        for (uint32_t c = 0; c < clip.m_CurveCount; ++c)
        {
            const float p = DenseSample(clip, frame0, c);
            const float q = DenseSample(clip, frame1, c);
            output[c] = p + (q - p) * fraction;
        }
        return;
    }
    LerpRows(clip.m_SampleArray.data() + row0, clip.m_SampleArray.data() + row1, fraction, count, output);
}

// Its loop is a few dozen bytes: starting the function on a cache line keeps the loop inside one
// fetch window whatever code comes before it in the library (straddling one cost ~40 %).
__attribute__((aligned(64))) void LerpRows(const float* a, const float* b, float fraction, size_t count, float* out)
{
    // Four lanes at a time, each loaded before any is stored, so the compiler may use one vector
    // operation for them (the output never overlaps the samples); same sums as one at a time.
    size_t c = 0;
    for (; c + 4 <= count; c += 4)
    {
        float lane[4];
        for (int k = 0; k < 4; ++k)
            lane[k] = a[c + k] + (b[c + k] - a[c + k]) * fraction;
        for (int k = 0; k < 4; ++k)
            out[c + k] = lane[k];
    }
    // The last one to three values when count is not a multiple of 4: for 7, four go above and
    // three here.
    for (; c < count; ++c)
        out[c] = a[c] + (b[c] - a[c]) * fraction;
}

bool DenseRows(const DenseClip& clip, float time, const float*& row0, const float*& row1, float& fraction)
{
    int32_t frame0 = 0, frame1 = 0;
    if (!DenseFrames(clip, time, frame0, frame1, fraction))
        return false;
    const size_t count = clip.m_CurveCount;
    const size_t first = size_t(frame0) * count, second = size_t(frame1) * count;
    // Unlike SampleClip, short samples are refused rather than read as 0. The row pointers are
    // then left untouched, though fraction may already have been written.
    if (second + count > clip.m_SampleArray.size() || first + count > clip.m_SampleArray.size())
        return false;
    // The rows point straight into the clip's samples, so they are usable only while the clip
    // lives.
    row0 = clip.m_SampleArray.data() + first;
    row1 = clip.m_SampleArray.data() + second;
    return true;
}

float SampleClipAtIndex(const DenseClip& clip, uint32_t index, float time)
{
    int32_t frame0 = 0, frame1 = 0;
    float fraction = 0.0f;
    // The index is checked against the curve count, because a larger one would land in the samples
    // of a later frame.
    if (index >= clip.m_CurveCount || !DenseFrames(clip, time, frame0, frame1, fraction))
        return 0.0f;
    const float p = DenseSample(clip, frame0, index);
    const float q = DenseSample(clip, frame1, index);
    return p + (q - p) * fraction;
}

void SampleClip(const ConstantClip& clip, uint32_t count, float* output)
{
    // Copies the smaller of the two counts; output places beyond the stored constants keep what
    // they held.
    std::copy_n(clip.data.begin(), std::min<size_t>(count, clip.data.size()), output);
}

float SampleClipAtIndex(const ConstantClip& clip, uint32_t index)
{
    return index < clip.data.size() ? clip.data[index] : 0.0f;
}

void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values.data();
    const size_t room = output.m_Values.size();
    size_t written = 0;
    // Taken from the memory rather than the clip, as this is the number of values the streamed
    // SampleClip will write.
    const uint32_t streamed = memory.m_StreamedClipCache.curveCount;
    // A part is written whole or not at all, so written never passes room and room - written
    // further down cannot wrap.
    if (streamed != 0 && written + streamed <= room)
    {
        SampleClip(clip.m_StreamedClip, memory.m_StreamedClipCache, input.m_Time, out + written);
        written += streamed;
    }
    const uint32_t dense = clip.m_DenseClip.m_CurveCount;
    if (dense != 0 && written + dense <= room)
    {
        SampleClip(clip.m_DenseClip, input.m_Time, out + written);
        written += dense;
    }
    // A negative count is raised to 0 before the cast, which would otherwise make it a huge
    // unsigned number.
    const uint32_t constants = uint32_t(std::max(memory.m_ConstantClipValueCount, 0));
    // The constants, unlike the other parts, are cut to the room that is left.
    if (constants != 0)
        SampleClip(clip.m_ConstantClip, uint32_t(std::min<size_t>(constants, room - written)), out + written);
}

bool FillClipPart(StreamedClip& part, const StreamedClipDraft& draft, memory::Allocator& allocator)
{
    part.curveCount = draft.curveCount;
    return part.data.Assign(allocator, draft.data);
}

bool FillClipPart(DenseClip& part, const DenseClipDraft& draft, memory::Allocator& allocator)
{
    part.m_FrameCount = draft.m_FrameCount;
    part.m_CurveCount = draft.m_CurveCount;
    part.m_SampleRate = draft.m_SampleRate;
    part.m_BeginTime = draft.m_BeginTime;
    return part.m_SampleArray.Assign(allocator, draft.m_SampleArray);
}

bool FillClipPart(ConstantClip& part, const ConstantClipDraft& draft, memory::Allocator& allocator)
{
    return part.data.Assign(allocator, draft.data);
}

Clip* CreateClip(const ClipDraft& draft, memory::Allocator& allocator)
{
    Clip* clip = memory::NewRecord<Clip>(allocator);
    if (clip == nullptr)
        return nullptr;
    ValueArrayConstant* binding = CreateValueArrayConstant(draft.m_Binding, allocator);
    clip->m_Binding.Set(binding);
    // The chain stops at the first refusal, leaving later parts as NewRecord made them. The
    // binding is already set in the record by then, so DestroyClip can reach whatever was taken.
    const bool built = binding != nullptr && FillClipPart(clip->m_StreamedClip, draft.m_StreamedClip, allocator) &&
                       FillClipPart(clip->m_DenseClip, draft.m_DenseClip, allocator) &&
                       FillClipPart(clip->m_ConstantClip, draft.m_ConstantClip, allocator);
    if (!built)
    {
        DestroyClip(clip, allocator);
        return nullptr;
    }
    return clip;
}

Clip* CreateClipCopy(const Clip& source, memory::Allocator& allocator)
{
    // The draft holds its own copies in heap vectors, so the new clip shares no array with the
    // source, and CreateClip handles a refused block.
    ClipDraft draft;
    draft.m_StreamedClip.data.assign(source.m_StreamedClip.data.begin(), source.m_StreamedClip.data.end());
    draft.m_StreamedClip.curveCount = source.m_StreamedClip.curveCount;
    draft.m_DenseClip.m_FrameCount = source.m_DenseClip.m_FrameCount;
    draft.m_DenseClip.m_CurveCount = source.m_DenseClip.m_CurveCount;
    draft.m_DenseClip.m_SampleRate = source.m_DenseClip.m_SampleRate;
    draft.m_DenseClip.m_BeginTime = source.m_DenseClip.m_BeginTime;
    draft.m_DenseClip.m_SampleArray.assign(source.m_DenseClip.m_SampleArray.begin(),
                                           source.m_DenseClip.m_SampleArray.end());
    draft.m_ConstantClip.data.assign(source.m_ConstantClip.data.begin(), source.m_ConstantClip.data.end());
    // A source without a binding leaves the draft's list empty; the copy then gets a binding with
    // no entries.
    if (const ValueArrayConstant* binding = source.m_Binding.Get())
    {
        const auto entries = std::span<const velkran::ValueConstant>(binding->m_ValueArray);
        draft.m_Binding.assign(entries.begin(), entries.end());
    }
    return CreateClip(draft, allocator);
}

void DestroyClip(Clip* clip, memory::Allocator& allocator)
{
    if (clip == nullptr)
        return;
    // The arrays go before the record, since their addresses are read from it. The clip does not
    // store its allocator, so the caller must pass the one it was created with; on a
    // ChainedAllocator these calls free nothing until the chain is released.
    allocator.Deallocate(clip->m_StreamedClip.data.data());
    allocator.Deallocate(clip->m_DenseClip.m_SampleArray.data());
    allocator.Deallocate(clip->m_ConstantClip.data.data());
    DestroyValueArrayConstant(clip->m_Binding.Get(), allocator);
    allocator.Deallocate(clip);
}

float EvaluateClipAtIndex(const Clip& clip, const ClipInput& input, ClipMemory& memory, uint32_t index)
{
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (index < streamed)
        return SampleClipAtIndex(clip.m_StreamedClip, memory.m_StreamedClipCache, index, input.m_Time);
    // Indices run through the parts in output order: with 4 streamed and 3 dense curves, index 8
    // becomes 4 here and then constant 1. Past the last constant the result is 0.
    index -= streamed;
    if (index < clip.m_DenseClip.m_CurveCount)
        return SampleClipAtIndex(clip.m_DenseClip, index, input.m_Time);
    return SampleClipAtIndex(clip.m_ConstantClip, index - clip.m_DenseClip.m_CurveCount);
}

StreamedClipDraft BuildStreamedClip(const std::vector<std::vector<StreamedKey>>& curves)
{
    // Gather every key with its curve, in time order; a curve's first key also goes into the first
    // frame at the lowest finite time, so every curve has a segment from the start.
    struct Entry
    {
        float time;
        uint32_t curve;
        const StreamedKey* key;
    };
    std::vector<Entry> entries;
    for (size_t c = 0; c < curves.size(); ++c)
    {
        // Entries keep the addresses of the caller's keys, which is sound because curves is not
        // changed while they are in use.
        for (const StreamedKey& key : curves[c])
            entries.push_back({key.time, uint32_t(c), &key});
    }
    // A stable sort keeps keys of equal time in curve order, which gives SeekClip its runs of
    // neighbouring curves. Two keys of one curve at the same time also keep their order, so the
    // later one wins on replay.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });

    StreamedClipDraft clip;
    clip.curveCount = uint32_t(curves.size());
    auto writeKey = [&clip](uint32_t curve, const StreamedKey& key)
    {
        clip.data.push_back(curve);
        clip.data.push_back(FloatToWord(key.a));
        clip.data.push_back(FloatToWord(key.b));
        clip.data.push_back(FloatToWord(key.c));
        clip.data.push_back(FloatToWord(key.d));
    };
    clip.data.push_back(FloatToWord(-std::numeric_limits<float>::max()));
    clip.data.push_back(0);
    // The count's place is remembered as an index, because the pushes that follow may move the
    // vector's storage.
    const size_t firstCount = clip.data.size() - 1;
    for (size_t c = 0; c < curves.size(); ++c)
    {
        // A curve without keys gets none in the stream, so its cache rows stay at their initial
        // zeros and it samples as 0.
        if (curves[c].empty())
            continue;
        // Only d is set, so the cubic is constant. The key's own time is not written, as the frame
        // header supplies it.
        StreamedKey held;
        held.d = curves[c].front().d; // before its first key a curve holds its first value
        writeKey(uint32_t(c), held);
        ++clip.data[firstCount];
    }
    // One frame per distinct time. Curves with keys at 0 and 1, and at 0, give a frame of two keys
    // and a frame of one. The stream is then 12 words for the opening frame, 12 and 7 for these
    // two and 2 for the closing one, 33 in all.
    for (size_t i = 0; i < entries.size();)
    {
        const float time = entries[i].time;
        clip.data.push_back(FloatToWord(time));
        const size_t count = clip.data.size();
        clip.data.push_back(0);
        for (; i < entries.size() && entries[i].time == time; ++i)
        {
            writeKey(entries[i].curve, *entries[i].key);
            ++clip.data[count];
        }
    }
    // This frame stops both SeekClip and the walk in IsValidClip.
    clip.data.push_back(FloatToWord(kInfinity));
    clip.data.push_back(0);
    return clip;
}
} // namespace animation
} // namespace velkran

namespace velkran
{
namespace animation
{
bool IsValidClip(const Clip& clip, const char** reason)
{
    // Holds the first problem found; the later checks run only while it is null, so they can rely
    // on the earlier ones having passed.
    const char* why = nullptr;
    const auto& words = clip.m_StreamedClip.data;
    size_t at = 0;
    float previous = -kInfinity;
    // An empty stream needs no closing frame if it has no curves; with curves it enters the loop
    // and fails at the first test.
    bool closed = words.empty() && clip.m_StreamedClip.curveCount == 0;
    while (why == nullptr && !closed)
    {
        // A frame is stepped over only after its keys are known to fit, so at never passes the
        // size and the subtraction cannot wrap.
        if (words.size() - at < 2)
        {
            why = "its key stream ends without its closing frame";
            break;
        }
        const float time = WordToFloat(words[at]);
        const uint32_t keys = words[at + 1];
        // The negated comparison also rejects a NaN time. Equal times pass, and the first frame is
        // compared with minus infinity.
        if (!(time >= previous))
            why = "its key stream's frames are not in time order";
        else if (time == kInfinity)
        {
            if (keys != 0)
                why = "its key stream's closing frame holds keys";
            closed = true;
        }
        else if (uint64_t(keys) * kKeyWords > words.size() - at - 2)
            why = "a frame of its key stream holds more keys than the stream has words";
        else
        {
            for (uint32_t k = 0; k < keys && why == nullptr; ++k)
            {
                // The curve index is the first of a key's five words: for key 2 of a frame at word
                // 0, that is word 2 + 2 * 5 = 12.
                if (words[at + 2 + size_t(k) * kKeyWords] >= clip.m_StreamedClip.curveCount)
                    why = "a key of its stream names a curve past its curve count";
            }
            previous = time;
            at += 2 + size_t(keys) * kKeyWords;
        }
    }
    const DenseClip& dense = clip.m_DenseClip;
    if (why == nullptr && dense.m_FrameCount < 0)
        why = "its dense part has a negative frame count";
    if (why == nullptr && dense.m_CurveCount != 0 && dense.m_FrameCount == 0)
        why = "its dense part has curves and no frames";
    // The negative case is already ruled out, so the cast keeps the value, and the 64-bit product
    // cannot wrap: 3 frames of 4 curves need exactly 12 samples.
    if (why == nullptr && uint64_t(uint32_t(dense.m_FrameCount)) * dense.m_CurveCount != dense.m_SampleArray.size())
        why = "its dense part's sample count is not its frame count times its curve count";
    // Summed in 64 bits and held to the int32_t maximum, since CreateClipMemory takes the total as
    // an int32_t.
    if (why == nullptr &&
        uint64_t(clip.m_StreamedClip.curveCount) + dense.m_CurveCount + clip.m_ConstantClip.data.size() > 0x7FFFFFFFu)
        why = "it has more curves than can be numbered";
    // The caller may pass null when only the verdict matters.
    if (reason != nullptr)
        *reason = why;
    return why == nullptr;
}
} // namespace animation
} // namespace velkran
