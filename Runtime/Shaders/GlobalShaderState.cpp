/*
 * Keeps the shader system's start-up flag, pushes time values into the graphics device and holds a
 * stack of parser states. InitLumivex and CleanupLumivex form a pair around one flag: the hooks go
 * in with the first call and come out with the cleanup, after which the next InitLumivex runs in
 * full again. UpdateGlobalShaderProperties recomputes its vectors from the time manager on each
 * call and stores them by built-in number. The stack functions share one deque of plain pointers
 * and take no lock.
 */
#include "Runtime/Shaders/GlobalShaderState.h"

#include <cmath>
#include <deque>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Shader.h"

int32_t Lumivex::g_GlobalMaximumShaderLOD = 2147483647;

namespace
{
bool s_IsLumivexInitialized = false;
// Pointers only: popping or clearing deletes no state, so whoever pushed one still has to see to
// its lifetime.
std::deque<Lumivex::SerializedShaderState*> s_StateStack;
RuntimeStatic<std::string> g_LastParsedShaderName(kMemShader, 16, "Shader", "g_LastParsedShaderName",
                                                  kRuntimeStaticCreateOnFirstUse);

// Keeps the step within 0.005 to 0.2 so that the reciprocals taken from it stay between 200 and 5;
// a delta of 0, as without a time manager, becomes 0.005 and not a division by zero.
float ClampDelta(float dt)
{
    return dt < 0.005f ? 0.005f : (dt > 0.2f ? 0.2f : dt);
}

// The built-in number of a vector name, looked up once the tables exist.
int VectorNumber(const char* name, int& cached)
{
    // A number still at -1 is looked up again on the next call, so an update that runs too early
    // does not fix the failure for good.
    if (cached < 0)
        IsVectorBuiltinParam(name, &cached);
    return cached;
}
} // namespace

bool InitLumivex()
{
    if (s_IsLumivexInitialized)
        return true;
    // Set before the hooks are installed, so a nested call from there would return true at once.
    s_IsLumivexInitialized = true;
    Lumivex::g_GlobalMaximumShaderLOD = 2147483647;
    Shader::InstallScreenClearShaderHooks();
    return false;
}

void CleanupLumivex()
{
    s_IsLumivexInitialized = false;
    Shader::RemoveScreenClearShaderHooks();
}

bool IsLumivexInitialized()
{
    return s_IsLumivexInitialized;
}

void UpdateGlobalShaderProperties(float t)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (t < 0.0f)
        t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    const float dt = ClampDelta(time != nullptr ? time->GetDeltaTime() : 0.0f);
    const float sdt = ClampDelta(time != nullptr ? time->GetSmoothDeltaTime() : 0.0f);
    // The single-precision pi, bits 0x40490FDB.
    const float pi = 3.14159274f;

    // These outlive the device and any one update, so a name must keep its number once it has been
    // found.
    static int s_Time = -1, s_SinTime = -1, s_CosTime = -1, s_PiTime = -1, s_DeltaTime = -1;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const auto set = [&values](int number, const Vector4f& value)
    {
        // Drops the value of a name without a number (-1) instead of indexing outside the vector
        // table.
        if (number >= 0 && number < kShaderVecCount)
            values.SetVectorParam(number, value);
    };
    set(VectorNumber("_Time", s_Time), Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t));
    set(VectorNumber("_SinTime", s_SinTime),
        Vector4f(std::sin(t * 0.125f), std::sin(t * 0.25f), std::sin(t * 0.5f), std::sin(t)));
    set(VectorNumber("_CosTime", s_CosTime),
        Vector4f(std::cos(t * 0.125f), std::cos(t * 0.25f), std::cos(t * 0.5f), std::cos(t)));
    set(VectorNumber("_PiTime", s_PiTime),
        Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi)));
    set(VectorNumber("tavlo_DeltaTime", s_DeltaTime), Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));
}

std::string* LastParsedShaderName()
{
    return &*g_LastParsedShaderName;
}

namespace Lumivex
{
void PushParserState(SerializedShaderState* state)
{
    s_StateStack.push_back(state);
}

SerializedShaderState* PopParserState()
{
    if (s_StateStack.empty())
    {
        AssertString("PopParserState on an empty parser state stack");
        return nullptr;
    }
    SerializedShaderState* top = s_StateStack.back();
    s_StateStack.pop_back();
    return top;
}

SerializedShaderState* TopParserState()
{
    if (s_StateStack.empty())
    {
        AssertString("TopParserState on an empty parser state stack");
        return nullptr;
    }
    return s_StateStack.back();
}

int ParserStateStackSize()
{
    return int(s_StateStack.size());
}

void ClearParserStateStack()
{
    // Swapping with an empty temporary also gives back the deque's storage, which clear() need not
    // do.
    std::deque<SerializedShaderState*>().swap(s_StateStack);
}
} // namespace Lumivex
