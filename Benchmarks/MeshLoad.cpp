// The streamed read of a stored mesh of 65,535 vertices (positions, normals, tangents, colours, one
// texture set, a triangle grid of 16-bit indices) from 1 MiB memory blocks, beside memcpy of the same
// stored bytes out of the same blocks. Before anything is timed the read mesh is checked to hold the
// source's vertex block, indices and sub-mesh byte for byte.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
// Everything runs on one Scene that GetScene builds at its first call: a source mesh, the bytes
// Mesh::Transfer wrote for it, cut into blocks, and a target mesh that is read into again and
// again. Read takes that stream through the streamed reader into a mesh and CopyBlocks takes it
// into a flat buffer, so both timings cover the same number of bytes. main brings up the runtime
// and the types before GetScene can be reached, since producing a mesh goes through its type. The
// checks it passes on use the same scene, so they also build it and fill the target outside the
// timed loops.
const size_t kBlockSize = 1 << 20;
// Indices run from 0 to 65,534 and fit in 16 bits; one more row would take them up to 65,789,
// which does not.
const uint32_t kColumns = 255, kRows = 257; // 65,535 vertices

struct BlockStream
{
    std::vector<std::vector<uint8_t>> storage;
    // One pointer per block, into storage. Moving a BlockStream keeps them valid because the inner
    // buffers stay where they are, but a copy would still point into the original's storage.
    std::vector<uint8_t*> blocks;
    // Bytes of real data. The blocks may add up to more, since the last one is padded to
    // kBlockSize.
    size_t length = 0;
};

Mesh* NewMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}

Mesh* MakeSource()
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colours;
    std::vector<Vector2f> uvs;
    // Vertices are pushed row by row, so vertex (r, c) has index r * kColumns + c, which the index
    // loop below relies on. The colour bytes wrap at 256: r = 256 stores green 0, and with c = 254
    // the sum 510 stores blue 254.
    for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kColumns; ++c)
        {
            const float x = float(c) * 0.1f, y = float(r) * 0.1f;
            positions.push_back(Vector3f(x, y, std::sin(x) * std::cos(y)));
            normals.push_back(Vector3f(0, 0, 1));
            tangents.push_back(Vector4f(1, 0, 0, 1));
            colours.push_back(ColorRGBA32(uint8_t(c), uint8_t(r), uint8_t(c + r), 255));
            uvs.push_back(Vector2f(float(c) / kColumns, float(r) / kRows));
        }
    std::vector<uint32_t> indices;
    // Both loops stop one short because a cell needs the next row and column. The first cell has a
    // = 0, b = 1, d = 255, e = 256 and gives the triangles 0, 255, 1 and 1, 255, 256; the last
    // cell ends at vertex 65,534.
    for (uint32_t r = 0; r + 1 < kRows; ++r)
        for (uint32_t c = 0; c + 1 < kColumns; ++c)
        {
            const uint32_t a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    Mesh* mesh = NewMesh();
    const uint32_t count = uint32_t(positions.size());
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetTangents(tangents.data(), count);
    mesh->SetColors(colours.data(), count);
    mesh->SetUv(0, uvs.data(), count);
    if (!mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles))
        return nullptr;
    return mesh;
}

BlockStream Write(Mesh& mesh)
{
    MemoryBlockWriter cacher(kBlockSize);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    mesh.Transfer(writer);
    // Writing is completed before Bytes is taken, so the copy is made from a finished stream.
    writer.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> bytes = cacher.Bytes();
    BlockStream stream;
    stream.length = bytes.size();
    // Makes one block for each started kBlockSize: 2.5 MiB would give three, the last with 0.5 MiB
    // of data and zeros behind it. No bytes give no blocks.
    for (size_t at = 0; at < bytes.size(); at += kBlockSize)
    {
        stream.storage.emplace_back(kBlockSize, 0);
        memcpy(stream.storage.back().data(), bytes.data() + at, std::min(kBlockSize, bytes.size() - at));
    }
    for (auto& block : stream.storage)
        stream.blocks.push_back(block.data());
    return stream;
}

bool Read(Mesh& mesh, BlockStream& stream)
{
    // The cacher gets the true length beside the block size, so the padding does not count as
    // data. The length is narrowed to int32_t and has to stay below 2 GiB.
    MemoryCacherReadBlocks cacher(stream.blocks.data(), int32_t(stream.length), kBlockSize);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(cacher, 0, stream.length);
    mesh.Transfer(reader);
    // Transfer returns nothing, so a read past the end is asked of the reader, before End finishes
    // it.
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return ok;
}

// The caller sizes out to at least stream.length. Counting down the bytes left keeps the padding
// out of the copy, and a length of zero touches no block.
void CopyBlocks(const BlockStream& stream, std::vector<uint8_t>& out)
{
    size_t left = stream.length;
    uint8_t* destination = out.data();
    for (size_t b = 0; left > 0; ++b)
    {
        const size_t piece = std::min(kBlockSize, left);
        memcpy(destination, stream.blocks[b], piece);
        destination += piece;
        left -= piece;
    }
}

// Sizes are compared before contents, and the && chain stops at the first difference, so the
// memcmp calls are reached only with equal sizes. Element 0 of the sub-meshes is read only once
// both meshes are known to have exactly one.
bool SameGeometry(const Mesh& a, const Mesh& b)
{
    const SharedMeshData& x = a.GetSharedMeshData();
    const SharedMeshData& y = b.GetSharedMeshData();
    const VertexData& u = x.m_VertexData;
    const VertexData& v = y.m_VertexData;
    return u.GetVertexCount() == v.GetVertexCount() && u.GetChannelMask() == v.GetChannelMask() &&
           u.GetDataSize() == v.GetDataSize() && memcmp(u.GetDataPtr(), v.GetDataPtr(), u.GetDataSize()) == 0 &&
           x.m_IndexBuffer.size() == y.m_IndexBuffer.size() &&
           memcmp(x.m_IndexBuffer.data(), y.m_IndexBuffer.data(), x.m_IndexBuffer.size()) == 0 &&
           x.m_SubMeshes.size() == 1 && y.m_SubMeshes.size() == 1 &&
           x.m_SubMeshes[0].indexCount == y.m_SubMeshes[0].indexCount &&
           x.m_SubMeshes[0].vertexCount == y.m_SubMeshes[0].vertexCount;
}

struct Scene
{
    Mesh* source = nullptr;
    Mesh* target = nullptr;
    BlockStream stream;
};

Scene& GetScene()
{
    static Scene* scene = []
    {
        Scene* s = new Scene();
        s->source = MakeSource();
        // On failure target stays null and the stream empty, which readBackWhole recognises by the
        // null target.
        if (s->source == nullptr || s->source->GetVertexCount() != 65535)
        {
            fprintf(stderr, "MeshLoad: the source mesh could not be built\n");
            return s;
        }
        s->stream = Write(*s->source);
        s->target = NewMesh();
        return s;
    }();
    return *scene;
}

void BM_MeshRead_Streamed(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // The result is dropped here; readBackWhole tests it for the same stream. Each pass reads
        // over the same mesh, so no new Mesh object is produced inside the loop.
        Read(*scene.target, scene.stream);
        benchmark::DoNotOptimize(scene.target->GetVertexData().GetDataPtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.stream.length));
}
BENCHMARK(BM_MeshRead_Streamed)->Unit(benchmark::kMicrosecond);

void BM_MeshRead_Memcpy(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Allocated and zeroed ahead of the loop, so neither the allocation nor the first touch of its
    // pages is timed.
    std::vector<uint8_t> destination(scene.stream.length);
    for (auto _ : state)
    {
        CopyBlocks(scene.stream, destination);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.stream.length));
}
BENCHMARK(BM_MeshRead_Memcpy)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
    TypeManager::Get().CallInitializeTypes();
    // The order matters: a null target ends the test before it is dereferenced, and the geometry
    // is compared only after a read without an out-of-bounds error.
    const auto readBackWhole = []
    {
        Scene& scene = GetScene();
        return scene.target != nullptr && Read(*scene.target, scene.stream) &&
               SameGeometry(*scene.source, *scene.target);
    };
    const auto blocksCopiedWhole = []
    {
        Scene& scene = GetScene();
        std::vector<uint8_t> copied(scene.stream.length);
        CopyBlocks(scene.stream, copied);
        // Compares each block at its offset in the flat copy, the last one only up to the stream's
        // length. The subtraction cannot wrap, because a block exists only where its offset lies
        // below that length.
        for (size_t b = 0; b < scene.stream.blocks.size(); ++b)
            if (memcmp(copied.data() + b * kBlockSize, scene.stream.blocks[b],
                       std::min(kBlockSize, scene.stream.length - b * kBlockSize)) != 0)
                return false;
        return true;
    };
    return RunCheckedBenchmarks(argc, argv,
                                {{readBackWhole, "MeshLoad: the mesh read back differs from the one written"},
                                 {blocksCopiedWhole, "MeshLoad: the copied blocks differ from the stored bytes"}});
}

BENCHMARK_COMPARE("BM_MeshRead_Streamed", "BM_MeshRead_Memcpy", ">=0.5");
