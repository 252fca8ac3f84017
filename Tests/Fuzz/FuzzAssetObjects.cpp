// Asset objects as the loader reads them from the data folder's files: the input names one of the
// registered asset classes (a concrete class below NamedObject that is not a manager, a script, a
// bundle or preload table), and carries its stored bytes. The object is produced, read streamed
// (in the file's byte order or swapped) or safely through the class's own stored layout or one of
// the older font layouts of the tests' font writer (mode byte 0xF0, its index the next byte) or
// the class's own layout under the field names its older files used (mode byte 0xF1), woken
// as a loaded object (which checks and uses what was read: vertex and index data, image sizes,
// sub-programs, curves), and destroyed. A null graphics device takes what waking uploads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/BlendTree.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Lighting/OcclusionCullingData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Fuzz/FuzzController.h"
#include "Tests/Fuzz/FuzzParticleClipSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzSpeedTreeWindSeeds.h"
#include "Tests/Fuzz/FuzzTerrainTreeSeeds.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AudioMixerAssetWriter.h"
#include "Tests/Support/FlareWriter.h"
#include "Tests/Support/FontRecordWriter.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/OcclusionBakeWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SubstancePackageWriter.h"
#include "Tests/Support/TestMovieWriter.h"

namespace
{
std::vector<const Tavlo::Type*> s_Classes;
// The mode byte of a record read safely through an older font layout of the tests' font writer.
constexpr uint8_t kOlderFontLayoutMode = 0xF0;
// The mode byte of a record read safely through the class's layout with its fields named as older
// files named them (the names the loader converts).
constexpr uint8_t kOlderFieldNamesMode = 0xF1;
struct OlderFieldName
{
    const char* className;
    const char* name;
    const char* older;
};
const OlderFieldName kOlderFieldNames[] = {
    {"PhysicMaterial", "bounciness", "bouncyness"},
};

// The class's stored layout with the fields that older files named otherwise renamed to those names.
void RenameToOlderFields(const Tavlo::Type& type, TypeTree& tree)
{
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
        for (const OlderFieldName& older : kOlderFieldNames)
            if (field.Name() != nullptr && std::strcmp(type.GetName(), older.className) == 0 &&
                std::strcmp(field.Name(), older.name) == 0)
                tree.AssignNameString(field, older.older);
}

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

size_t ClassIndex(const Tavlo::Type* type)
{
    for (size_t i = 0; i < s_Classes.size(); ++i)
        if (s_Classes[i] == type)
            return i;
    return s_Classes.size();
}

// A procedural material with an input of every kind (a ranged integer, an enumeration with its
// items, a colour, an image input) over two textures, cached, with its size and seed baked and its
// outputs readable; and the same with the older flag word alone.
void WriteFilledProceduralMaterialSeeds(const std::string& folder, size_t classIndex, const std::string& name)
{
    Object* textures[2] = {Produce(TypeOf<ProceduralTexture>()), Produce(TypeOf<ProceduralTexture>())};
    for (const bool older : {false, true})
    {
        auto* material = static_cast<ProceduralMaterial*>(Produce(TypeOf<ProceduralMaterial>()));
        material->m_Flags = older ? 0x1u | 0x2u | 0x20000u : 0x20u | 0x1000u | 0x4u;
        material->m_LoadingBehavior = older ? 1 : 4;
        material->m_Width = 10;
        material->m_Height = 3;
        material->m_PrototypeName = older ? "" : "checker";
        material->m_AnimationUpdateRate = 17;
        for (int b = 0; b < 16; ++b)
            material->m_Hash[b] = uint8_t(b * 17);
        struct Kind
        {
            const char* name;
            int type, internalType;
            Vector4f value;
        };
        const Kind kinds[] = {{"$outputsize", kSubstanceVector2, 8, Vector4f(9, 9, 0, 0)},
                              {"$randomseed", kSubstanceFloat, 4, Vector4f(7, 0, 0, 0)},
                              {"steps", kSubstanceFloat, 4, Vector4f(3, 0, 0, 0)},
                              {"pattern", kSubstanceEnum, 4, Vector4f(5, 0, 0, 0)},
                              {"colour", kSubstanceColor4, 3, Vector4f(1, 0.5f, 0.25f, 1)},
                              {"picture", kSubstanceTexture, 5, Vector4f(0, 0, 0, 0)}};
        uint32_t uid = 10;
        for (const Kind& kind : kinds)
        {
            SubstanceInput input;
            input.name = kind.name;
            input.label = std::string(kind.name) + " label";
            input.group = "group";
            input.visibleIf = kind.type == kSubstanceEnum ? "input[\"steps\"] > 2" : "";
            input.type = kind.type;
            input.internalType = kind.internalType;
            input.internalIndex = int(uid - 10);
            input.internalGraphUID = uid++;
            input.value = kind.value;
            input.minimum = 0.0f;
            input.maximum = 10.0f;
            input.step = 1.0f;
            input.flags = kind.type == kSubstanceFloat ? uint32_t(SubstanceInput::kHasRange) : 0u;
            input.alteredTexturesUID = {20, 21};
            input.componentLabels = {"x", "y"};
            if (kind.type == kSubstanceEnum)
                input.enumValues = {{2, "two"}, {5, "five"}, {9, "nine"}};
            if (kind.type == kSubstanceTexture)
                input.texture = PPtr<Texture>(textures[0]->GetInstanceID());
            material->GetInputs().push_back(input);
        }
        for (Object* texture : textures)
        {
            ProceduralTextureData data;
            data.texture = static_cast<ProceduralTexture*>(texture);
            material->GetTextures().push_back(data);
        }
        WriteSeedsOf(folder, classIndex, name + (older ? "-older-flags" : "-filled"), *material);
        DestroySingleObject(material);
    }
    for (Object* texture : textures)
        DestroySingleObject(texture);
}

// Procedural textures with stored pixels: 32-bit, DXT1 with its whole mip chain, and a size the
// bytes do not hold; each with its outputs' UIDs and an alpha source.
void WriteFilledProceduralTextureSeeds(const std::string& folder, size_t classIndex, const std::string& name)
{
    struct Baked
    {
        const char* name;
        int width, height, format, mipLevels;
        size_t bytes;
    };
    const Baked bakes[] = {{"rgba32", 4, 2, kTexFormatRGBA32, 1, 32},
                           {"dxt1", 8, 8, kTexFormatDXT1, 4, 32 + 8 + 8 + 8},
                           {"short", 256, 256, kTexFormatDXT5, 1, 64}};
    for (const Baked& baked : bakes)
    {
        auto* texture = static_cast<ProceduralTexture*>(Produce(TypeOf<ProceduralTexture>()));
        texture->m_SubstanceTextureUID = uint64_t(20) << 32 | 31;
        texture->m_AlphaSourceUID = uint64_t(21) << 32;
        texture->m_Type = 1;
        texture->m_AlphaSourceType = 2;
        texture->m_AlphaSource = 2;
        texture->m_Mipmaps = baked.mipLevels;
        texture->m_BakedData.resize(baked.bytes);
        for (size_t b = 0; b < baked.bytes; ++b)
            texture->m_BakedData[b] = uint8_t(b * 37 + 11);
        texture->m_BakedParameters = {baked.width, baked.height, baked.mipLevels, baked.format};
        texture->m_TextureParameters = texture->m_BakedParameters;
        WriteSeedsOf(folder, classIndex, name + "-baked-" + baked.name, *texture);
        DestroySingleObject(texture);
    }
}

// The assets the sample game ships, made as its writer makes them: the lit shader's stored record
// (in the data folder's byte order, read streamed and safely), the cube mesh, the checker texture
// decoded from its PNG bytes, the ambient hum's and the crate's knock's clips, the door's clip and
// controller, and the crate's bouncy physic material.
void WriteSampleGameSeeds(const std::string& folder)
{
    SampleScene::StoredShader shader = SampleScene::MakeLitTexturedShadowCastingShader();
    const fuzz::Bytes stored = SampleScene::WriteStoredShader(shader);
    for (const uint8_t mode : {0, 2})
    {
        fuzz::Bytes seed{uint8_t(ClassIndex(TypeOf<Shader>())), mode};
        fuzz::Append(seed, stored);
        fuzz::WriteSeed(folder, "SampleGame-Shader-" + std::to_string(mode), seed);
    }
    if (Mesh* cube = SampleScene::MakeCubeMesh())
    {
        WriteSeedsOf(folder, ClassIndex(TypeOf<Mesh>()), "SampleGame-Cube", *cube);
        DestroySingleObject(cube);
    }
    if (Texture2D* checker = SampleScene::MakeTextureFromPng(
            SampleScene::MakeCheckerPng(64, 8, ColorRGBA32(235, 235, 235, 255), ColorRGBA32(40, 110, 200, 255))))
    {
        WriteSeedsOf(folder, ClassIndex(TypeOf<Texture2D>()), "SampleGame-Checker", *checker);
        DestroySingleObject(checker);
    }
    // The hum's clip, naming its Ogg bytes (about this many) in the resource file beside the scene's assets.
    if (AudioClip* clip = static_cast<AudioClip*>(Produce(TypeOf<AudioClip>())))
    {
        SampleScene::DescribeOggClip(*clip, "sharedassets0.resource", 5237, false);
        WriteSeedsOf(folder, ClassIndex(TypeOf<AudioClip>()), "SampleGame-Hum", *clip);
        DestroySingleObject(clip);
    }
    // The crate's knock: its Ogg bytes after the hum's in the same resource file.
    if (AudioClip* knock = static_cast<AudioClip*>(Produce(TypeOf<AudioClip>())))
    {
        SampleScene::DescribeOggClip(*knock, "sharedassets0.resource", 2900, false);
        knock->SetName("Knock");
        knock->m_Length = 0.25F;
        knock->m_Resource.m_Offset = 5237;
        WriteSeedsOf(folder, ClassIndex(TypeOf<AudioClip>()), "SampleGame-Knock", *knock);
        DestroySingleObject(knock);
    }
    // The door's open clip and its controller of two states over its two clips.
    AnimationClip* doorClips[2] = {static_cast<AnimationClip*>(Produce(TypeOf<AnimationClip>())),
                                   static_cast<AnimationClip*>(Produce(TypeOf<AnimationClip>()))};
    AnimatorController* door = static_cast<AnimatorController*>(Produce(TypeOf<AnimatorController>()));
    if (doorClips[0] != nullptr && doorClips[1] != nullptr && door != nullptr)
    {
        FillSampleGameDoor(*doorClips[0], *doorClips[1], *door);
        WriteSeedsOf(folder, ClassIndex(TypeOf<AnimationClip>()), "SampleGame-Door-Open", *doorClips[1]);
        WriteSeedsOf(folder, ClassIndex(TypeOf<AnimatorController>()), "SampleGame-Door-Controller", *door);
    }
    for (Object* made : std::initializer_list<Object*>{door, doorClips[0], doorClips[1]})
        if (made != nullptr)
            DestroySingleObject(made);
    // The root-motion game's walk: a muscle clip whose root values carry the motion.
    if (AnimationClip* walk = static_cast<AnimationClip*>(Produce(TypeOf<AnimationClip>())))
    {
        FillRootMotionClip(*walk, Vector3f(0.0F, 0.0F, 0.0F), kRootMotionGameStride, kAnimatedGameSlideSeconds);
        WriteSeedsOf(folder, ClassIndex(TypeOf<AnimationClip>()), "RootMotion-Walk", *walk);
        DestroySingleObject(walk);
    }
    if (PhysicMaterial* bouncy = static_cast<PhysicMaterial*>(Produce(TypeOf<PhysicMaterial>())))
    {
        bouncy->SetName("Bouncy");
        bouncy->SetBounciness(0.6F);
        bouncy->SetBounceCombine(3);
        WriteSeedsOf(folder, ClassIndex(TypeOf<PhysicMaterial>()), "SampleGame-Bouncy", *bouncy);
        // Stored combine modes outside the four the kit knows, and a bounciness past its range.
        PhysicMaterial::PhysicMaterialDesc desc;
        desc.frictionCombine = 7;
        desc.bounceCombine = -3;
        desc.bounciness = 1.5f;
        desc.dynamicFriction = -1.0f;
        bouncy->LoadDesc(desc);
        WriteSeedsOf(folder, ClassIndex(TypeOf<PhysicMaterial>()), "PhysicMaterial-OutOfRange", *bouncy);
        // Both under the older name of the bounciness.
        desc.frictionCombine = 2;
        desc.bounceCombine = 3;
        desc.bounciness = 0.6f;
        desc.dynamicFriction = 0.4f;
        for (const bool outOfRange : {false, true})
        {
            if (outOfRange)
            {
                desc.frictionCombine = 9;
                desc.bounceCombine = -1;
                desc.bounciness = -0.5f;
            }
            bouncy->LoadDesc(desc);
            fuzz::Bytes seed{uint8_t(ClassIndex(TypeOf<PhysicMaterial>())), kOlderFieldNamesMode};
            fuzz::Append(seed, Write<false>(*bouncy));
            fuzz::WriteSeed(folder, outOfRange ? "PhysicMaterial-OlderName-OutOfRange" : "PhysicMaterial-OlderName",
                            seed);
        }
        DestroySingleObject(bouncy);
    }
}

// A clip with a rotation and a position curve, an event, two bindings and a muscle clip of all
// three curve parts (two streamed curves, one dense over three frames, two constants).
void FillClip(AnimationClip& clip, bool compressed)
{
    using namespace velkran::animation;
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "Root/Arm";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f)));
    clip.GetRotationCurves().push_back(rotation);
    AnimationClip::Vector3Curve position;
    position.path = "Root";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    clip.GetPositionCurves().push_back(position);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "OnStep";
    clip.GetEvents().push_back(event);
    ClipDraft curves;
    curves.m_StreamedClip = BuildStreamedClip({{{0.0f, 0.0f, 0.0f, 1.0f, 2.0f}}, {{0.5f, 1.0f, 0.0f, 0.0f, 5.0f}}});
    curves.m_DenseClip.m_FrameCount = 3;
    curves.m_DenseClip.m_CurveCount = 1;
    curves.m_DenseClip.m_SampleRate = 2.0f;
    curves.m_DenseClip.m_SampleArray = {0.0f, 1.0f, 4.0f};
    curves.m_ConstantClip.data = {7.0f, 8.0f};
    auto muscle = MuscleClipBlob();
    muscle.SetClip(curves);
    muscle->m_IndexArray[0] = 0;
    muscle->m_ValueArrayDelta.Assign(muscle.Allocator(),
                                     {{0.0f, 2.0f}, {0.0f, 5.0f}, {0.0f, 4.0f}, {7.0f, 7.0f}, {8.0f, 8.0f}});
    AnimationClip::ClipBindingConstant bindings;
    bindings.genericBindings.push_back({0x1234u, kBindPosition, 0, 4, 0, 0});
    bindings.genericBindings.push_back({0x5678u, 0xABCDu, 0, 108, 0, 0});
    clip.SetMuscleClip(std::move(muscle), 1024, bindings);
    clip.SetCompressed(compressed);
}

// The first run of 32-bit words in bytes; npos when absent.
size_t FindClipWords(const fuzz::Bytes& bytes, const std::vector<uint32_t>& words)
{
    const size_t length = words.size() * 4;
    for (size_t at = 0; at + length <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, words.data(), length) == 0)
            return at;
    return std::string::npos;
}

uint32_t ClipWord(const char (&four)[5])
{
    uint32_t word;
    std::memcpy(&word, four, 4);
    return word;
}

// Clips beyond the filled pair: every curve kind with a reference mapping and events of every
// argument, plain and compressed; and the lies a damaged file tells (a rotation count of 2^31, a
// blob size of 4 GB, a stream key past its curve count, 2^32 - 1 compressed times of no bits, alone
// and with as many values).
void WriteClipSeeds(const std::string& folder, size_t classIndex)
{
    using namespace velkran::animation;
    const auto fill = [](AnimationClip& clip, bool compressed)
    {
        FillClip(clip, compressed);
        AnimationClip::Vector3Curve vector;
        vector.path = "Root/Arm/Hand";
        vector.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 1.0f, 1.0f)));
        vector.curve.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(2.0f, 1.0f, 1.0f)));
        clip.GetScaleCurves().push_back(vector);
        clip.GetEulerCurves().push_back(vector);
        AnimationClip::FloatCurve value;
        value.attribute = "m_Intensity";
        value.path = "Lamp";
        value.classID = 108;
        value.curve.AddKey(Keyframe(0.25f, 4.0f));
        clip.GetFloatCurves().push_back(value);
        AnimationClip::PPtrCurve reference;
        reference.attribute = "m_Sprite";
        reference.classID = 212;
        reference.curve.push_back({0.5f, 2});
        clip.GetPPtrCurves().push_back(reference);
        AnimationClip::ClipBindingConstant bindings = clip.GetBindingConstant();
        bindings.genericBindings.push_back({0x9ABCu, 0x1111u, 0, 212, 0, 1});
        bindings.pptrCurveMapping.push_back(2);
        clip.SetMuscleClip(MuscleClipBlob(*clip.GetRuntimeAsset()), 1024, bindings);
        AnimationEvent event;
        event.time = 0.75f;
        event.functionName = "Land";
        event.stringParameter = "left";
        event.floatParameter = 1.5f;
        event.intParameter = 3;
        event.objectReferenceParameter = 2;
        event.messageOptions = 1;
        clip.GetEvents().push_back(event);
    };
    const auto write = [&](const std::string& name, const auto& change, const auto& patch)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(Produce(TypeOf<AnimationClip>()));
        change(*clip);
        fuzz::Bytes stored[2] = {Write<false>(*clip), Write<true>(*clip)};
        DestroySingleObject(clip);
        for (int swapped = 0; swapped < 2; ++swapped)
            if (!patch(stored[swapped], swapped == 1))
                return;
        for (uint8_t mode = 0; mode < 3; ++mode)
        {
            fuzz::Bytes seed{uint8_t(classIndex), mode};
            fuzz::Append(seed, stored[mode == 1 ? 1 : 0]);
            fuzz::WriteSeed(folder, "AnimationClip-" + name + "-" + std::to_string(mode), seed);
        }
    };
    const auto none = [](fuzz::Bytes&, bool) { return true; };
    // found: the stored words in the file's order (a swapped file's numbers byte-reversed); lies:
    // the index of a word among them and the number told there instead.
    const auto replace = [](fuzz::Bytes& bytes, bool swapped, const std::vector<uint32_t>& found,
                            std::initializer_list<std::pair<size_t, uint32_t>> lies)
    {
        const size_t at = FindClipWords(bytes, found);
        if (at == std::string::npos)
            return false;
        for (const auto& [word, lie] : lies)
        {
            const uint32_t stored = swapped ? __builtin_bswap32(lie) : lie;
            std::memcpy(bytes.data() + at + word * 4, &stored, 4);
        }
        return true;
    };
    for (const bool compressed : {false, true})
        write(
            "every-kind-" + std::to_string(int(compressed)), [&](AnimationClip& clip) { fill(clip, compressed); },
            none);
    write(
        "particle-properties", [](AnimationClip& clip) { fuzz::FillParticlePropertyClip(clip); }, none);
    // The rotation count: the first count after the (empty) name and the three flags.
    write(
        "rotation-count-2^31", [&](AnimationClip& clip) { fill(clip, false); },
        [&](fuzz::Bytes& bytes, bool swapped)
        {
            const uint32_t one = swapped ? __builtin_bswap32(1u) : 1u;
            if (bytes.size() < 12 || std::memcmp(bytes.data() + 8, &one, 4) != 0)
                return false;
            const uint32_t lie = swapped ? __builtin_bswap32(0x80000000u) : 0x80000000u;
            std::memcpy(bytes.data() + 8, &lie, 4);
            return true;
        });
    write(
        "blob-size-4GB",
        [&](AnimationClip& clip)
        {
            fill(clip, false);
            clip.SetMuscleClip(MuscleClipBlob(*clip.GetRuntimeAsset()), 0xFFFFFFFFu, clip.GetBindingConstant());
        },
        none);
    write(
        "key-past-curve-count",
        [&](AnimationClip& clip)
        {
            fill(clip, false);
            auto muscle = MuscleClipBlob(*clip.GetRuntimeAsset());
            muscle->m_Clip->m_StreamedClip.data[2] = 9;
            clip.SetMuscleClip(std::move(muscle), 1024, clip.GetBindingConstant());
        },
        none);
    // One key at 0: its single time difference packs in no bits, so the lying count has no bytes
    // to be checked against. The compressed record after its path "Root/Arm": the times' count, byte
    // count and bit size (0, padded), then the values' count and byte count. Once the time count
    // lies alone, once time and value counts lie alike (which a check for unequal counts misses).
    const auto oneKeyAtZero = [&](AnimationClip& clip)
    {
        fill(clip, true);
        clip.GetRotationCurves()[0].curve.GetKeys().resize_initialized(1, KeyframeTpl<Quaternionf>());
        clip.GetRotationCurves()[0].curve.GetKey(0) =
            KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    };
    const auto compressedRecord = [](bool swapped)
    {
        const auto number = [&](uint32_t value) { return swapped ? __builtin_bswap32(value) : value; };
        return std::vector<uint32_t>{number(8), ClipWord("Root"), ClipWord("/Arm"), number(1), 0,
                                     0,         number(1),        number(4)};
    };
    const size_t kTimeCount = 3;
    const size_t kValueCount = 6;
    write("compressed-times-2^32-1", oneKeyAtZero,
          [&](fuzz::Bytes& bytes, bool swapped) {
              return replace(bytes, swapped, compressedRecord(swapped), {{kTimeCount, 0xFFFFFFFFu}});
          });
    write("compressed-times-and-values-2^32-1", oneKeyAtZero,
          [&](fuzz::Bytes& bytes, bool swapped)
          {
              return replace(bytes, swapped, compressedRecord(swapped),
                             {{kTimeCount, 0xFFFFFFFFu}, {kValueCount, 0xFFFFFFFFu}});
          });
}

// What an Animator does with a read clip: samples it forward, back, far past its end, at
// +-infinity and at NaN, taking each step's root motion and human pose as a clip node does, as
// read and looping with its loop blended, both ways round (backwards with motion cycles applied).
void SampleReadClip(AnimationClip& clip)
{
    using namespace velkran::animation;
    const ClipMuscleConstant* muscle = clip.GetRuntimeAsset();
    if (muscle == nullptr)
        return;
    ClipMuscleConstant looping(*muscle);
    looping.m_LoopTime = true;
    looping.m_LoopBlend = true;
    ClipMemory* memory = CreateClipMemory(*muscle->m_Clip);
    ClipOutput* output = CreateClipOutput(*muscle->m_Clip);
    ClipOutput* previous = CreateClipOutput(*muscle->m_Clip);
    float last = 0.0f;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    for (const float time :
         {0.25f, 0.75f, 0.1f, 1.5e9f, kInfinity, -2.5f, -kInfinity, std::numeric_limits<float>::quiet_NaN()})
    {
        ClipInput input;
        input.m_Time = time;
        std::copy_n(output->m_Values.begin(), std::min(previous->m_Values.size(), output->m_Values.size()),
                    previous->m_Values.begin());
        EvaluateClip(*muscle->m_Clip, input, *memory, *output);
        const uint32_t count = uint32_t(std::min(previous->m_Values.size(), output->m_Values.size()));
        for (const ClipMuscleConstant* settings : {muscle, static_cast<const ClipMuscleConstant*>(&looping)})
            for (const float speed : {1.0f, -1.0f})
            {
                // The root motion of the step from the last time to this one.
                ClipMuscleInput step;
                step.m_PreviousTime = last;
                step.m_Time = time;
                step.m_Speed = speed;
                step.m_ApplyMotionCycles = speed < 0.0f;
                step.m_Mirror = speed < 0.0f;
                MotionOutput motion;
                EvaluateRootMotion(*settings, step, previous->m_Values.data(), output->m_Values.data(), count, motion,
                                   true);
                velkran::human::HumanPose pose;
                EvaluateHumanPose(*settings, step, output->m_Values.data(), count, pose, &motion.m_RootX);
            }
        last = time;
    }
    DestroyClipOutput(previous);
    DestroyClipOutput(output);
    DestroyClipMemory(memory);
}

// Avatars as the avatar builder makes them: a humanoid of a small figure (with a finger on each
// hand, so both hands) and a generic avatar whose root-motion chain runs to the left foot.
void WriteBuiltAvatarSeeds(const std::string& folder, size_t classIndex, const std::string& name)
{
    struct Joint
    {
        const char* name;
        int parent;
        float x, y;
    };
    const Joint joints[] = {{"Figure", -1, 0, 0},
                            {"Armature", 0, 0, 0},
                            {"Hips", 1, 0, 1},
                            {"Spine", 2, 0, 0.3f},
                            {"Head", 3, 0, 0.4f},
                            {"LeftUpperLeg", 2, -0.1f, 0},
                            {"LeftLowerLeg", 5, 0, -0.45f},
                            {"LeftFoot", 6, 0, -0.45f},
                            {"RightUpperLeg", 2, 0.1f, 0},
                            {"RightLowerLeg", 8, 0, -0.45f},
                            {"RightFoot", 9, 0, -0.45f},
                            {"LeftUpperArm", 3, -0.2f, 0.3f},
                            {"LeftLowerArm", 11, -0.25f, 0},
                            {"LeftHand", 12, -0.25f, 0},
                            {"Left Index Proximal", 13, -0.08f, 0},
                            {"RightUpperArm", 3, 0.2f, 0.3f},
                            {"RightLowerArm", 15, 0.25f, 0},
                            {"RightHand", 16, 0.25f, 0},
                            {"Right Index Proximal", 17, 0.08f, 0}};
    std::vector<Transform*> transforms;
    HumanDescription description;
    for (const Joint& joint : joints)
    {
        Transform* t = CreateGameObject(joint.name, "Transform", nullptr).QueryComponent<Transform>();
        if (joint.parent >= 0)
        {
            t->SetParent(transforms[size_t(joint.parent)]);
            if (joint.parent > 0)
            {
                HumanBone bone(joint.name);
                bone.m_BoneName = joint.name;
                description.m_Human.push_back(bone);
            }
        }
        t->SetLocalPosition(Vector3f(joint.x, joint.y, 0.0f));
        transforms.push_back(t);
    }
    GameObject& figure = transforms[0]->GetGameObject();
    AvatarBuilder::Options humanoid;
    humanoid.avatarType = AvatarBuilder::kHumanoid;
    AvatarBuilder::Options generic;
    description.m_RootMotionBoneName = "LeftFoot";
    for (const AvatarBuilder::Options& options : {humanoid, generic})
    {
        auto* avatar = static_cast<Avatar*>(Produce(s_Classes[classIndex]));
        if (avatar == nullptr)
            break;
        if (AvatarBuilder::BuildAvatar(*avatar, figure, description, options).empty())
            WriteSeedsOf(folder, classIndex,
                         name + (options.avatarType == humanoid.avatarType ? "-built-humanoid" : "-built-generic"),
                         *avatar);
        DestroySingleObject(avatar);
    }
    DestroyObjectHighLevel(&figure);
}

// Each class's own stored form of a fresh object, in both byte orders and for the safe read; of
// filled meshes, textures and clips; and of the sample game's assets.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    FindAssetClasses();
    WriteSampleGameSeeds(folder);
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
        // Texture coordinates a raycast reads, in channel 1 stored as half floats or one float.
        if (s_Classes[i] == TypeOf<Mesh>())
            for (const VertexChannelFormat format : {kChannelFormatFloat16, kChannelFormatFloat})
            {
                Mesh* mesh = static_cast<Mesh*>(Produce(s_Classes[i]));
                FillMesh(*mesh, 0);
                mesh->CreateCustomFormatChannel(kShaderChannelTexCoord1, format, format == kChannelFormatFloat ? 1 : 2);
                WriteSeedsOf(folder, i, name + "-uv1-" + (format == kChannelFormatFloat ? "float1" : "half2"), *mesh);
                DestroySingleObject(mesh);
            }
        if (s_Classes[i] == TypeOf<AnimationClip>())
            for (const bool compressed : {false, true})
            {
                AnimationClip* clip = static_cast<AnimationClip*>(Produce(s_Classes[i]));
                FillClip(*clip, compressed);
                WriteSeedsOf(folder, i, name + "-filled-" + std::to_string(int(compressed)), *clip);
                DestroySingleObject(clip);
            }
        if (s_Classes[i] == TypeOf<AnimationClip>())
            WriteClipSeeds(folder, i);
        if (s_Classes[i] == TypeOf<MovieTexture>())
            for (const int channels : {0, 1})
            {
                // A two-frame movie, with and without its sound, whole and cut short.
                TestMovieOptions options;
                options.frames = {SolidMovieFrame(81, 90, 240), SolidMovieFrame(41, 240, 110)};
                options.channels = channels;
                options.seconds = 0.5f;
                const std::vector<uint8_t> bytes = EncodeTestMovie(options);
                for (const bool cut : {false, true})
                {
                    auto* movie = static_cast<MovieTexture*>(Produce(s_Classes[i]));
                    movie->SetMovieData(bytes.data(), cut ? bytes.size() / 2 : bytes.size());
                    WriteSeedsOf(folder, i, name + "-" + std::to_string(channels) + (cut ? "-cut" : "-filled"), *movie);
                    DestroySingleObject(movie);
                }
            }
        if (s_Classes[i] == TypeOf<SubstanceArchive>())
        {
            // A package with every node kind, as its archive stores it.
            auto* archive = static_cast<SubstanceArchive*>(Produce(s_Classes[i]));
            archive->SetPackageData(SubstancePackageBytes(MakeEveryNodeSubstancePackage(5)));
            WriteSeedsOf(folder, i, name + "-every-node", *archive);
            DestroySingleObject(archive);
        }
        if (s_Classes[i] == TypeOf<ProceduralMaterial>())
            WriteFilledProceduralMaterialSeeds(folder, i, name);
        if (s_Classes[i] == TypeOf<ProceduralTexture>())
            WriteFilledProceduralTextureSeeds(folder, i, name);
        if (s_Classes[i] == TypeOf<AnimatorController>())
        {
            // Two states and a trigger transition between them, over two clip references.
            AnimatorController* controller = static_cast<AnimatorController*>(Produce(s_Classes[i]));
            Object* clips[2] = {Produce(TypeOf<AnimationClip>()), Produce(TypeOf<AnimationClip>())};
            SetTestController(*controller, TestControllerDescription(),
                              {static_cast<AnimationClip*>(clips[0]), static_cast<AnimationClip*>(clips[1])});
            WriteSeedsOf(folder, i, name + "-two-states", *controller);
            // And with selectors that lead round in a cycle, reached from any state on exit time.
            velkran::animation::ControllerConstant constant =
                velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
            namespace sm = velkran::statemachine;
            sm::StateMachineConstant& machine = constant.m_StateMachineArray[0];
            sm::SelectorStateConstant first, second;
            sm::SelectorTransitionConstant toSecond, toFirst;
            toSecond.m_Destination = sm::kSelectorStateEncodeKey + 1;
            toFirst.m_Destination = sm::kSelectorStateEncodeKey + 0;
            first.m_TransitionConstantArray.Assign(TestControllerBlocks(), {toSecond});
            second.m_TransitionConstantArray.Assign(TestControllerBlocks(), {toFirst});
            machine.m_SelectorStateConstantArray.Assign(TestControllerBlocks(), {first, second});
            sm::TransitionConstant any;
            any.m_DestinationState = sm::kSelectorStateEncodeKey;
            any.m_HasExitTime = true;
            any.m_ExitTime = 0.5f;
            machine.m_AnyStateTransitionConstantArray.Assign(TestControllerBlocks(), {any});
            controller->SetAsset(constant);
            WriteSeedsOf(folder, i, name + "-selector-cycle", *controller);
            DestroySingleObject(controller);
            for (Object* clip : clips)
                DestroySingleObject(clip);
            // A 1D blend tree, an interruptible transition and a freeform 2D tree over four clips.
            AnimatorController* blended = static_cast<AnimatorController*>(Produce(s_Classes[i]));
            std::vector<AnimationClip*> blendClips;
            for (int c = 0; c < 4; ++c)
                blendClips.push_back(static_cast<AnimationClip*>(Produce(TypeOf<AnimationClip>())));
            SetBlendTestController(*blended, blendClips);
            WriteSeedsOf(folder, i, name + "-blend-tree", *blended);
            velkran::animation::ControllerConstant planar =
                velkran::animation::DeepCopy(*blended->GetAsset(), TestControllerBlocks());
            velkran::animation::BlendTreeNodeConstant& root =
                planar.m_StateMachineArray[0].m_StateConstantArray[0].m_BlendTreeConstantArray[0].m_NodeArray[0];
            root.m_BlendType = velkran::animation::kBlendFreeformDirectional2d;
            root.m_BlendEventYID = AnimatorNameID("Speed");
            TestSubRecord(root.m_Blend2dData)
                .m_ChildPositionArray.Assign(TestControllerBlocks(), {Vector2f(0.0f, 1.0f), Vector2f(1.0f, 0.0f)});
            velkran::animation::PrecomputeFreeform(root.m_BlendType, TestSubRecord(root.m_Blend2dData),
                                                   TestControllerBlocks());
            blended->SetAsset(planar);
            WriteSeedsOf(folder, i, name + "-freeform-tree", *blended);
            DestroySingleObject(blended);
            for (AnimationClip* clip : blendClips)
                DestroySingleObject(clip);
        }
        if (s_Classes[i] == TypeOf<AudioMixer>())
        {
            // The tests' mixer with its constant, and its stored form with a snapshot count far
            // past the bytes.
            TestMixerAsset mixer;
            if (MakeTestMixerAsset(TestMixerSettings(), mixer))
            {
                WriteSeedsOf(folder, i, name + "-test-mixer", *mixer.mixer);
                // Its groups (the master with its two children) and snapshots as stored.
                const size_t groupClass = ClassIndex(TypeOf<AudioMixerGroup>());
                const size_t snapshotClass = ClassIndex(TypeOf<AudioMixerSnapshot>());
                for (size_t g = 0; g < mixer.groups.size(); ++g)
                    WriteSeedsOf(folder, groupClass, "AudioMixerGroup-test-" + std::to_string(g), *mixer.groups[g]);
                for (size_t n = 0; n < mixer.snapshots.size(); ++n)
                    WriteSeedsOf(folder, snapshotClass, "AudioMixerSnapshot-test-" + std::to_string(n),
                                 *mixer.snapshots[n]);
                fuzz::Bytes stored = WriteStoredTestMixer(TestMixerSettings(), mixer);
                const size_t snapshots = 12 + 2 * 12;
                if (stored.size() > snapshots + 4)
                {
                    const uint32_t lie = 0x7FFFFFF0u;
                    std::memcpy(&stored[snapshots], &lie, 4);
                    fuzz::Bytes seed{uint8_t(i), 0};
                    fuzz::Append(seed, stored);
                    fuzz::WriteSeed(folder, name + "-lying-snapshot-count", seed);
                }
            }
            const std::vector<int> made = mixer.InstanceIDs();
            for (auto id = made.rbegin(); id != made.rend(); ++id)
                DestroySingleObject(Object::IDToPointer(*id));
        }
        if (s_Classes[i] == TypeOf<AnimatorOverrideController>())
        {
            // Overrides of both clips of a two-state controller.
            Object* clips[3] = {Produce(TypeOf<AnimationClip>()), Produce(TypeOf<AnimationClip>()),
                                Produce(TypeOf<AnimationClip>())};
            AnimatorController* controller = static_cast<AnimatorController*>(Produce(TypeOf<AnimatorController>()));
            auto* override = static_cast<AnimatorOverrideController*>(Produce(s_Classes[i]));
            clips[0]->SetName("Idle");
            SetTestController(*controller, TestControllerDescription(),
                              {static_cast<AnimationClip*>(clips[0]), static_cast<AnimationClip*>(clips[1])});
            override->SetAnimatorController(controller);
            clips[1]->SetName("Walk");
            override->SetClip("Idle", static_cast<AnimationClip*>(clips[2]));
            override->SetClip("Walk", static_cast<AnimationClip*>(clips[0]));
            WriteSeedsOf(folder, i, name + "-two-overrides", *override);
            // Latest first.
            for (Object* made : std::initializer_list<Object*>{override, controller, clips[2], clips[1], clips[0]})
                DestroySingleObject(made);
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
        if (s_Classes[i] == TypeOf<TerrainData>())
        {
            // Details over 2 x 2 patches of 8 samples (two prototypes, one layer each) and three trees
            // of two prototypes: the counts the reader must not trust.
            TerrainData* data = static_cast<TerrainData*>(Produce(s_Classes[i]));
            data->GetHeightmap().SetResolution(33);
            DetailDatabase& details = data->GetDetailDatabase();
            details.SetDetailResolution(2, 8);
            details.GetDetailPrototypes().resize(2);
            std::vector<int> counts(16 * 16, 3);
            details.SetLayer(0, 0, 16, 8, 0, counts.data());
            details.SetLayer(4, 4, 8, 8, 1, counts.data());
            TreeDatabase& trees = data->GetTreeDatabase();
            trees.GetTreePrototypes().resize(2);
            for (int t = 0; t < 3; ++t)
            {
                TreeInstance tree;
                tree.position = Vector3f(0.25F * float(t + 1), 0.0F, 0.5F);
                tree.index = t % 2;
                trees.GetInstances().push_back(tree);
            }
            WriteSeedsOf(folder, i, name + "-details-and-trees", *data);
            DestroySingleObject(data);
        }
        if (s_Classes[i] == TypeOf<SpeedTreeWindAsset>())
            fuzz::WriteSpeedTreeWindSeeds(folder, uint8_t(i), &Write<false>, &Write<true>);
        if (s_Classes[i] == TypeOf<TerrainData>())
            if (TerrainData* data = static_cast<TerrainData*>(Produce(s_Classes[i])))
            {
                fuzz::WriteTerrainTreeSeeds(*data, name,
                                            [&](const std::string& seed, TerrainData& asset)
                                            { WriteSeedsOf(folder, i, seed, asset); });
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
                // The second carries a height mesh over its second tile.
                if (tiles == 2)
                    data->SetHeightMeshes({WriteNavMeshGridHeightMesh(grid, [](float x, float) { return 0.1F * x; })});
                WriteSeedsOf(folder, i, name + "-tiles-" + std::to_string(tiles), *data);
                DestroySingleObject(data);
            }
        if (s_Classes[i] == TypeOf<TextRendering::Font>())
        {
            // Dynamic fonts: one carrying a font file (read into FreeType when it wakes), one
            // naming families with fallback fonts and no file.
            std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf", std::ios::binary);
            const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const bool embedded : {true, false})
            {
                TextRendering::Font* font = static_cast<TextRendering::Font*>(Produce(s_Classes[i]));
                font->Reset();
                font->GetImpl().m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
                font->GetImpl().m_FontSize = 14.0F;
                font->m_FontNames = {"DejaVu Sans", "DejaVu Sans Bold"};
                if (embedded)
                    font->m_FontData = file;
                else
                    font->m_FallbackFonts = {PPtr<TextRendering::Font>(2), PPtr<TextRendering::Font>(4)};
                WriteSeedsOf(folder, i, name + (embedded ? "-embedded" : "-fallbacks"), *font);
                DestroySingleObject(font);
            }
            // Bitmap fonts of the stored versions 1 to 4 and grid fonts, each in its own layout.
            const std::vector<std::pair<std::string, StoredFontRecord>> older = SampleOlderFontRecords();
            for (size_t layout = 0; layout < older.size(); ++layout)
            {
                fuzz::Bytes seed{uint8_t(i), kOlderFontLayoutMode, uint8_t(layout)};
                fuzz::Append(seed, WriteFontRecord(older[layout].second).bytes);
                fuzz::WriteSeed(folder, older[layout].first, seed);
            }
        }
        if (s_Classes[i] == TypeOf<OcclusionCullingData>())
        {
            // A corridor of three cells with a baked cube in each and two scenes' table entries.
            OcclusionBake bake = MakeOcclusionCorridor(3);
            for (uint32_t c = 0; c < 3; ++c)
                bake.objects.push_back({{10.0F * float(c) + 4, -1, -1}, {10.0F * float(c) + 6, 1, 1}, int32_t(c), {c}});
            const std::vector<uint8_t> tome = WriteOcclusionTome(bake);
            OcclusionCullingData* data = static_cast<OcclusionCullingData*>(Produce(s_Classes[i]));
            data->SetUmbraTome(tome.data(), int(tome.size()));
            dynamic_array<OcclusionScene> scenes;
            scenes.push_back({0, 2, 0, 1, TavloGUID(1, 2, 3, 4)});
            scenes.push_back({2, 1, 1, 1, TavloGUID(5, 6, 7, 8)});
            data->SetScenes(scenes);
            WriteSeedsOf(folder, i, name + "-corridor", *data);
            DestroySingleObject(data);
        }
        if (s_Classes[i] == TypeOf<Flare>())
        {
            // Filled flares over the fixed layouts and a grid, with several elements each.
            for (const int32_t layout : {0, 1, 3})
            {
                Flare* flare = static_cast<Flare*>(Produce(s_Classes[i]));
                FillSampleFlare(*flare, layout, 3 + layout);
                WriteSeedsOf(folder, i, name + "-layout-" + std::to_string(layout), *flare);
                DestroySingleObject(flare);
            }
        }
        if (s_Classes[i] == TypeOf<Avatar>())
            WriteBuiltAvatarSeeds(folder, i, name);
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

namespace
{
// A mesh collider made from the mesh, hit through its first triangle's centre along each axis from
// both sides, and the texture coordinates of every hit read from both channels.
void RaycastMeshCollider(Mesh& mesh)
{
    uint32_t corners[3];
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (GetDynamicsScene() == nullptr || !mesh.ExtractTriangle(0, corners) || vertexCount == 0)
        return;
    std::vector<Vector3f> positions(vertexCount);
    mesh.ExtractVertexArray(positions.data());
    Vector3f centre(0, 0, 0);
    for (const uint32_t corner : corners)
        centre += corner < vertexCount ? positions[corner] / 3.0F : Vector3f(0, 0, 0);
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* saved = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
    manager->SetQueriesHitBackfaces(true);
    GameObject& go = CreateGameObjectWithHideFlags("Ground", true, 0, "Transform", nullptr);
    if (AddComponent(go, "MeshCollider") != nullptr)
    {
        MeshCollider& collider = *go.QueryComponent<MeshCollider>();
        collider.SetSharedMesh(&mesh);
        const Vector3f axes[3] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis};
        for (const Vector3f& axis : axes)
            for (const float side : {1.0F, -1.0F})
            {
                RaycastHit hit;
                if (std::isfinite(centre.x + centre.y + centre.z) &&
                    collider.Raycast(Ray(centre - axis * side * 100.0F, axis * side), 200.0F, hit))
                    for (const int channel : {0, 1})
                        CalculateRaycastTexcoord(&collider, hit.textureCoord, hit.point, uint32_t(hit.faceIndex),
                                                 channel);
            }
    }
    DestroyObjectHighLevel(&go);
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, saved);
    DestroySingleObject(manager);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_Classes.empty())
        return 0;
    fuzz::Input input(data, size);
    const Tavlo::Type* type = s_Classes[input.Byte() % s_Classes.size()];
    // The older font layouts and the older field names take mode bytes of their own, so that every
    // other byte keeps its mode.
    const uint8_t modeByte = input.Byte();
    const uint8_t mode = modeByte == kOlderFontLayoutMode ? 3 : modeByte == kOlderFieldNamesMode ? 4 : modeByte % 3;
    const uint8_t olderLayout = mode == 3 ? input.Byte() : 0;
    const fuzz::Bytes stored = input.Rest();
    BlockedBytes bytes(stored, 64);
    Object* object = Produce(type);
    if (object == nullptr)
        return 0;
    if (mode >= 2)
    {
        TypeTree tree;
        if (mode == 3)
        {
            static const std::vector<std::pair<std::string, StoredFontRecord>> s_Older = SampleOlderFontRecords();
            tree = WriteFontRecord(s_Older[olderLayout % s_Older.size()].second).layout;
        }
        else
            GenerateTypeTree(*object, tree, kNoTransferInstructionFlags);
        if (mode == 4)
            RenameToOlderFields(*type, tree);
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
    if (type == TypeOf<AnimationClip>())
        SampleReadClip(*static_cast<AnimationClip*>(object));
    if (type == TypeOf<SpeedTreeWindAsset>())
        fuzz::BlowSpeedTreeWind(*static_cast<SpeedTreeWindAsset*>(object));
    if (type == TypeOf<Mesh>())
        RaycastMeshCollider(*static_cast<Mesh*>(object));
    if (type == TypeOf<AnimatorController>())
        fuzz::RunController(*static_cast<AnimatorController*>(object));
    if (type == TypeOf<AudioMixerGroup>())
    {
        // A stored tree may loop back to itself: the walk still ends.
        auto* group = static_cast<AudioMixerGroup*>(object);
        group->m_Children.push_back(PPtr<AudioMixerGroup>(group));
        std::vector<PPtr<AudioMixerGroup>> found;
        group->GetGroupInGUIDListRecursive({group->m_GroupID, group->m_GroupID}, found);
    }
    DestroySingleObject(object);
    return 0;
}
