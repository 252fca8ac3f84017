// Scripts moving geometry and pixels through the bindings, each beside the job done by hand in the
// same run: mesh.vertices read and written for 65,000 positions and GetPixels32 / SetPixels32 of a
// 2048 x 2048 RGBA32 texture beside memcpy of the same bytes, and EncodeToPNG / EncodeToJPG of a
// 1024 x 1024 texture beside libpng's png_write_image and libjpeg's jpeg_write_scanlines at equal
// settings. Every pair is checked to give the same values (or bytes) before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ImagePeers.h"
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Managed methods of Mesh and Texture2D are invoked from native code and timed beside native
// copies or encoders that work on the same data. GetFixture starts the engine at its first use and
// holds what the benchmarks share: source data, wrapper objects, looked-up methods and managed
// arguments. Call invokes a method and turns a managed exception into null, and SameBytes compares
// a returned array with the expected native bytes. Where a benchmark checks its result it does so
// ahead of its timed loop, and a mismatch skips it with an error.
constexpr uint32_t kVertexCount = 65000;
constexpr int kPixelSide = 2048;
constexpr int kEncodeSide = 1024;
// Goes to both the script call and PeerJpeg; with different qualities the two files could not be
// expected to match byte for byte.
constexpr int kJpegQuality = 75;

// libpng over top-down rows at the engine's level.
std::string PeerPng(const std::vector<uint8_t>& rgb)
{
    std::string out;
    // libpng takes a table of row pointers. Each points into rgb, 1024 * 3 = 3,072 bytes after the
    // one before, so no pixels are copied; the const_cast is there because the pointer type is not
    // const.
    std::vector<png_bytep> rows(kEncodeSide);
    for (int y = 0; y < kEncodeSide; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(&rgb[size_t(y) * kEncodeSide * 3]);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a failure by jumping back to this point. out
    // and rows are constructed before it, so the jump skips no destructor in this function. The
    // empty string returned then cannot equal an encoded image, so EncodeToPNG reports a
    // difference.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    // Hands &out to AppendPngBytes as its target, so the encoded image is collected in memory and
    // no file is involved.
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_compression_level(png, kPNGCompressionLevel);
    png_set_IHDR(png, info, kEncodeSide, kEncodeSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Fixture
{
    // Stays false if the engine does not start or if a wrapper or method was not found; the
    // benchmarks that call into scripts test it first.
    bool ready = false;
    MonoObject* mesh = nullptr;
    MonoObject* pixels = nullptr;
    MonoObject* encoded = nullptr;
    ScriptingMethodMono getVertices, setVertices, getPixels32, setPixels32, encodePng, encodeJpg;
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    // Rows from top to bottom, as the libpng and libjpeg peers read them; the encoded texture
    // holds the same rows in reverse order.
    std::vector<uint8_t> rgb;
    MonoArray* managedPositions = nullptr;
    MonoArray* managedColors = nullptr;
};

// The fixture keeps raw pointers across collections, so what it holds is pinned as soon as it exists.
MonoObject* Pinned(MonoObject* object)
{
    // The handle is not kept, so nothing here releases it and the object stays held until the
    // process ends. Null passes straight through, for the ready test to find.
    if (object != nullptr)
        scripting_gchandle_new(object);
    return object;
}

// Builds a managed array from native values by raw copy, so className must name a struct with the
// same size and layout as T. It must also contain no object references, since memcpy does not tell
// the collector about stored references.
template<class T>
MonoArray* ManagedCopy(const char* className, const std::vector<T>& values)
{
    MonoArray* array = scripting_array_new(scripting_class_from_name(GetEngineImage(), "TavloEngine", className),
                                           int(sizeof(T)), values.size());
    Pinned(reinterpret_cast<MonoObject*>(array));
    memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), values.data(), values.size() * sizeof(T));
    return array;
}

Fixture& GetFixture()
{
    // The lambda runs once, at the first call from any benchmark, and later calls get the same
    // fixture.
    static Fixture fixture = []
    {
        Fixture f;
        // Leaves the vectors empty, the pointers null and ready false.
        if (StartEngineWithManagedFixture() == nullptr)
            return f;
        // x is the index itself, so no two positions are equal and a shifted or lost element shows
        // in the byte comparison. For example i = 100 gives (100, 1.5, -9).
        for (uint32_t i = 0; i < kVertexCount; ++i)
            f.positions.emplace_back(float(i), float(i % 97) * 0.5f, -float(i % 13));
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->SetVertices(f.positions.data(), kVertexCount);
        f.mesh = Pinned(Scripting::ScriptingWrapperFor(mesh));

        f.colors.resize(size_t(kPixelSide) * kPixelSide);
        // Red, green and blue carry the low 24 bits of the index, and 2048 * 2048 = 4,194,304
        // needs only 22, so each pixel has its own colour. For example i = 70,000 gives (112, 17,
        // 1, 16), where alpha is 490,000 cut to its low byte.
        for (size_t i = 0; i < f.colors.size(); ++i)
            f.colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i * 7));
        Texture2D* pixels =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        pixels->Reset();
        pixels->InitTexture(kPixelSide, kPixelSide, kTexFormatRGBA32, Texture2D::kInitNone, 1, -1);
        f.pixels = Pinned(Scripting::ScriptingWrapperFor(pixels));

        // Kept top-down for the peers and copied into the texture upside down: texture row 0 takes
        // source row 1023. The script encoders therefore have to write the last texture row first
        // to match the peers.
        f.rgb = MakePhotoLikeRGB(kEncodeSide, 777);
        Texture2D* encoded =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        encoded->Reset();
        encoded->InitTexture(kEncodeSide, kEncodeSide, kTexFormatRGB24, Texture2D::kInitNone, 1, -1);
        // The texture holds its rows bottom-up.
        for (int y = 0; y < kEncodeSide; ++y)
            memcpy(encoded->GetRawImageData() + size_t(y) * kEncodeSide * 3,
                   &f.rgb[size_t(kEncodeSide - 1 - y) * kEncodeSide * 3], size_t(kEncodeSide) * 3);
        f.encoded = Pinned(Scripting::ScriptingWrapperFor(encoded));

        MonoClass* meshClass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "Mesh");
        MonoClass* textureClass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "Texture2D");
        // Properties are looked up by their accessor names, get_ and set_. The last argument is
        // the parameter count and has to agree with how Call is used: methods with 0 are called
        // without an argument, those with 1 get one.
        f.getVertices = scripting_class_get_method_from_name(meshClass, "get_vertices", 0);
        f.setVertices = scripting_class_get_method_from_name(meshClass, "set_vertices", 1);
        f.getPixels32 = scripting_class_get_method_from_name(textureClass, "GetPixels32", 0);
        f.setPixels32 = scripting_class_get_method_from_name(textureClass, "SetPixels32", 1);
        f.encodePng = scripting_class_get_method_from_name(textureClass, "EncodeToPNG", 0);
        f.encodeJpg = scripting_class_get_method_from_name(textureClass, "EncodeToJPG", 1);
        f.managedPositions = ManagedCopy("Vector3", f.positions);
        f.managedColors = ManagedCopy("Color32", f.colors);
        f.ready = f.mesh != nullptr && f.pixels != nullptr && f.encoded != nullptr && f.getVertices.method != nullptr &&
                  f.setVertices.method != nullptr && f.getPixels32.method != nullptr &&
                  f.setPixels32.method != nullptr && f.encodePng.method != nullptr && f.encodeJpg.method != nullptr;
        return f;
    }();
    return fixture;
}

// An argument that is an object is passed as the object pointer, and a value type as the address
// of the value, as with the int quality. A null argument means the method takes none, so null
// itself cannot be passed as a parameter. The result is null after an exception, but also after a
// void method, so a setter's result does not tell whether it worked.
MonoObject* Call(const ScriptingMethodMono& method, MonoObject* self, void* argument = nullptr)
{
    void* arguments[] = {argument};
    MonoObject* exception = nullptr;
    MonoObject* result = scripting_method_invoke(method, self, argument != nullptr ? arguments : nullptr, &exception);
    return exception == nullptr ? result : nullptr;
}

// A null array, which is what Call gives after an exception, counts as different. The length in
// bytes is compared first, so memcmp stays inside both buffers: 4,194,304 colours of 4 bytes must
// come to 16,777,216.
bool SameBytes(MonoObject* array, const void* expected, size_t bytes)
{
    MonoArray* values = reinterpret_cast<MonoArray*>(array);
    return values != nullptr &&
           scripting_array_length(values) * size_t(scripting_array_element_size(scripting_object_get_class(array))) ==
               bytes &&
           memcmp(scripting_array_element_ptr(values, 0, 1), expected, bytes) == 0;
}

void MeshVerticesGet(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready || !SameBytes(Call(f.getVertices, f.mesh), f.positions.data(), f.positions.size() * sizeof(Vector3f)))
        return state.SkipWithError("mesh.vertices does not give back the positions");
    // Each call returns an array that is dropped at once, so its allocation and any collection it
    // sets off are part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(Call(f.getVertices, f.mesh));
}

void MeshVerticesSet(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready)
        return state.SkipWithError("the runtime did not start");
    // One untimed set, followed by a read through the getter, because the setter itself returns
    // nothing to compare.
    Call(f.setVertices, f.mesh, f.managedPositions);
    if (!SameBytes(Call(f.getVertices, f.mesh), f.positions.data(), f.positions.size() * sizeof(Vector3f)))
        return state.SkipWithError("mesh.vertices does not keep the positions");
    for (auto _ : state)
        benchmark::DoNotOptimize(Call(f.setVertices, f.mesh, f.managedPositions));
}

void PeerVerticesCopy(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // The destination is allocated once, outside the loop, so this measures the bare copy. The
    // cost of a fresh array, which a getter also pays, is measured by ManagedVerticesNewAndCopy.
    std::vector<Vector3f> destination(f.positions.size());
    for (auto _ : state)
    {
        memcpy(destination.data(), f.positions.data(), f.positions.size() * sizeof(Vector3f));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

void Pixels32Get(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready)
        return state.SkipWithError("the runtime did not start");
    // The fixture does not fill this texture, so the colours are written here first and the
    // benchmark does not depend on Pixels32Set having run.
    Call(f.setPixels32, f.pixels, f.managedColors);
    if (!SameBytes(Call(f.getPixels32, f.pixels), f.colors.data(), f.colors.size() * sizeof(ColorRGBA32)))
        return state.SkipWithError("GetPixels32 does not give back what SetPixels32 wrote");
    for (auto _ : state)
        benchmark::DoNotOptimize(Call(f.getPixels32, f.pixels));
}

void Pixels32Set(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready)
        return state.SkipWithError("the runtime did not start");
    // The values are not compared here; Pixels32Get checks the round trip of the same array
    // through the same texture.
    for (auto _ : state)
        benchmark::DoNotOptimize(Call(f.setPixels32, f.pixels, f.managedColors));
}

void PeerPixelsCopy(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<ColorRGBA32> destination(f.colors.size());
    for (auto _ : state)
    {
        memcpy(destination.data(), f.colors.data(), f.colors.size() * sizeof(ColorRGBA32));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

// The runtime's part alone: a fresh managed array of the same elements, filled by memcpy. The API
// hands the caller an array of its own, so this is the least a Get can cost.
void ManagedArrayNewAndCopy(benchmark::State& state, const char* className, const void* values, size_t count,
                            int elementSize)
{
    Fixture& f = GetFixture();
    if (!f.ready)
        return state.SkipWithError("the runtime did not start");
    // Looked up once, ahead of the loop, so only the allocation and the copy are timed.
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", className);
    for (auto _ : state)
    {
        // The array is filled straight after it is created, with no managed allocation in between,
        // and is not used after the pass, so unlike the fixture's arrays it gets no handle.
        MonoArray* array = scripting_array_new(klass, elementSize, count);
        memcpy(scripting_array_element_ptr(array, 0, elementSize), values, count * size_t(elementSize));
        benchmark::DoNotOptimize(array);
    }
}

void ManagedVerticesNewAndCopy(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // The class name and the element size describe the same struct and have to change together. If
    // the engine did not start, the vector is empty and the shared function skips the run.
    ManagedArrayNewAndCopy(state, "Vector3", f.positions.data(), f.positions.size(), int(sizeof(Vector3f)));
}

void ManagedPixelsNewAndCopy(benchmark::State& state)
{
    Fixture& f = GetFixture();
    ManagedArrayNewAndCopy(state, "Color32", f.colors.data(), f.colors.size(), int(sizeof(ColorRGBA32)));
}

void EncodeToPNG(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // The peer runs only with a ready fixture, since PeerPng takes the addresses of 1,024 rows in
    // rgb, which is empty otherwise.
    const std::string peer = f.ready ? PeerPng(f.rgb) : std::string();
    if (!f.ready || !SameBytes(Call(f.encodePng, f.encoded), peer.data(), peer.size()))
        return state.SkipWithError("EncodeToPNG differs from libpng at the same level");
    for (auto _ : state)
        benchmark::DoNotOptimize(Call(f.encodePng, f.encoded));
}

void PeerPngWriteImage(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Times the whole of PeerPng, including the row table and the growth of the output string,
    // just as the script call is timed with the creation of its result.
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerPng(f.rgb));
}

void EncodeToJPG(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // A local variable because the invocation takes the argument's address; it has to outlive the
    // calls in the loop.
    int quality = kJpegQuality;
    const std::string peer = f.ready ? PeerJpeg(f.rgb, kEncodeSide, kJpegQuality, false) : std::string();
    if (!f.ready || !SameBytes(Call(f.encodeJpg, f.encoded, &quality), peer.data(), peer.size()))
        return state.SkipWithError("EncodeToJPG differs from libjpeg at the same quality");
    for (auto _ : state)
        benchmark::DoNotOptimize(Call(f.encodeJpg, f.encoded, &quality));
}

void PeerJpegWriteScanlines(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerJpeg(f.rgb, kEncodeSide, kJpegQuality, false));
}

// The functions are registered under their own names, and the comparisons at the end refer to them
// by these names as strings, so a rename has to be made in both places.
BENCHMARK(MeshVerticesGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshVerticesSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerVerticesCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(ManagedVerticesNewAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pixels32Get)->Unit(benchmark::kMillisecond);
BENCHMARK(Pixels32Set)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPixelsCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(ManagedPixelsNewAndCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeToPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerPngWriteImage)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeToJPG)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerJpegWriteScanlines)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("MeshVerticesGet", "PeerVerticesCopy", "<=2.0");
// The setter is given an array that already exists, while the getter has to return a new one;
// against the same bare copy their aims are 1.2 and 2.0.
BENCHMARK_COMPARE("MeshVerticesSet", "PeerVerticesCopy", "<=1.2");
BENCHMARK_COMPARE("Pixels32Get", "PeerPixelsCopy", "<=1.2");
BENCHMARK_COMPARE("Pixels32Set", "PeerPixelsCopy", "<=1.2");
// Beside the runtime's own fresh array filled by memcpy: what the bindings add to it.
BENCHMARK_COMPARE("MeshVerticesGet", "ManagedVerticesNewAndCopy", "<=1.1");
// Both sides create a managed array on each pass here, so the allocation cancels out and the aim
// is closer than the one against the bare copy.
BENCHMARK_COMPARE("Pixels32Get", "ManagedPixelsNewAndCopy", "<=1.1");
BENCHMARK_COMPARE("EncodeToPNG", "PeerPngWriteImage", "<=1.05");
BENCHMARK_COMPARE("EncodeToJPG", "PeerJpegWriteScanlines", "<=1.05");
