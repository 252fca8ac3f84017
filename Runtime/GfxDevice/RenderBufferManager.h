#pragma once
// The pool of vertex and index buffers that renderers share, as far as the frame needs it. No buffer
// is pooled yet, so collecting frees nothing. Main thread.

class RenderBufferManager
{
public:
    static void InitRenderBufferManager();
    static void CleanupRenderBufferManager();
    // Frees the pooled buffers not used for more than framesSinceUse frames (0: every unused one).
    static void GarbageCollect(int framesSinceUse);
};
