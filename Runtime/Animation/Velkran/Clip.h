#pragma once
// A clip's curves as the evaluation core reads them: curves keyed at irregular times as a stream of
// cubic segments ordered by time, curves resampled at a fixed rate as a frame-major table, and
// curves that never change as one value each. Evaluating writes one float per curve, streamed
// curves first, then dense, then constant.
//
// A Clip is immutable once built and may be sampled from any number of threads at once; each
// player owns a ClipMemory (the streamed part's segment cache and read position) and a ClipOutput,
// used by one thread at a time. Sampling allocates nothing.
#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/OffsetArray.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace velkran
{
namespace animation
{
// Key stream, little-endian 32-bit words: frames in increasing time, each its time (float), its key
// count n and n keys of five words (curve index, then the cubic's a, b, c, d, starting at the
// frame's time). Every curve has a key in the first frame at the lowest finite time; the stream
// ends with a frame at +infinity holding no keys, which is never consumed.
//
// The parts are relocatable records (counts and offset pointers into the allocator that holds
// them, a muscle clip's blob): builders lay a clip out as a ClipDraft and copy it in with
// CreateClip.
struct StreamedClip
{
    memory::OffsetArray<uint32_t> data;
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data, "data");
        transfer.Transfer(curveCount, "curveCount");
    }
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    memory::OffsetArray<float> m_SampleArray; // sample of curve c at frame f: f * m_CurveCount + c

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        transfer.Transfer(m_SampleArray, "m_SampleArray");
    }
};

struct ConstantClip
{
    memory::OffsetArray<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data, "data");
    }
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    // What each curve animates, as the authoring tool laid the clip out.
    OffsetPtr<ValueArrayConstant> m_Binding;

    uint32_t GetTotalCurveCount() const
    {
        return m_StreamedClip.curveCount + m_DenseClip.m_CurveCount + uint32_t(m_ConstantClip.data.size());
    }

    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        transfer.Transfer(m_Binding, "m_Binding");
    }
};

// A clip as a builder lays it out, in containers of its own (same fields as the records).
struct StreamedClipDraft
{
    std::vector<uint32_t> data;
    uint32_t curveCount = 0;
};
struct DenseClipDraft
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    std::vector<float> m_SampleArray;
};
struct ConstantClipDraft
{
    std::vector<float> data;
};
struct ClipDraft
{
    StreamedClipDraft m_StreamedClip;
    DenseClipDraft m_DenseClip;
    ConstantClipDraft m_ConstantClip;
    std::vector<ValueConstant> m_Binding;
};

// A part's record filled from its draft, its array from the allocator; false, and the array empty,
// when it refuses the block.
bool FillClipPart(StreamedClip& part, const StreamedClipDraft& draft, memory::Allocator& allocator);
bool FillClipPart(DenseClip& part, const DenseClipDraft& draft, memory::Allocator& allocator);
bool FillClipPart(ConstantClip& part, const ConstantClipDraft& draft, memory::Allocator& allocator);
// A clip record, its arrays and its binding (empty without entries) from the allocator; null, and
// nothing kept, when it refuses any block. DestroyClip gives every block back.
Clip* CreateClip(const ClipDraft& draft, memory::Allocator& allocator);
// A deep copy of a clip into the allocator; null, and nothing kept, when it refuses any block.
Clip* CreateClipCopy(const Clip& source, memory::Allocator& allocator);
void DestroyClip(Clip* clip, memory::Allocator& allocator);

// Whether a read clip can be walked: the stream's frames lie inside its words, each in increasing
// time, each key's curve below its curve count, the stream closed by the +infinity frame; the dense
// part holds m_FrameCount x m_CurveCount samples (no curves without frames). Null reason when valid.
bool IsValidClip(const Clip& clip, const char** reason);

// One cached segment of a streamed curve.
struct StreamedCacheEntry
{
    float time = 0.0f;
    float coefficients[4] = {}; // a, b, c, d
};

// A fixed array of plain values taken from an allocator (the heap's by default) and given back
// to it: a player's sampling memory can then live with the rest of its graph.
template<class T>
class ClipBuffer
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ClipBuffer() = default;
    ClipBuffer(const ClipBuffer&) = delete;
    ClipBuffer& operator=(const ClipBuffer&) = delete;
    ~ClipBuffer() { Reset(); }

    // count copies of value; false, and empty, when the allocator refuses.
    bool Assign(size_t count, const T& value, memory::Allocator& allocator)
    {
        Reset();
        if (count == 0)
            return true;
        if (count > size_t(-1) / 2 / sizeof(T))
            return false;
        void* block = allocator.Allocate(count * sizeof(T), alignof(T));
        if (block == nullptr)
            return false;
        m_Data = static_cast<T*>(block);
        for (size_t i = 0; i < count; ++i)
            new (m_Data + i) T(value);
        m_Size = count;
        m_Allocator = &allocator;
        return true;
    }
    void Reset()
    {
        if (m_Data != nullptr)
            m_Allocator->Deallocate(m_Data);
        m_Data = nullptr;
        m_Size = 0;
        m_Allocator = nullptr;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    operator std::span<const T>() const { return {m_Data, m_Size}; }

private:
    T* m_Data = nullptr;
    size_t m_Size = 0;
    memory::Allocator* m_Allocator = nullptr;
};

// The cached segments of every curve, one row per field (times, then the a, b, c and d
// coefficients), so that sampling reads each row straight through.
struct StreamedClipMemory
{
    static constexpr size_t kRows = 5;

    ClipBuffer<float> caches; // kRows rows of curveCount values
    uint32_t curveCount = 0;
    float time;            // the time last sought to; -infinity at the start
    uint32_t readPosition; // byte offset of the first frame not yet consumed

    float* Row(size_t row) { return caches.data() + row * curveCount; }
    const float* Row(size_t row) const { return caches.data() + row * curveCount; }
    StreamedCacheEntry Segment(uint32_t curve) const
    {
        return StreamedCacheEntry{Row(0)[curve], {Row(1)[curve], Row(2)[curve], Row(3)[curve], Row(4)[curve]}};
    }
    void SetSegment(uint32_t curve, const StreamedCacheEntry& entry)
    {
        Row(0)[curve] = entry.time;
        for (size_t c = 0; c < 4; ++c)
            Row(1 + c)[curve] = entry.coefficients[c];
    }
};

struct ClipMemory
{
    StreamedClipMemory m_StreamedClipCache;
    int32_t m_ConstantClipValueCount = 0;
    memory::Allocator* m_Allocator = nullptr; // where the record itself lies
};

struct ClipInput
{
    float m_Time = 0.0f;
};

struct ClipOutput
{
    ClipBuffer<float> m_Values;
    memory::Allocator* m_Allocator = nullptr; // where the record itself lies
};

// Memory for every curve of the clip, or only the first curveCount curves (the constants beyond
// them are not evaluated; a count short of the streamed and dense parts evaluates no constant).
// Records and their arrays come from the allocator given (the heap's without one) and go back to
// it when destroyed; null when it refuses any of them (nothing is kept).
ClipMemory* CreateClipMemory(const Clip& clip);
ClipMemory* CreateClipMemory(const Clip& clip, int32_t curveCount);
ClipMemory* CreateClipMemory(const Clip& clip, int32_t curveCount, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory);
ClipOutput* CreateClipOutput(const Clip& clip);
ClipOutput* CreateClipOutput(uint32_t count);
ClipOutput* CreateClipOutput(uint32_t count, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output);

void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output);
// One curve's value; index must be below the clip's total curve count.
float EvaluateClipAtIndex(const Clip& clip, const ClipInput& input, ClipMemory& memory, uint32_t index);

// The streamed part: the segment cache brought to time, then one value per curve.
void CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory);
bool CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory, memory::Allocator& allocator);
void SeekClip(const StreamedClip& clip, StreamedClipMemory& memory, float time);
void SampleClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output);
float SampleClipAtIndex(const StreamedClip& clip, StreamedClipMemory& memory, uint32_t index, float time);

// The dense part: neighbouring frames blended, the last frame held.
void SampleClip(const DenseClip& clip, float time, float* output);
// The two sample rows about time and the fraction between them, for a caller that blends them into
// its own places (with LerpRows: the same values SampleClip gives); false when the clip has no frame
// or its samples fall short of either row.
bool DenseRows(const DenseClip& clip, float time, const float*& row0, const float*& row1, float& fraction);
// out[c] = a[c] + (b[c] - a[c]) * fraction for count values.
void LerpRows(const float* a, const float* b, float fraction, size_t count, float* out);
float SampleClipAtIndex(const DenseClip& clip, uint32_t index, float time);

// The constant part: the first count values.
void SampleClip(const ConstantClip& clip, uint32_t count, float* output);
float SampleClipAtIndex(const ConstantClip& clip, uint32_t index);

// A stream builder for curves given as segments: per curve, its keys in time order (the first one
// also stands for all time before it). Used by the clip builders of tools and tests.
struct StreamedKey
{
    float time = 0.0f;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};
StreamedClipDraft BuildStreamedClip(const std::vector<std::vector<StreamedKey>>& curves);
// A record that the stored form reaches through an offset pointer: a node "OffsetPtr" whose child
// "data" is the record.
template<class T>
struct StoredPointer
{
    T* target;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*target, "data");
    }
};

} // namespace animation
} // namespace velkran
