#pragma once
// An Animator's recording: one frame per recorded update, each holding the image of the avatar
// memory and the image of the controller memory at that update and the time it was recorded at, in
// a ring of a fixed number of frames (or an unbounded list). A frame's images lie in one record of
// a fixed stride (the controller's, then the avatar's, each exactly its size at 16-byte alignment),
// the layout fixed by the first frame recorded: a ring's records are one block reserved then, an
// unbounded list's come in blocks of kChunkFrames, each block's pages touched when it is had. An
// image that does not fit the layout, or whose records could not be had, is a block of its own
// from the recorder's allocator; a block that could not be had is null.
// Playing a time back finds its frame and hands out its images, the controller's in place, marked so
// that the controller rebuilds its state machines' graphs from it at its next evaluation.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ControllerMemory.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Runtime/Persistence/Transfer/BlobWrite.h"

class AvatarPlayback
{
public:
    static constexpr int kMaxFrames = 10000;
    // Frames a block of an unbounded recording's records holds (a power of two).
    static constexpr int kChunkFrames = 512;

    explicit AvatarPlayback(MemLabelId label = kMemAnimation);
    // Blocks come from the allocator (which outlives the recorder).
    explicit AvatarPlayback(velkran::memory::Allocator& allocator);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Empties the recording; count <= 0 records without a bound, else a ring of that many frames
    // (at most kMaxFrames, with a warning above it).
    void Init(int frameCount);
    // Records a frame dt after the cursor frame (at 0 for the first) into the slot after the cursor;
    // avatar or controller null: a frame without that image.
    void RecordFrame(float dt, const velkran::animation::AvatarMemory* avatar,
                     const velkran::animation::ControllerMemoryState* controller);
    // The frame time t falls in (the last one recorded at or before t; the first before it, the
    // newest after it, NaN the newest): its avatar memory and controller image (null: none) and its
    // time. Nothing recorded: 0, the outputs untouched.
    float PlayFrame(float t, const velkran::animation::AvatarMemory*& avatar,
                    velkran::animation::ControllerMemory*& controller);
    // Frees every frame's blocks and empties the slots; the indices stay.
    void Clear();

    // -1 while nothing is recorded since Init.
    float StartTime() const;
    float StopTime() const;
    float CursorTime() const;
    int FrameCount() const { return m_FrameCount; }
    int StartIndex() const { return m_StartIndex; }
    int StopIndex() const { return m_StopIndex; }
    int CursorIndex() const { return m_CursorIndex; }
    size_t SlotCount() const { return m_Frames.size(); }
    // The slot's time, and its controller image's size (0 for a null block).
    float SlotTime(int index) const { return m_Frames[size_t(index)].m_Time; }
    size_t SlotControllerSize(int index) const { return m_Frames[size_t(index)].m_ControllerSize; }
    bool SlotHasAvatar(int index) const { return m_Frames[size_t(index)].m_AvatarMemory != nullptr; }
    // The slot's images as recorded (null: none).
    const velkran::animation::AvatarMemoryImage* SlotAvatarImage(int index) const
    {
        return m_Frames[size_t(index)].m_AvatarMemory;
    }
    const void* SlotControllerImage(int index) const { return m_Frames[size_t(index)].m_ControllerMemory; }

private:
    struct Frame
    {
        velkran::animation::AvatarMemoryImage* m_AvatarMemory = nullptr;
        velkran::animation::ControllerMemory* m_ControllerMemory = nullptr;
        size_t m_ControllerSize = 0;
        float m_Time = 0.0f;
        // Images in blocks of their own rather than in the frame's record.
        bool m_OwnAvatar = false;
        bool m_OwnController = false;
    };
    int NextIndex(int index) const;
    float TimeAt(int index) const;
    void FreeFrame(Frame& frame);
    void ReleaseAvatar(Frame& frame);
    void ReleaseController(Frame& frame);
    void* Block(void* old, size_t oldSize, size_t size);
    // The record of the slot, its block had when first needed; null when it cannot be had.
    unsigned char* Record(int index);
    void ReserveChunk(size_t at);
    void FixLayout(size_t controllerSize);
    void* PlaceController(Frame& frame, int index, size_t size);
    void* PlaceAvatar(Frame& frame, int index);

    std::vector<Frame> m_Frames;
    int m_FrameCount = -1; // -1: never initialised; 0: unbounded
    int m_StartIndex = -1;
    int m_StopIndex = -1;
    int m_CursorIndex = -1;
    float m_CursorTime = 0.0f; // the cursor frame's, kept apart so a frame's time needs no slot read
    // The records: a block per chunk of frames (a ring's whole in one).
    // Slot i's record is in block i >> m_ChunkShift at (i & m_ChunkMask) * m_RecordStride.
    struct Chunk
    {
        unsigned char* m_Block = nullptr;
        bool m_Refused = false;
    };
    std::vector<Chunk> m_Chunks;
    size_t m_RecordStride = 0; // 0: no layout yet
    size_t m_RecordControllerSize = 0;
    size_t m_RecordAvatarOffset = 0;
    uint32_t m_ChunkShift = 0;
    uint32_t m_ChunkMask = 0;
    velkran::memory::VelkranAllocator m_OwnAllocator;
    velkran::memory::Allocator& m_Allocator;
    velkran::animation::AvatarMemory m_PlayedAvatar; // the played frame's, from its image
};
