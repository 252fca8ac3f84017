// Asset objects as the loader reads them from the data folder's files: the input names one of the
// registered asset classes (a concrete class below NamedObject that is not a manager, a script, a
// bundle or preload table), and carries its stored bytes. The object is produced, read streamed
// (in the file's byte order or swapped) or safely through the class's own stored layout, woken
// as a loaded object (which checks and uses what was read: vertex and index data, image sizes,
// sub-programs, curves), and destroyed. A null graphics device takes what waking uploads.
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
std::vector<const Tavlo::Type*> s_Classes;

void FindAssetClasses()
{
    const Tavlo::Type* named = TypeOf<NamedObject>();
    for (uint32_t i = 0; i < RTTI::ms_runtimeTypes.Count; ++i)
    {
        const Tavlo::Type* type = Tavlo::Type::FromRTTI(RTTI::ms_runtimeTypes.Types[i]);
        if (type == nullptr || type->IsAbstract() || type->factory == nullptr || !type->IsDerivedFrom(named))
            continue;
        if (type->IsDerivedFrom(TypeOf<GameManager>()) || type->IsDerivedFrom(TypeOf<MonoScript>()) ||
            type->IsDerivedFrom(TypeOf<AssetBundle>()) || type->IsDerivedFrom(TypeOf<PreloadData>()))
            continue;
        s_Classes.push_back(type);
    }
}

Object* Produce(const Tavlo::Type* type)
{
    return Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
}

template<bool kSwap>
fuzz::Bytes Write(Object& object)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

template<bool kSwap>
void ReadStreamed(Object& object, BlockedBytes& bytes)
{
    StreamedBinaryRead<kSwap> reader;
    reader.GetCachedReader().InitRead(bytes.Cacher(), 0, bytes.Length());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// A mesh with every kind of vertex data, two sub-meshes and a skin, stored with compression level
// compression (0: none).
void FillMesh(Mesh& mesh, uint8_t compression)
{
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5F}};
    mesh.SetVertices(positions, 4);
    const Vector3f normals[4] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0.5F, 0.5F, 0}};
    mesh.SetNormals(normals, 4);
    const Vector4f tangents[4] = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}, {1, 0, 0, -1}};
    mesh.SetTangents(tangents, 4);
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    mesh.SetColors(colors, 4);
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0.25F, 0.75F}};
    mesh.SetUv(0, uvs, 4);
    mesh.SetUv(1, uvs, 4);
    mesh.SetSubMeshCount(2);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    const uint16_t strip[4] = {3, 2, 1, 0};
    mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh.SetIndices(strip, 4, 1, kPrimitiveTriangleStrip);
    Matrix4x4f poses[2];
    for (int i = 0; i < 16; ++i)
    {
        poses[0][i] = float(i) + 0.5F;
        poses[1][i] = -float(i);
    }
    mesh.SetBindPoses(poses, 2);
    BoneInfluence skin[4];
    for (int i = 0; i < 4; ++i)
    {
        skin[i].weight[0] = 0.75F;
        skin[i].weight[1] = 0.25F;
        skin[i].boneIndex[0] = i % 2;
        skin[i].boneIndex[1] = 1 - i % 2;
    }
    mesh.SetBoneWeights(skin, 4);
    mesh.SetMeshCompression(compression);
}

// A texture of 8 x 4 pixels in format with its mip chain (six faces of 8 x 8 for cubemaps, two
// layers or slices for arrays and volumes); false for the classes that are not such textures.
bool FillTexture(Object& object, TextureFormat format)
{
    if (Cubemap* cubemap = dynamic_pptr_cast<Cubemap>(&object))
        return cubemap->InitTexture(8, 8, format, Texture2D::kInitWithMipMaps, 6, -1);
    if (Texture2D* texture = dynamic_pptr_cast<Texture2D>(&object))
        return texture->InitTexture(8, 4, format, Texture2D::kInitWithMipMaps, 1, -1);
    if (Texture2DArray* array = dynamic_pptr_cast<Texture2DArray>(&object))
        return array->InitTexture(8, 4, 2, format, true);
    if (CubemapArray* cubemaps = dynamic_pptr_cast<CubemapArray>(&object))
        return cubemaps->InitTexture(8, 8, 2, format, true);
    if (Texture3D* volume = dynamic_pptr_cast<Texture3D>(&object))
        return volume->InitTexture(8, 4, 2, format, true);
    return false;
}

void WriteSeedsOf(const std::string& folder, size_t classIndex, const std::string& name, Object& object)
{
    const fuzz::Bytes stored[2] = {Write<false>(object), Write<true>(object)};
    for (uint8_t mode = 0; mode < 3; ++mode)
    {
        fuzz::Bytes seed{uint8_t(classIndex), mode};
        fuzz::Append(seed, stored[mode == 1 ? 1 : 0]);
        fuzz::WriteSeed(folder, name + "-" + std::to_string(mode), seed);
    }
}

// Each class's own stored form of a fresh object, in both byte orders and for the safe read; and
// of filled meshes and textures.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    FindAssetClasses();
    for (size_t i = 0; i < s_Classes.size(); ++i)
    {
        const std::string name = s_Classes[i]->GetName();
        if (Object* object = Produce(s_Classes[i]))
        {
            WriteSeedsOf(folder, i, name, *object);
            DestroySingleObject(object);
        }
        if (s_Classes[i] == TypeOf<Mesh>())
            for (const uint8_t compression : {0, 1, 3})
            {
                Mesh* mesh = static_cast<Mesh*>(Produce(s_Classes[i]));
                FillMesh(*mesh, compression);
                WriteSeedsOf(folder, i, name + "-filled-" + std::to_string(compression), *mesh);
                DestroySingleObject(mesh);
            }
        if (s_Classes[i] == TypeOf<TerrainData>())
            for (const int levels : {1, 4, 8})
            {
                // Heightmaps of 33, 257 and 4097 samples a side with one raised sample.
                TerrainData* data = static_cast<TerrainData*>(Produce(s_Classes[i]));
                Heightmap& heightmap = data->GetHeightmap();
                heightmap.SetResolution(16 * (1 << levels) + 1);
                const float bump = 1.0F;
                heightmap.SetHeights(7, 9, 1, 1, &bump, false);
                WriteSeedsOf(folder, i, name + "-levels-" + std::to_string(levels), *data);
                DestroySingleObject(data);
            }
        if (s_Classes[i] == TypeOf<NavMeshData>())
            for (const int tiles : {1, 2})
            {
                // Tiles of 4 x 3 cells, the second beside the first.
                NavMeshGridTile grid;
                grid.cellsX = 4;
                grid.cellsZ = 3;
                std::vector<std::vector<uint8_t>> blocks = {WriteNavMeshGridTile(grid)};
                grid.tileX = 1;
                grid.originX = 4.0F;
                if (tiles == 2)
                    blocks.push_back(WriteNavMeshGridTile(grid));
                const NavMeshParams params = GridTileParams(4.0F);
                NavMeshData* data = static_cast<NavMeshData*>(Produce(s_Classes[i]));
                data->SetData(blocks, params);
                WriteSeedsOf(folder, i, name + "-tiles-" + std::to_string(tiles), *data);
                DestroySingleObject(data);
            }
        for (const TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatAlpha8, kTexFormatDXT1,
                                           kTexFormatDXT3, kTexFormatDXT5, kTexFormatRGBAHalf})
        {
            Object* texture = Produce(s_Classes[i]);
            if (texture == nullptr)
                break;
            if (FillTexture(*texture, format))
                WriteSeedsOf(folder, i, name + "-format-" + std::to_string(int(format)), *texture);
            DestroySingleObject(texture);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    FindAssetClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_Classes.empty())
        return 0;
    fuzz::Input input(data, size);
    const Tavlo::Type* type = s_Classes[input.Byte() % s_Classes.size()];
    const uint8_t mode = input.Byte() % 3;
    const fuzz::Bytes stored = input.Rest();
    BlockedBytes bytes(stored, 64);
    Object* object = Produce(type);
    if (object == nullptr)
        return 0;
    if (mode == 2)
    {
        TypeTree tree;
        GenerateTypeTree(*object, tree, kNoTransferInstructionFlags);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(stored.size()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, stored.size());
        object->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    else if (mode == 1)
        ReadStreamed<true>(*object, bytes);
    else
        ReadStreamed<false>(*object, bytes);
    object->AwakeFromLoad(kDefaultAwakeFromLoad);
    DestroySingleObject(object);
    return 0;
}
