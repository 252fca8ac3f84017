#pragma once
// Streamed web downloads, as far as the frame needs them: the per-frame main-thread update of every
// stream. No stream is ever started yet, so the update finds nothing to do. Main thread.

class TavloWebStream
{
public:
    // Moves every streamed download on by one frame (the player loop calls it once per frame).
    static void UpdateAllTavloWebStreams();
};
