#pragma once
// An Animator's recording: one frame per recorded update, each holding the avatar memory and the
// image of the controller memory at that update and the time it was recorded at, in a ring of a fixed number of frames
// (or an unbounded list). Playing a time back finds its frame and hands out the image in place, marked so that the
// controller rebuilds its state machines' graphs from it at its next evaluation.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ControllerMemory.h"
#include "Runtime/Persistence/Transfer/BlobWrite.h"

class AvatarPlayback
{
public:
    static constexpr int kMaxFrames = 10000;

    // Empties the recording; count <= 0 records without a bound, else a ring of that many frames
    // (at most kMaxFrames).
    void Init(int frameCount);
    // Records a frame dt after the last one (at 0 for the first); avatar or controller null: a frame
    // without that memory.
    void RecordFrame(float dt, const velkran::animation::AvatarMemory* avatar,
                     const velkran::animation::ControllerMemoryState* controller);
    // The frame time t falls in (the last one recorded at or before t; the first before it, the
    // newest after it): its avatar memory and controller image (null: none, or nothing recorded)
    // and its time.
    float PlayFrame(float t, const velkran::animation::AvatarMemory*& avatar,
                    velkran::animation::ControllerMemory*& controller);

    float StartTime() const;
    float StopTime() const;
    float CursorTime() const;
    int FrameCount() const { return m_FrameCount; }

private:
    struct Frame
    {
        std::unique_ptr<BlobWrite::container> m_Controller;
        velkran::animation::AvatarMemoryImage m_Avatar;
        bool m_HasAvatar = false;
        float m_Time = 0.0f;
    };
    int NextIndex(int index) const;
    float TimeAt(int index) const;

    std::vector<Frame> m_Frames;
    velkran::animation::AvatarMemory m_PlayedAvatar; // the played frame's, from its image
    int m_FrameCount = -1;                           // -1: never initialised; 0: unbounded
    int m_CursorIndex = -1;
    int m_StartIndex = -1;
    int m_StopIndex = -1;
};
