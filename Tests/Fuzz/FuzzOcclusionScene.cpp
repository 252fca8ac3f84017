// Baked occlusion data as a scene brings it: the active scene's occlusion settings (their scene
// GUID, static renderers and portals from the input) name a data asset whose stored record (tome
// and scene table, in any of the loader's read forms, FuzzRecord.h) comes from the input. The
// settings' arrival asks for the static part, the next camera render builds it (renderers taking
// their baked places, portals bound to gates) and a camera in the corridor culls, closes the
// portals the input names and culls again; then the settings and the data go.
// Input: camera x (byte / 4), portal mask, GUID selector, renderer count and that many renderer
// bytes, portal count and that many portal bytes (a byte names object byte % 8, or none above 200),
// then the data asset's record.
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/OcclusionBakeWriter.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
const int kObjects = 8;
const TavloGUID kSceneGUID(11, 22, 33, 44);

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The corridor of five cells with a baked object in each of the first eight places.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    OcclusionBake bake = MakeOcclusionCorridor(5);
    for (int i = 0; i < kObjects; ++i)
    {
        const float x = 2.0F + 6.0F * float(i);
        bake.objects.push_back({{x, -0.5F, -0.5F}, {x + 1, 0.5F, 0.5F}, int32_t(i), {uint32_t(x / 10)}});
    }
    const std::vector<uint8_t> tome = WriteOcclusionTome(bake);
    OcclusionCullingData* data = Produce<OcclusionCullingData>();
    data->SetUmbraTome(tome.data(), int(tome.size()));
    dynamic_array<OcclusionScene> table;
    table.push_back({0, kObjects, 0, 4, kSceneGUID});
    data->SetScenes(table);
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
        for (const uint8_t doors : {0x00, 0x02})
        {
            fuzz::Bytes seed = {4, doors, 0, kObjects};
            for (int i = 0; i < kObjects; ++i)
                seed.push_back(uint8_t(i));
            seed.insert(seed.end(), {4, 0, 1, 2, 3});
            seed.push_back(form);
            if (form == fuzz::kRecordSafeStoredLayout)
            {
                TypeTree tree;
                GenerateTypeTree(*data, tree, kNoTransferInstructionFlags);
                fuzz::Append(seed, fuzz::StoredLayout(tree));
            }
            fuzz::Append(seed, form == fuzz::kRecordStreamedSwapped ? fuzz::WriteRecord<true>(*data)
                                                                    : fuzz::WriteRecord<false>(*data));
            fuzz::WriteSeed(folder, "corridor-form" + std::to_string(form) + "-doors" + std::to_string(doors), seed);
        }
    DestroySingleObject(data);
}

GameObject* s_Camera = nullptr;
Mesh* s_Cube = nullptr;

int Named(uint8_t byte, const std::vector<int>& ids)
{
    return byte > 200 ? 0 : ids[byte % ids.size()];
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    s_Camera = &CreateGameObject("camera", "Transform", "Camera", nullptr);
    s_Cube = SampleScene::MakeCubeMesh();
    s_Camera->QueryComponentTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Vector3f(1, 0, 0)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Camera* camera = s_Camera->QueryComponent<Camera>();
    if (GetIUmbra() == nullptr || camera == nullptr)
        return 0;
    fuzz::Input input(bytes, size);
    const float cameraX = float(input.Byte()) / 4.0F;
    const uint8_t closedDoors = input.Byte();
    const bool ownGUID = input.Byte() == 0;

    std::vector<int> objects, renderers, portals;
    for (int i = 0; i < kObjects; ++i)
    {
        GameObject& cube =
            CreateGameObject("cube", "Transform", "MeshFilter", "MeshRenderer", "OcclusionPortal", nullptr);
        objects.push_back(cube.GetInstanceID());
        cube.QueryComponentTransform()->SetPosition(Vector3f(2.5F + 6.0F * float(i), 0.0F, 0.0F));
        cube.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(s_Cube));
        renderers.push_back(cube.QueryComponent<MeshRenderer>()->GetInstanceID());
        portals.push_back(cube.QueryComponent<OcclusionPortal>()->GetInstanceID());
    }
    OcclusionCullingData* data = Produce<OcclusionCullingData>();
    OcclusionCullingSettings* settings = Produce<OcclusionCullingSettings>();
    settings->SetSceneGUID(ownGUID ? kSceneGUID : TavloGUID(1, 0, 0, 0));
    for (int i = 0, count = input.Byte(); i < count; ++i)
        settings->GetStaticRenderers().push_back(PPtr<Renderer>(Named(input.Byte(), renderers)));
    for (int i = 0, count = input.Byte(); i < count; ++i)
        settings->GetPortals().push_back(PPtr<OcclusionPortal>(Named(input.Byte(), portals)));
    if (fuzz::ReadRecord(*data, input))
    {
        settings->SetOcclusionCullingData(data);
        SetManagerPtrInContext(ManagerContext::kOcclusionCullingSettings, settings);
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The frame's renderer update brings the new renderers into the scene.
        Renderer::UpdateAllRenderersInternal(true);
        s_Camera->QueryComponentTransform()->SetPosition(Vector3f(cameraX, 0.0F, 0.0F));
        RendererScene::BeginCameraRender();
        {
            CullResults results;
            camera->Cull(results, 0);
        }
        for (int i = 0; i < kObjects; ++i)
            if (auto* portal = dynamic_cast<OcclusionPortal*>(Object::IDToPointer(portals[size_t(i)])))
                portal->SetIsOpen((closedDoors & (1 << i)) == 0);
        {
            CullResults results;
            camera->Cull(results, 0);
        }
        RendererScene::EndCameraRender();
    }
    DestroySingleObject(settings);
    DestroySingleObject(data);
    fuzz::DestroyObjectsOf(objects);
    RendererScene::BeginCameraRender();
    RendererScene::EndCameraRender();
    return 0;
}
