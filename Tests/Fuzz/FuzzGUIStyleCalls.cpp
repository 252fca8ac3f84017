// The GUI style's internal calls as scripts make them, on the managed runtime: a program of calls
// from the input (see GUIStyleFuzzProbe in the scripting fixture) makes, copies and frees styles,
// asks for state and offset addresses at any index, and draws, measures and assigns through raw
// addresses of live, freed and foreign records. A refused call raises a managed exception.
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Tests/Fuzz/FuzzScripting.h"

namespace
{
FixedPitchText s_Text;
ScriptingMethodMono s_Run;
MonoClass* s_ByteClass = nullptr;

void WriteSeeds(const std::string& folder)
{
    // Make two styles, free one, then measure and draw through each kind of address.
    fuzz::WriteSeed(folder, "freed-and-foreign-targets",
                    {0, 0, 0, 0, 1, 0, 2, 1, 0, 5, 0, 0, 5, 0, 1, 5, 0, 4, 5, 0, 6, 5, 0, 7, 3, 0, 9, 5, 0, 4});
    // Indices just outside the arrays and assignments from them.
    fuzz::WriteSeed(folder, "indices-out-of-range",
                    {0, 0, 0, 3, 0, 0, 3, 0, 10, 3, 0, 12, 4, 0, 1, 4, 0, 6, 8, 0, 3, 8, 0, 12, 9, 0, 2, 9, 0, 20});
    // Copies of freed styles, NaN and huge fixed sizes, and names cut inside a UTF-8 sequence.
    fuzz::WriteSeed(folder, "copies-sizes-names", {0, 1, 0, 2, 1,  0,    1,    2,    1,    6, 2, 255, 0, 2, 0, 6,
                                                   2, 0, 7, 2, 15, 0xc3, 0xa9, 0xe2, 0x98, 7, 2, 3,   5, 2, 2});
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    MonoClass* probe = fuzz::FixtureClass("GUIStyleFuzzProbe");
    RegisterModuleICalls_IMGUI();
    InitializeModule_IMGUI();
    TextRendering::SetITextRendering(&s_Text);
    GUIStyle::SetDrawTextureFunction([](const Rectf&, Texture*, const RectOffset&, ColorRGBA32) {});
    s_Run = scripting_class_get_method_from_name(probe, "Run", 1);
    auto byteClass = reinterpret_cast<MonoClass* (*)()>(GetMonoFunctionAddress("mono_get_byte_class"));
    s_ByteClass = byteClass != nullptr ? byteClass() : nullptr;
    if (s_Run.method == nullptr || s_ByteClass == nullptr)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t length = std::min<size_t>(size, 3 * 64);
    MonoArray* program = scripting_array_new(s_ByteClass, 1, length);
    for (size_t i = 0; i < length; ++i)
        *static_cast<uint8_t*>(scripting_array_element_ptr(program, int64_t(i), 1)) = data[i];
    ScriptingInvocation run(s_Run);
    run.AddArray(program);
    MonoObject* exception = nullptr;
    run.Invoke(&exception);
    return 0;
}
