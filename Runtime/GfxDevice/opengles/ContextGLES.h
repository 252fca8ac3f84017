#pragma once
// The GL device's platform context: the operations the device calls on every platform to create,
// check, take, release and present its context. The platform shell implements them.

enum GfxDeviceLevelGL
{
    kGfxLevelUninitialized = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelCore32 = 5,
    kGfxLevelCore33 = 6,
    kGfxLevelCore40 = 7,
    kGfxLevelCore41 = 8,
    kGfxLevelCore42 = 9,
    kGfxLevelCore43 = 10,
    kGfxLevelCore44 = 11,
    kGfxLevelCore45 = 12
};

namespace ContextGLES
{
bool Create(int level);
bool IsValid();
void Destroy();
bool HandleInvalidState(bool* lost);
// Makes the device's context current on the calling thread (a threaded device's render thread).
bool Acquire();
void Release();
void Present();
} // namespace ContextGLES
