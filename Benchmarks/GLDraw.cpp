// Draws through the GL device (program and values from a prepared buffer, the built-in matrices, the
// vertex arrays, the draw) beside the same GL sequence written by hand, on a 1x1 viewport of a private
// Xvfb with the software GL driver; and 64 unchanged vector uniforms applied through the program's
// uniform cache beside glUniform4fv of each every time. The figures of a loaded machine are not
// results; the set-up checks the drawn pixel and the uploaded values first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdio>
#include <string>

#include "Benchmarks/GLBenchWindow.h"
#include "Platform/Linux/GraphicsContextLinux.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Shared by the shader generator, the location table, the property sheet and the raw upload loop,
// so changing it resizes all of them together. The set-up check reads the last uniform, which then
// expects 63 in x.
const int kUniformCount = 64;

// Copies the characters only; no terminating zero is appended, so the blob is exactly as long as
// the text.
dynamic_array<uint8_t> Blob(const std::string& text)
{
    dynamic_array<uint8_t> blob;
    for (char c : text)
        blob.push_back(uint8_t(c));
    return blob;
}

// Each uniform is declared and also added into the output colour. The sum matters: a GLSL linker
// may drop a uniform that nothing reads, and its location would then be -1.
std::string ManyUniformsGlsl()
{
    // The sum starts from a zero vector so that every term can be appended in the same form: after
    // i = 1 it reads vec4(0.0) + _U0 + _U1.
    std::string declarations, sum = "vec4(0.0)";
    for (int i = 0; i < kUniformCount; ++i)
    {
        declarations += "uniform vec4 _U" + std::to_string(i) + ";\n";
        sum += " + _U" + std::to_string(i);
    }
    // One text carries both stages, separated by the VERTEX and FRAGMENT conditions. The #version
    // line has to stay ahead of all other code.
    return "#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
           "#ifdef FRAGMENT\n" +
           declarations + "out vec4 colour;\nvoid main() { colour = " + sum + "; }\n#endif\n";
}

// The two uniform names are repeated as strings in BuildScene, for the property sheet and for the
// raw locations; rename them in all places at once.
const char* const kDrawGlsl = "#version 330\n"
                              "#ifdef VERTEX\n"
                              "in vec4 in_POSITION0;\n"
                              "uniform mat4 glstate_matrix_mvp;\n"
                              "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                              "#endif\n"
                              "#ifdef FRAGMENT\n"
                              "uniform vec4 _Tint;\n"
                              "out vec4 colour;\n"
                              "void main() { colour = _Tint; }\n"
                              "#endif\n";

// A program with what is needed to apply it again: output.params describes the parameters and
// values holds the bytes prepared through them. SetShaders hands out pointers into both, so a
// Program has to outlive its use by the device.
struct Program
{
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES* program = nullptr;
    dynamic_array<uint8_t> values;
};

struct Scene
{
    XvfbServer server;
    Display* display = nullptr;
    GfxDeviceGLES* device = nullptr;
    Program draw, uniforms;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    // -1 is GL's "no such uniform" location; glUniform calls on it are ignored without an error.
    GLint rawMvp = -1, rawTint = -1;
    GLint rawUniforms[kUniformCount] = {};
    GLuint rawVertexArray = 0;
};

bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

// Creates the program and prepares its value buffer once, so the timed loops reuse finished bytes.
// Returns false if the program is missing, unsupported or has no parameters, which lets the later
// code dereference params without a test.
bool MakeProgram(const std::string& glsl, Program& made, const ShaderPropertySheet& local)
{
    GpuProgram* program = Lumivex::CreateGpuProgram(6, Blob(glsl), made.output);
    if (program == nullptr || !program->IsSupported() || made.output.params == nullptr)
        return false;
    made.program = static_cast<GlslGpuProgramGLES*>(program);
    // Left empty, so the values can come only from the local sheet.
    ShaderPropertySheet global;
    made.output.params->PrepareValues(local, global, made.values, 0, nullptr, nullptr);
    return true;
}

void SetShaders(Scene& scene, Program& program)
{
    // The three arrays are parallel: index 1 carries the program, its parameters and its values,
    // and the remaining entries are null.
    GpuProgram* programs[6] = {nullptr, program.program};
    const GpuProgramParameters* params[6] = {nullptr, program.output.params};
    const uint8_t* data[6] = {nullptr, program.values.data()};
    scene.device->SetShadersThreadable(programs, params, data);
}

// The shaders are set on every call, not just once, because the hand-written draw also selects its
// program and uploads its uniforms each time.
void DrawThroughDevice(Scene& scene)
{
    SetShaders(scene, scene.draw);
    VertexStreamSource stream;
    stream.buffer = scene.vertices;
    // Four floats of 4 bytes, the single position channel declared in BuildScene.
    stream.stride = 16;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    scene.device->DrawBuffers(nullptr, &stream, 1, &range, 1, scene.declaration, scene.draw.program->GetChannels());
}

// The same draw as GL calls of its own, on a vertex array of its own (a core context draws nothing
// without one).
void HandWrittenDraw(Scene& scene)
{
    // Both constants are static so that the timed loop does not pay for building them.
    static const float tint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const Matrix4x4f identity = Matrix4x4f().SetIdentity();
    // Has to come before the uniform calls, which write to whichever program is current.
    gGL.glUseProgram(scene.draw.program->GetProgram());
    gGL.glUniform4fv(scene.rawTint, 1, tint);
    gGL.glUniformMatrix4fv(scene.rawMvp, 1, GL_FALSE, identity.m_Data);
    // Bound before the attribute calls because the enable flag and the pointer are stored in the
    // bound vertex array.
    gGL.glBindVertexArray(scene.rawVertexArray);
    // glVertexAttribPointer takes its data from the buffer bound here; its null pointer then means
    // offset 0 in that buffer.
    gGL.glBindBuffer(GL_ARRAY_BUFFER, GLuint(scene.device->GetNativeVertexBufferPointer(scene.vertices)));
    gGL.glEnableVertexAttribArray(0);
    gGL.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    gGL.glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Puts back the bindings the hand-written calls change behind the wrapper's cache.
struct RawBindingsRestore
{
    GLint program = 0, vertexArray = 0, arrayBuffer = 0;
    // Reads the bindings from GL itself, so the object must be created before the first raw call.
    // Only these three are covered; raw calls that change other state need a restore of their own.
    RawBindingsRestore()
    {
        gGL.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        gGL.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        gGL.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    }
    ~RawBindingsRestore()
    {
        gGL.glUseProgram(GLuint(program));
        gGL.glBindVertexArray(GLuint(vertexArray));
        gGL.glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    }
};

bool BuildScene(Scene& scene)
{
    SetLogEntryHandler(QuietLog);
    if (!OpenBenchmarkGLWindow(scene.server, scene.display, "GL"))
        return false;
    CommonPropertyNames::StaticInitialize(nullptr);
    scene.device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLCore, false));
    if (scene.device == nullptr)
        return false;
    SetGfxDevice(scene.device);

    ShaderPropertySheet drawValues, uniformValues;
    drawValues.SetVector(Lumivex::FastPropertyName("_Tint"), Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    // x carries the index, so a value that lands in the wrong uniform shows: _U63 gets (63, 0.5,
    // 0.25, 1).
    for (int i = 0; i < kUniformCount; ++i)
        uniformValues.SetVector(Lumivex::FastPropertyName(("_U" + std::to_string(i)).c_str()),
                                Vector4f(float(i), 0.5f, 0.25f, 1.0f));
    if (!MakeProgram(kDrawGlsl, scene.draw, drawValues) || !MakeProgram(ManyUniformsGlsl(), scene.uniforms, uniformValues))
        return false;
    // Locations are looked up once here, which keeps name lookups out of the timed loops.
    const uint32_t drawProgram = scene.draw.program->GetProgram();
    scene.rawMvp = gGL.glGetUniformLocation(drawProgram, "glstate_matrix_mvp");
    scene.rawTint = gGL.glGetUniformLocation(drawProgram, "_Tint");
    for (int i = 0; i < kUniformCount; ++i)
        scene.rawUniforms[i] =
            gGL.glGetUniformLocation(scene.uniforms.program->GetProgram(), ("_U" + std::to_string(i)).c_str());

    // A triangle over the whole 1x1 viewport, clockwise (the front).
    const float positions[] = {-1, -1, 0, 1, -1, 3, 0, 1, 3, -1, 0, 1};
    scene.vertices = scene.device->CreateVertexBuffer();
    scene.device->UpdateBuffer(scene.vertices, 0, 0, sizeof(positions), positions, 0);
    VertexChannelsInfo layout = {};
    layout.channels[kShaderChannelVertex].format = kChannelFormatFloat;
    layout.channels[kShaderChannelVertex].dimension = 4;
    scene.declaration = scene.device->GetVertexDeclaration(layout);
    // With all three matrices identity, the positions above are already clip-space coordinates.
    Matrix4x4f identity;
    identity.SetIdentity();
    scene.device->SetWorldMatrix(identity);
    scene.device->SetViewMatrix(identity);
    scene.device->SetProjectionMatrix(identity);
    scene.device->SetViewport(RectInt(0, 0, 1, 1));

    gGL.glGenVertexArrays(1, &scene.rawVertexArray);

    // The answers first: both draws colour the pixel without a GL error, and the cached uniforms hold
    // their values.
    const float black[4] = {0, 0, 0, 1};
    for (const bool hand : {false, true})
    {
        // Cleared before each draw; otherwise the green pixel of the first draw would let a second
        // draw that does nothing pass.
        scene.device->Clear(1, black, 1.0f, 0);
        // glGetError hands back one recorded error per call, so earlier ones are drained until
        // none is left and the check below sees only this draw's.
        while (gGL.glGetError() != GL_NO_ERROR)
        {
        }
        if (hand)
        {
            // Ends with this block, so the device has its bindings back before the screenshot, and
            // the error check covers the restoring calls too.
            const RawBindingsRestore restore;
            HandWrittenDraw(scene);
        }
        else
            DrawThroughDevice(scene);
        const GLenum error = gGL.glGetError();
        uint8_t pixel[4] = {};
        // The tint (0, 1, 0, 1) must read back as 0, 255, 0; alpha is not compared. After a GL
        // error no screenshot is taken, and the message prints zeros.
        if (error != GL_NO_ERROR || !scene.device->CaptureScreenshot(0, 0, 1, 1, pixel) || pixel[0] != 0 ||
            pixel[1] != 255 || pixel[2] != 0)
        {
            fprintf(stderr, "the %s draw did not colour the pixel (%d, %d, %d; GL error 0x%x)\n",
                    hand ? "hand-written" : "device's", pixel[0], pixel[1], pixel[2], error);
            return false;
        }
    }
    SetShaders(scene, scene.uniforms);
    GLfloat value[4] = {};
    const auto getUniform = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glGetUniformfv")));
    if (getUniform == nullptr)
        return false;
    // Asks GL for the value rather than the program's cache, so a skipped upload would show.
    getUniform(scene.uniforms.program->GetProgram(), scene.rawUniforms[kUniformCount - 1], value);
    // Exact comparison works because 63 and 0.5 have exact float representations.
    if (value[0] != float(kUniformCount - 1) || value[1] != 0.5f)
    {
        fprintf(stderr, "the last uniform holds %g, %g\n", value[0], value[1]);
        return false;
    }
    return true;
}

// Each benchmark calls this first and returns on false, before it touches the scene.
bool Ready(benchmark::State& state)
{
    return SceneReady<Scene, BuildScene>(state, "no X server with GL");
}

void BM_DeviceDraw(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    for (auto _ : state)
    {
        // A new object each time: its matrices are uploaded again, as for every renderer of a frame.
        scene.device->SetWorldMatrix(Matrix4x4f().SetIdentity());
        DrawThroughDevice(scene);
    }
    // Waits for the queued draws after the timed loop, so they do not run on into the next
    // benchmark.
    gGL.glFinish();
}

void BM_HandWrittenDraw(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    // Saved once before the loop and put back on return, after glFinish, so neither step is timed
    // and later device draws find their bindings.
    const RawBindingsRestore restore;
    for (auto _ : state)
        HandWrittenDraw(scene);
    gGL.glFinish();
}

// Applies the same prepared bytes every time, without drawing, so from the second pass on no value
// differs from the one before.
void BM_CachedUniforms(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    for (auto _ : state)
        scene.uniforms.program->ApplyGpuProgramGLES(*scene.uniforms.output.params, scene.uniforms.values.data(),
                                                    *scene.device);
}

void BM_EveryUniform(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    // Bound through the wrapper, not with a raw glUseProgram, so its cache stays right and no
    // RawBindingsRestore is needed.
    gGL.BindProgram(scene.uniforms.program->GetProgram(), false);
    float values[kUniformCount][4];
    for (int i = 0; i < kUniformCount; ++i)
    {
        // The same values as in the property sheet, so these raw uploads leave the program holding
        // what the cached run expects.
        values[i][0] = float(i);
        values[i][1] = 0.5f;
        values[i][2] = 0.25f;
        values[i][3] = 1.0f;
    }
    for (auto _ : state)
        for (int i = 0; i < kUniformCount; ++i)
            gGL.glUniform4fv(scene.rawUniforms[i], 1, values[i]);
}

BENCHMARK(BM_DeviceDraw);
BENCHMARK(BM_HandWrittenDraw);
BENCHMARK(BM_CachedUniforms);
BENCHMARK(BM_EveryUniform);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_DeviceDraw", "BM_HandWrittenDraw", "<=1.1");
// At most a fifth of the peer's time: if the 64 calls take 1000 ns, the cached pass may take 200
// ns.
BENCHMARK_COMPARE("BM_CachedUniforms", "BM_EveryUniform", "<=0.2");
