#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/UmbraModule.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshObstacleForms.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/OcclusionBakeWriter.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/SkyAndFilterAssets.h"

using namespace SampleGameObjects;

bool WriteSampleGame(const std::string& folder, const SampleGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;

    // The script manager and the script assets it lists.
    MonoManager& manager = *made.Asset<MonoManager>();
    const std::string extraAssembly = options.extraAssemblyPath.substr(options.extraAssemblyPath.rfind('/') + 1);
    std::vector<std::string> assemblies = {"TavloEngine.dll", "", kGameAssembly};
    if (!extraAssembly.empty())
        assemblies.push_back(extraAssembly);
    manager.SetAssemblyNames(assemblies);
    MonoScript& turner = MakeScript(made, manager, "Turner");
    MonoScript& mover = MakeScript(made, manager, "ArrowKeyMover");
    MonoScript* crateScript = options.crate ? &MakeScript(made, manager, "Crate") : nullptr;
    MonoScript* labelScript = options.crate ? &MakeScript(made, manager, "BounceLabel") : nullptr;
    MonoScript* doorScript = options.crate ? &MakeScript(made, manager, "Door") : nullptr;
    MonoScript* buttonScript = options.crate ? &MakeScript(made, manager, "DoorButton") : nullptr;
    // The bounce label's canvas, which the made objects do not hold.
    std::unique_ptr<GameObject, void (*)(GameObject*)> canvasObject(nullptr,
                                                                    [](GameObject* go) { DestroyObjectHighLevel(go); });
    MonoScript* restCounter = options.fallingBoxes > 0 ? &MakeScript(made, manager, "RestCounter") : nullptr;
    // The further scripts, one asset per class, after the game's own in the shared assets.
    std::map<std::string, MonoScript*> extraScripts;
    for (const SampleGameOptions::ScriptedObject& object : options.extraScriptedObjects)
        for (const std::string& className : object.classNames)
            if (extraScripts.count(className) == 0)
                extraScripts[className] = &MakeScript(made, manager, className.c_str(), options.extraNamespace.c_str(),
                                                      extraAssembly.c_str());

    // The scene's assets: the lit textured shader with its GLSL programs, a checker texture decoded
    // from PNG bytes, the cube mesh, and two materials (the checker, and plain orange).
    SampleScene::StoredShader litShader =
        options.lights ? SampleScene::MakeLitTexturedShadowCastingShader() : SampleScene::MakeLitTexturedShader();
    if (options.refusedLitShaderTable && !litShader.decompressedLengths.empty())
        litShader.decompressedLengths[0] = litShader.compressedLengths[0] * 1024;
    const std::vector<uint8_t> shaderBytes = SampleScene::WriteStoredShader(litShader);
    TypeTree shaderLayout;
    GenerateTypeTree(litShader, shaderLayout, TransferInstructionFlags(kTransferReadingSerializedFileOptions));
    Shader* shader = made.Keep(SampleScene::LoadStoredShader(shaderBytes));
    Texture2D* checker = made.Keep(SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(64, 8, ColorRGBA32(235, 235, 235, 255), ColorRGBA32(40, 110, 200, 255))));
    Texture2D* white = made.Keep(SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(4, 1, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255))));
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (shader == nullptr || checker == nullptr || white == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    cube->SetName("Cube");
    checker->SetName("Checker");
    white->SetName("White");
    Material* checkered = made.Keep(Material::CreateMaterial(*shader, 0));
    Material* orange = made.Keep(Material::CreateMaterial(*shader, 0));
    checkered->SetName("Checkered");
    checkered->SetTexture("_MainTex", checker);
    checkered->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    orange->SetName("Orange");
    orange->SetTexture("_MainTex", white);
    orange->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.55F, 0.1F, 1.0F));

    // The scene: the camera 5 units in front of the cube, a little above, looking down at it.
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.15F, 0.2F, 0.3F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    // Forward lighting unless asked otherwise.
    camera.SetRenderingPath(options.renderingPath);
    camera.SetHDR(options.hdr);
    Transform& cameraTransform = *cameraObject.QueryComponent<Transform>();
    cameraTransform.SetLocalPosition(Vector3f(0.0F, 1.5F, -5.0F));
    cameraTransform.SetLocalEulerAngles(Vector3f(std::atan2(1.5F, 5.0F) * 180.0F / float(M_PI), 0.0F, 0.0F));

    AudioClip* soundClip = nullptr;
    GameObject* speakerObject = nullptr;
    if (options.audio)
    {
        AddComponent(cameraObject, "AudioListener");
        const std::vector<uint8_t> ogg = EncodeTestSound(
            MakeSine(options.audioFrequency, options.audioAmplitude, 44100, 44100), 44100, TestSoundFormat::kOggVorbis);
        const std::string resource = folder + "/sharedassets0.resource";
        FILE* file = fopen(resource.c_str(), "wb");
        const bool written = file != nullptr && !ogg.empty() && fwrite(ogg.data(), 1, ogg.size(), file) == ogg.size();
        if (file != nullptr)
            fclose(file);
        if (!written)
            return Fail(error, "cannot write " + resource);
        AudioClip& clip = *made.Asset<AudioClip>();
        soundClip = &clip;
        SampleScene::DescribeOggClip(clip, "sharedassets0.resource", ogg.size(), options.streamedAudio);
        speakerObject = &made.Root("Speaker");
        GameObject& speaker = *speakerObject;
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(speaker, "AudioSource"));
        source.m_AudioClip = &clip;
        source.SetSpatialBlendMix(1.0F);
        source.m_PlayOnAwake = true;
        source.m_Loop = options.loopedAudio;
        source.SetEnabled(true);
    }
    GameObject& lightObject = made.Root("Directional Light");
    Light& light = *static_cast<Light*>(AddComponent(lightObject, "Light"));
    light.SetLightType(kLightDirectional);
    light.SetColor(ColorRGBAf(1.0F, 0.96F, 0.9F, 1.0F));
    light.SetIntensity(1.0F);
    lightObject.QueryComponent<Transform>()->SetLocalEulerAngles(options.sunAngles);
    if (options.lights && options.sunShadows)
        light.SetShadowType(kShadowHard);

    std::vector<GameObject*> roots = {&cameraObject, &lightObject};
    if (options.lights && options.groundLights)
    {
        const auto addLight = [&](const char* name, int type, const ColorRGBAf& color, const Vector3f& position)
        {
            GameObject& go = made.Root(name);
            Light& added = *static_cast<Light*>(AddComponent(go, "Light"));
            added.SetLightType(type);
            added.SetColor(color);
            added.SetIntensity(1.0F);
            go.QueryComponent<Transform>()->SetLocalPosition(position);
            roots.push_back(&go);
            return &added;
        };
        addLight("Point Light", kLightPoint, ColorRGBAf(0.45F, 0.9F, 0.55F, 1.0F), kSampleGamePointLight)
            ->SetRange(2.5F);
        Light* spot = addLight("Spot Light", kLightSpot, ColorRGBAf(0.5F, 0.6F, 1.0F, 1.0F), kSampleGameSpotLight);
        spot->SetRange(4.0F);
        spot->SetSpotAngle(40.0F);
        spot->GetGameObject().QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(90.0F, 0.0F, 0.0F));
    }
    if (speakerObject != nullptr)
        roots.push_back(speakerObject);
    roots.push_back(&MakeCube(made, "Turning Cube", *cube, *checkered, Vector3f(0.0F, 0.0F, 0.0F), 1.0F, turner));
    roots.push_back(&MakeCube(made, "Moving Cube", *cube, *orange, Vector3f(1.75F, -0.5F, 0.0F), 0.4F, mover));
    // A grid of further turning cubes behind the first, 1.5 units apart, 100 to a row.
    for (int i = 0; i < options.extraTurners; ++i)
    {
        const Vector3f at(float(i % 100 - 50) * 1.5F, float(i / 100 % 100) * 1.5F - 5.0F,
                          10.0F + float(i / 10000) * 2.0F);
        roots.push_back(&MakeCube(made, "Turning Cube", *cube, *checkered, at, 0.5F, turner));
    }
    for (const SampleGameOptions::ScriptedObject& object : options.extraScriptedObjects)
    {
        GameObject& go = made.Root(object.name.c_str());
        go.QueryComponentTransform()->SetPosition(Vector3f(0.0f, object.y, 0.0f));
        if (object.rigidbody2DInterpolation >= 0)
        {
            auto* body = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D"));
            if (body == nullptr)
                return Fail(error, "cannot add a 2D rigid body");
            body->SetInterpolation(Rigidbody2D::Interpolation(object.rigidbody2DInterpolation));
        }
        if (object.boxColliderSize.x != 0.0f || object.boxColliderSize.y != 0.0f || object.boxColliderSize.z != 0.0f)
        {
            auto* box = static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"));
            if (box == nullptr)
                return Fail(error, "cannot add a box collider");
            box->SetSize(object.boxColliderSize);
        }
        if (object.rigidbodyInterpolation >= 0)
        {
            auto* body = static_cast<Rigidbody*>(AddComponent(go, "Rigidbody"));
            if (body == nullptr)
                return Fail(error, "cannot add a rigid body");
            body->SetInterpolation(object.rigidbodyInterpolation);
        }
        if (object.boxCollider2DWidth > 0.0f && object.boxCollider2DHeight > 0.0f)
        {
            auto* box = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D"));
            if (box == nullptr)
                return Fail(error, "cannot add a 2D box collider");
            box->SetSize(Vector2f(object.boxCollider2DWidth, object.boxCollider2DHeight));
        }
        if (object.animatorCullingMode >= 0)
        {
            auto* animator = static_cast<Animator*>(AddComponent(go, "Animator"));
            if (animator == nullptr)
                return Fail(error, "cannot add an Animator");
            animator->SetCullingMode(object.animatorCullingMode);
        }
        for (const std::string& className : object.classNames)
            made.ScriptLater(go, *extraScripts[className]);
        roots.push_back(&go);
    }

    // The scene's assets live in its shared assets file, as a build stores them: its preload table
    // (empty: the scene's references load them) at 1, the assets after it. Materials and their
    // shader in one file awake in class order there, the shader first.
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);

    // The physics corner: the crate falls through the trigger onto the ground and bounces there,
    // and each bounce sends up a puff of dust where it touched.
    std::vector<Object*> crateAssets;
    if (crateScript != nullptr)
    {
        Material* grey = made.Keep(Material::CreateMaterial(*shader, 0));
        Material* wood = made.Keep(Material::CreateMaterial(*shader, 0));
        PhysicMaterial* bouncy = made.Asset<PhysicMaterial>();
        if (grey == nullptr || wood == nullptr || bouncy == nullptr)
            return Fail(error, "cannot make the crate's assets");
        grey->SetName("Ground");
        grey->SetTexture("_MainTex", white);
        grey->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.55F, 0.55F, 0.55F, 1.0F));
        wood->SetName("Crate");
        wood->SetTexture("_MainTex", checker);
        wood->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.75F, 0.5F, 0.25F, 1.0F));
        bouncy->SetName("Bouncy");
        bouncy->SetBounciness(0.6F);
        bouncy->SetBounceCombine(3); // maximum: the ground's default material does not damp it
        crateAssets = {grey, wood, bouncy};

        // A drawn unit cube scaled to the slab, with a unit box collider that scales with it.
        // With the lights the ground reaches on under the cubes, from the slab's left edge to past
        // the orange cube, so that their shadows and the further lights fall on it.
        const float groundHeight = 0.5F;
        const float groundLeft = kSampleGameCrateStart.x - 1.25F;
        const float groundWidth = options.lights ? 5.75F : 2.5F;
        GameObject& ground = MakeDrawn(made, "Ground", *cube, *grey,
                                       Vector3f(groundLeft + groundWidth * 0.5F,
                                                kSampleGameGroundTop - groundHeight * 0.5F, kSampleGameCrateStart.z),
                                       1.0F);
        ground.QueryComponent<Transform>()->SetLocalScale(Vector3f(groundWidth, groundHeight, 2.5F));
        GameObject& crateObject = MakeDrawn(made, "Crate", *cube, *wood, kSampleGameCrateStart, kSampleGameCrateSize);
        GameObject& trigger = made.Root("Trigger Volume");
        trigger.QueryComponent<Transform>()->SetLocalPosition(
            Vector3f(kSampleGameCrateStart.x, kSampleGameGroundTop + 2.0F, kSampleGameCrateStart.z));
        auto* groundBox = static_cast<BoxCollider*>(AddComponent(ground, "BoxCollider"));
        auto* crateBox = static_cast<BoxCollider*>(AddComponent(crateObject, "BoxCollider"));
        auto* triggerBox = static_cast<BoxCollider*>(AddComponent(trigger, "BoxCollider"));
        auto* body = static_cast<Rigidbody*>(AddComponent(crateObject, "Rigidbody"));
        if (groundBox == nullptr || crateBox == nullptr || triggerBox == nullptr || body == nullptr)
            return Fail(error, "cannot add the crate's physics components");
        crateBox->SetMaterial(bouncy->GetInstanceID());
        triggerBox->SetSize(Vector3f(1.5F, 0.5F, 1.5F));
        triggerBox->SetIsTrigger(true);
        made.ScriptLater(crateObject, *crateScript);

        // The knock the crate's script plays at each bounce: a short, quickly fading tone, its
        // bytes after the hum's in the scene's resource file, heard where the crate is.
        std::vector<float> knock = MakeSine(kSampleGameKnockFrequency, 0.8F, 44100, 44100 / 4);
        for (size_t i = 0; i < knock.size(); ++i)
            knock[i] *= std::exp(-float(i) / (44100.0F * 0.05F));
        const std::vector<uint8_t> knockOgg = EncodeTestSound(knock, 44100, TestSoundFormat::kOggVorbis);
        const std::string resource = folder + "/sharedassets0.resource";
        const uint64_t knockOffset = soundClip != nullptr ? soundClip->m_Resource.m_Size : 0;
        std::ofstream append(resource, std::ios::binary | (soundClip != nullptr ? std::ios::app : std::ios::trunc));
        append.write(reinterpret_cast<const char*>(knockOgg.data()), std::streamsize(knockOgg.size()));
        append.close();
        auto* knockSource = static_cast<AudioSource*>(AddComponent(crateObject, "AudioSource"));
        AudioClip* knockClip = made.Asset<AudioClip>();
        if (knockOgg.empty() || !append.good() || knockSource == nullptr || knockClip == nullptr)
            return Fail(error, "cannot make the crate's knock");
        SampleScene::DescribeOggClip(*knockClip, "sharedassets0.resource", knockOgg.size(), false);
        knockClip->SetName("Knock");
        knockClip->m_Length = 0.25F;
        knockClip->m_Resource.m_Offset = knockOffset;
        knockSource->m_AudioClip = knockClip;
        knockSource->SetSpatialBlendMix(1.0F);
        knockSource->m_PlayOnAwake = false;
        knockSource->SetEnabled(true);
        crateAssets.push_back(knockClip);

        // The dust: emitted only by the crate's script, upwards on its cone, in world space so
        // that a puff stays where it was made when the emitter moves to the next bounce.
        Shader* vertexColor = AddStoredShader(made, sceneAssets, SampleScene::MakeVertexColorShader());
        Material* dustMaterial =
            vertexColor != nullptr ? made.Keep(Material::CreateMaterial(*vertexColor, 0)) : nullptr;
        GameObject& dust = made.Root("Bounce Dust");
        auto* system = static_cast<ParticleSystem*>(AddComponent(dust, "ParticleSystem"));
        ParticleSystemRenderer* dustRenderer = dust.QueryComponent<ParticleSystemRenderer>();
        if (dustMaterial == nullptr || system == nullptr || dustRenderer == nullptr)
            return Fail(error, "cannot make the crate's dust");
        dustMaterial->SetName("Dust");
        dustMaterial->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
        crateAssets.push_back(dustMaterial);
        Transform& dustTransform = *dust.QueryComponent<Transform>();
        dustTransform.SetLocalPosition(
            Vector3f(kSampleGameCrateStart.x, kSampleGameGroundTop, kSampleGameCrateStart.z));
        dustTransform.SetLocalEulerAngles(Vector3f(-90.0F, 0.0F, 0.0F)); // the cone's axis up
        ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
        ro.looping = false;
        ro.lengthInSec = 1.0F;
        ro.playOnAwake = false;
        ro.moveWithTransform = kSimWorld;
        ro.autoRandomSeed = false;
        ro.randomSeed = 7;
        InitialModule& initial = system->GetInitialModule();
        initial.startLifetime.scalar = 0.5F;
        initial.startSpeed.scalar = 2.0F;
        initial.startSize.scalar = 0.08F;
        initial.startColor.maxColor = ColorRGBA32(255, 235, 150, 255);
        system->GetShapeModule().enabled = true;
        system->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
        dustRenderer->SetMaterialCount(1);
        dustRenderer->SetMaterial(PPtr<Material>(dustMaterial), 0);
        for (GameObject* go : {&ground, &crateObject, &trigger, &dust})
            roots.push_back(go);

        // The door behind the crate: a hinge on the ground at the pale panel's left edge whose
        // Animator plays a stored controller: "Closed" holds it shut, "Open" turned
        // kSampleGameDoorSwingDegrees about the upright, reached on the trigger "Open" and left on
        // "Close" by transitions of kSampleGameDoorSeconds.
        Material* panel = made.Keep(Material::CreateMaterial(*shader, 0));
        AnimationClip* closedClip = made.Asset<AnimationClip>();
        AnimationClip* openClip = made.Asset<AnimationClip>();
        AnimatorController* doorController = made.Asset<AnimatorController>();
        if (panel == nullptr || closedClip == nullptr || openClip == nullptr || doorController == nullptr)
            return Fail(error, "cannot make the door's assets");
        panel->SetName("Door");
        panel->SetTexture("_MainTex", white);
        panel->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.6F, 0.65F, 0.75F, 1.0F));
        FillSampleGameDoor(*closedClip, *openClip, *doorController);
        GameObject& door = made.Root("Door");
        door.QueryComponent<Transform>()->SetLocalPosition(kSampleGameDoorClosed - Vector3f(0.5F, 0.0F, 0.0F));
        // The panel, a child of the hinge (destroyed with it).
        GameObject& leaf =
            CreateGameObjectWithHideFlags("Door Panel", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Transform& leafTransform = *leaf.QueryComponent<Transform>();
        leafTransform.SetParent(door.QueryComponent<Transform>(), 0);
        leafTransform.SetLocalPosition(Vector3f(0.5F, 0.0F, 0.0F));
        leafTransform.SetLocalScale(Vector3f(1.0F, 1.0F, 0.1F));
        leaf.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
        leaf.QueryComponent<MeshRenderer>()->SetMaterial(panel, 0);
        auto* doorAnimator = static_cast<Animator*>(AddComponent(door, "Animator"));
        if (doorAnimator == nullptr)
            return Fail(error, "cannot add the door's Animator");
        doorAnimator->SetRuntimeAnimatorController(doorController);
        made.ScriptLater(door, *doorScript);
        for (Object* asset : std::initializer_list<Object*>{panel, closedClip, openClip, doorController})
            crateAssets.push_back(asset);
        roots.push_back(&door);

        // The bounce count in a corner of the view.
        canvasObject.reset(MakeOverlayCanvas());
        if (canvasObject == nullptr)
            return Fail(error, "cannot make the bounce label's canvas");
        AddCornerCanvasLabel(made, *canvasObject, "Bounce Label", Vector2f(1.0F, 1.0F), kSampleGameBounceLabelInset,
                             kSampleGameBounceLabelSize, *labelScript);
        AddCornerCanvasLabel(made, *canvasObject, "Door Button", Vector2f(1.0F, 0.0F), kSampleGameDoorButtonInset,
                             kSampleGameDoorButtonSize, *buttonScript);
        roots.push_back(canvasObject.get());
    }

    if (restCounter != nullptr)
    {
        GameObject& ground =
            MakeDrawn(made, "Box Ground", *cube, *orange, Vector3f(0.0F, kSampleGameGroundTop - 0.5F, 15.0F), 1.0F);
        ground.QueryComponent<Transform>()->SetLocalScale(Vector3f(60.0F, 1.0F, 60.0F));
        if (AddComponent(ground, "BoxCollider") == nullptr)
            return Fail(error, "cannot add the ground's box collider");
        made.ScriptLater(ground, *restCounter);
        roots.push_back(&ground);
        for (int i = 0; i < options.fallingBoxes; ++i)
        {
            const float drop = 0.5F * float(1 + i % 3);
            const Vector3f at(float(i % kSampleGameFallingBoxColumns) - 20.0F,
                              kSampleGameGroundTop + kSampleGameFallingBoxSize * 0.5F + drop,
                              5.0F + float(i / kSampleGameFallingBoxColumns));
            GameObject& box = MakeDrawn(made, "Falling Box", *cube, *checkered, at, kSampleGameFallingBoxSize);
            if (AddComponent(box, "BoxCollider") == nullptr || AddComponent(box, "Rigidbody") == nullptr)
                return Fail(error, "cannot add a falling box's physics components");
            roots.push_back(&box);
        }
    }

    made.ActivateAndAddScripts(roots);
    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.25F, 0.25F, 0.3F, 1.0F));

    for (Object* asset : std::initializer_list<Object*>{cube, checkered, orange, shader, checker, white})
        sceneAssets.Add(*asset);
    if (soundClip != nullptr)
        sceneAssets.Add(*soundClip);
    for (Object* asset : crateAssets)
        sceneAssets.Add(*asset);
    sceneAssets.SetStoredForm(*shader, shaderBytes, shaderLayout);

    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, checkered, orange})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    if (soundClip != nullptr)
        scene.AddExternal(*soundClip, kSceneAssetsFile, sceneAssets.GetLocalID(*soundClip));
    for (Object* asset : crateAssets)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    scene.AddExternal(turner, kSharedAssetsFile, kTurnerScriptID);
    scene.AddExternal(mover, kSharedAssetsFile, kMoverScriptID);
    int64_t nextScriptID = kMoverScriptID + 1;
    // The game's further scripts and then those of the further assembly, after the first two.
    std::map<MonoScript*, int64_t> extraScriptIDs;
    for (MonoScript* script : {crateScript, labelScript, doorScript, buttonScript})
        if (script != nullptr)
        {
            extraScriptIDs[script] = nextScriptID;
            scene.AddExternal(*script, kSharedAssetsFile, nextScriptID++);
        }
    if (restCounter != nullptr)
    {
        extraScriptIDs[restCounter] = nextScriptID;
        scene.AddExternal(*restCounter, kSharedAssetsFile, nextScriptID++);
    }
    for (const auto& [className, script] : extraScripts)
    {
        extraScriptIDs[script] = nextScriptID;
        scene.AddExternal(*script, kSharedAssetsFile, nextScriptID++);
    }

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles({}, options.linearColorSpace);
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers, options.disableAudio, options.clusterInputs);
    managers.AddExternal(turner, kSharedAssetsFile, kTurnerScriptID);
    managers.AddExternal(mover, kSharedAssetsFile, kMoverScriptID);
    for (const auto& [script, id] : extraScriptIDs)
        managers.AddExternal(*script, kSharedAssetsFile, id);
    if (options.unpacedFrames || options.antiAliasing != 0 || options.lights)
    {
        // The quality settings again, each level without vertical sync or with the samples asked
        // for, in place of the defaults.
        const int64_t slot = ManagerContext::kQualitySettings + 1;
        std::vector<TestSerializedFile::Object>& objects = files.managers.objects;
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const TestSerializedFile::Object& object) { return object.pathID == slot; }),
                      objects.end());
        QualitySettings& quality = *made.Asset<QualitySettings>();
        quality.Reset();
        for (QualitySetting& level : quality.GetQualitySettingsTable())
        {
            if (options.unpacedFrames)
                level.vSyncCount = 0;
            if (options.antiAliasing != 0)
                level.antiAliasing = options.antiAliasing;
            // The scene is a few units across: a short shadow range keeps the map's texels small.
            if (options.lights)
                level.shadowDistance = kSampleGameShadowDistance;
        }
        managers.Add(quality, slot);
    }
    SceneWriter assets;
    assets.Add(turner, kTurnerScriptID);
    assets.Add(mover, kMoverScriptID);
    for (const auto& [script, id] : extraScriptIDs)
        assets.Add(*script, id);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;

    // The label's font: Debian's DejaVu Sans, copied into the built-in resources as their dynamic font.
    const auto font = [&](SceneWriter& resources, Shader& uiShader)
    { return labelScript == nullptr || AddBuiltinFont(made, resources, uiShader, TestFontPath()); };
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, options.linkRuntime, error, font))
        return false;
    if (!CopyFile(TAVLO_SAMPLE_GAME_ASSEMBLY, folder + "/Managed/" + kGameAssembly, options.linkRuntime))
        return Fail(error, std::string("cannot copy ") + TAVLO_SAMPLE_GAME_ASSEMBLY);
    if (!extraAssembly.empty() &&
        !CopyFile(options.extraAssemblyPath, folder + "/Managed/" + extraAssembly, options.linkRuntime))
        return Fail(error, "cannot copy " + options.extraAssemblyPath);
    return true;
}

bool WriteShadowedLightGame(const std::string& folder, const ShadowedLightGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Shader* caster = AddStoredShader(made, sceneAssets, SampleScene::MakeShadowCasterColorShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    if (lit == nullptr || caster == nullptr || cube == nullptr || quad == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    Material* red = made.Keep(Material::CreateMaterial(*caster, 0));
    white->SetName("White");
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    red->SetName("Red");
    red->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    for (Object* asset : std::initializer_list<Object*>{cube, quad, white, red})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.4F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(options.fieldOfView);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(options.cameraPosition);

    GameObject& lightObject = made.Root("Shadowed Light");
    Light& light = *static_cast<Light*>(AddComponent(lightObject, "Light"));
    light.SetLightType(options.lightType);
    light.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    light.SetIntensity(1.0F);
    light.SetRange(20.0F);
    light.SetSpotAngle(100.0F);
    light.SetShadowType(kShadowHard);
    lightObject.QueryComponent<Transform>()->SetLocalPosition(options.lightPosition);

    std::vector<GameObject*> roots = {&cameraObject, &lightObject};
    GameObject& plane =
        MakeDrawn(made, "Plane", *quad, *white, Vector3f(0.0F, 0.0F, options.planeZ), options.planeSize);
    plane.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    roots.push_back(&plane);
    if (options.occluder)
        roots.push_back(&MakeDrawn(made, "Occluder", *cube, *red, options.occluderPosition, 1.0F));
    for (GameObject* root : roots)
        root->Activate();

    // No ambient: what the plane shows is the light's alone.
    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, quad, white, red})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameFiles(made, folder, scene, sceneAssets, MakeGameSettingsFiles(), true, error);
}

LitGameCube GetLitGameCube(int column, int row)
{
    LitGameCube cube;
    cube.position =
        Vector3f(float(column) - 0.5F * float(kLitGameColumns - 1), float(row) - 0.5F * float(kLitGameRows - 1), 5.0F);
    if ((column + row) % 7 == 3)
        cube.layer = kLitGameHiddenLayer;
    else if (column % 3 == 2)
        cube.layer = kLitGameUnlitLayer;
    else
        cube.layer = 0;
    return cube;
}

bool WriteLitGame(const std::string& folder, const LitGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    Texture2D* cookie = made.Keep(SampleScene::MakeSoftSpotTexture(32));
    if (lit == nullptr || cube == nullptr || cookie == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetName("White");
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    cookie->SetName("Cookie");
    for (Object* asset : std::initializer_list<Object*>{cube, white, cookie})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.05F, 0.05F, 0.1F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.SetCullingMask(~(1u << kLitGameHiddenLayer));
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    std::vector<GameObject*> roots = {&cameraObject};
    if (options.secondCamera)
    {
        GameObject& second = made.Root("Second Camera");
        Camera& corner = *static_cast<Camera*>(AddComponent(second, "Camera"));
        corner.SetClearFlags(kClearSolidColor);
        corner.SetBackgroundColor(ColorRGBAf(0.1F, 0.0F, 0.0F, 1.0F));
        corner.SetRenderingPath(kRenderPathForward);
        corner.SetFov(60.0F);
        corner.SetNear(0.3F);
        corner.SetFar(100.0F);
        corner.SetDepth(1.0F);
        corner.SetNormalizedViewportRect(Rectf(0.0F, 0.0F, 0.5F, 0.5F));
        second.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
        roots.push_back(&second);
    }

    const auto addLight = [&](const char* name, int type, const ColorRGBAf& color, const Vector3f& position)
    {
        GameObject& go = made.Root(name);
        Light& light = *static_cast<Light*>(AddComponent(go, "Light"));
        light.SetLightType(type);
        light.SetColor(color);
        light.SetIntensity(1.0F);
        go.QueryComponent<Transform>()->SetLocalPosition(position);
        roots.push_back(&go);
        return &light;
    };
    const auto before = [](LitGameLightSpot spot, float distance)
    { return GetLitGameCube(spot.column, spot.row).position - Vector3f(0.0F, 0.0F, distance); };
    Light* sun = addLight("Directional Light", kLightDirectional, ColorRGBAf(0.35F, 0.35F, 0.35F, 1.0F),
                          Vector3f(0.0F, 0.0F, 0.0F));
    sun->SetIntensity(1.0F);
    addLight("Red Light", kLightPoint, ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F), before(kLitGameRedLight, 1.0F))
        ->SetRange(kLitGamePointRange);
    Light* green =
        addLight("Green Light", kLightPoint, ColorRGBAf(0.0F, 1.0F, 0.0F, 1.0F), before(kLitGameGreenLight, 1.0F));
    green->SetRange(kLitGamePointRange);
    green->SetCullingMask(~(1u << kLitGameUnlitLayer));
    addLight("Blue Light", kLightPoint, ColorRGBAf(0.0F, 0.0F, 1.0F, 1.0F), before(kLitGameBlueLight, 1.0F))
        ->SetRange(kLitGamePointRange);
    Light* spot =
        addLight("Spot Light", kLightSpot, ColorRGBAf(1.0F, 1.0F, 0.0F, 1.0F), before(kLitGameSpotLight, 4.0F));
    spot->SetRange(10.0F);
    spot->SetSpotAngle(20.0F);
    spot->SetCookie(cookie);

    for (int row = 0; row < kLitGameRows; ++row)
        for (int column = 0; column < kLitGameColumns; ++column)
        {
            const LitGameCube placed = GetLitGameCube(column, row);
            const std::string name = "Cube " + std::to_string(column) + " " + std::to_string(row);
            GameObject& go = MakeDrawn(made, name.c_str(), *cube, *white, placed.position, 0.6F);
            go.SetLayer(placed.layer);
            go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
            roots.push_back(&go);
        }

    // The scripts, one asset per class, in the shared assets after the preload table.
    MonoManager& manager = *made.Asset<MonoManager>();
    const std::string assembly = options.scriptAssemblyPath.substr(options.scriptAssemblyPath.rfind('/') + 1);
    std::vector<std::string> assemblies = {"TavloEngine.dll", ""};
    if (!assembly.empty())
        assemblies.push_back(assembly);
    manager.SetAssemblyNames(assemblies);
    std::map<std::string, MonoScript*> scripts;
    for (const LitGameOptions::ScriptedCube& scripted : options.scriptedCubes)
    {
        GameObject& go = MakeDrawn(made, scripted.name.c_str(), *cube, *white, scripted.position, 0.6F);
        go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
        go.QueryComponent<MeshRenderer>()->SetEnabled(scripted.rendererEnabled);
        for (const std::string& className : scripted.classNames)
        {
            MonoScript*& script = scripts[className];
            if (script == nullptr)
                script =
                    &MakeScript(made, manager, className.c_str(), options.scriptNamespace.c_str(), assembly.c_str());
            made.ScriptLater(go, *script);
        }
        roots.push_back(&go);
    }
    made.ActivateAndAddScripts(roots);
    // No ambient: what a cube shows is its lights' alone.
    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, white, cookie})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    SceneWriter scriptAssets;
    int64_t nextScriptID = 2; // after the preload table
    for (const auto& [className, script] : scripts)
    {
        scene.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        managers.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        scriptAssets.Add(*script, nextScriptID++);
    }
    if (!managers.AppendTo(files.managers, error) || !scriptAssets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!assembly.empty() && !CopyFile(options.scriptAssemblyPath, folder + "/Managed/" + assembly, true))
        return Fail(error, "cannot copy " + options.scriptAssemblyPath);
    return true;
}

namespace
{
// The hills of the terrain games: 513 x 513 samples over the options' size.
void FillTerrainHills(TerrainData& data, const TerrainGameOptions& options)
{
    data.SetName("Hills");
    Heightmap& heightmap = data.GetHeightmap();
    heightmap.SetResolution(513);
    heightmap.SetSize(Vector3f(options.terrainSize, options.terrainHeight, options.terrainSize));
    const int n = heightmap.GetWidth();
    std::vector<float> heights(size_t(n) * size_t(n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const float u = float(i) / float(n - 1), v = float(j) / float(n - 1);
            heights[size_t(j) * size_t(n) + size_t(i)] =
                0.45F + 0.3F * std::sin(u * 17.0F) * std::cos(v * 11.0F) + 0.1F * std::sin((u + 2.0F * v) * 37.0F);
        }
    heightmap.SetHeights(0, 0, n, n, heights.data(), false);
}

// The terrain games' camera over a magenta background, above the terrain's near edge looking along
// +z and down.
GameObject& MakeTerrainGameCamera(MadeObjects& made, const TerrainGameOptions& options)
{
    Camera& camera = MakeMainCamera(made, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    const float middle = options.terrainSize * 0.5F;
    eye.SetLocalPosition(Vector3f(middle, options.terrainHeight + options.cameraHeight, 10.0F));
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(options.pitchDegrees * 3.14159265F / 180.0F, 0.0F, 0.0F)));
    return cameraObject;
}

// A script mapper that finds the near patches' shader by its name and farShader as "Diffuse", ahead
// of the default managers (so that they leave its slot alone).
bool AppendTerrainShaderMapper(MadeObjects& made, SceneWriter& sceneAssets, Shader& nearShader, Shader& farShader,
                               GlobalGameManagersTestFiles& files, std::string* error, Shader* addPassShader = nullptr)
{
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    mapper.AddShader(nearShader);
    mapper.AddBuiltinShader("Diffuse", PPtr<Shader>(&farShader));
    if (addPassShader != nullptr)
        mapper.AddShader(*addPassShader);
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    mapperFile.AddExternal(nearShader, kSceneAssetsFile, sceneAssets.GetLocalID(nearShader));
    mapperFile.AddExternal(farShader, kSceneAssetsFile, sceneAssets.GetLocalID(farShader));
    if (addPassShader != nullptr)
        mapperFile.AddExternal(*addPassShader, kSceneAssetsFile, sceneAssets.GetLocalID(*addPassShader));
    return mapperFile.AppendTo(files.managers, error);
}
} // namespace

namespace
{
// The terrain game's grass: one texture prototype of kTerrainGameGrassColor, one blade on every sample
// of a 512 x 512 detail map, drawn up to the options' grass distance by three detail shaders of one
// vertex-colour program (both faces).
bool AddTerrainGameGrass(MadeObjects& made, SceneWriter& sceneAssets, TerrainData& data, Terrain& terrain,
                         const TerrainGameOptions& options, std::vector<Shader*>& shaders)
{
    for (const char* name : {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                             "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
    {
        SampleScene::StoredShader stored = SampleScene::MakeVertexColorShader();
        stored.m_Name = name;
        stored.parsed.m_Name = name;
        Shader* shader = AddStoredShader(made, sceneAssets, stored);
        if (shader == nullptr)
            return false;
        shaders.push_back(shader);
    }
    Texture2D* blade = made.Keep(SampleScene::MakeSoftSpotTexture(16));
    if (blade == nullptr)
        return false;
    blade->SetName("Blade");
    sceneAssets.Add(*blade);
    DetailDatabase& details = data.GetDetailDatabase();
    details.SetDetailResolution(32, 16);
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>(blade);
    grass.renderMode = kDetailModeWavingGrass;
    grass.minWidth = grass.minHeight = 1.0F;
    grass.maxWidth = grass.maxHeight = 1.5F;
    const ColorRGBA32& c = kTerrainGameGrassColor;
    grass.healthyColor = grass.dryColor = ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F);
    details.SetDetailPrototypes({grass});
    // Stored as the prototypes' textures, so that loading may pack the atlas off the main thread.
    details.GetPreloadTextureAtlasData() = {PPtr<Texture2D>(blade)};
    const std::vector<int> counts(512 * 512, 1);
    details.SetLayer(0, 0, 512, 512, 0, counts.data());
    terrain.m_DetailObjectDistance = options.grassDistance;
    return true;
}

// A script mapper that finds the detail shaders by their names and farShader as "Diffuse".
bool AppendDetailShaderMapper(MadeObjects& made, SceneWriter& sceneAssets, const std::vector<Shader*>& shaders,
                              Shader& farShader, GlobalGameManagersTestFiles& files, std::string* error)
{
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    for (Shader* shader : shaders)
        mapper.AddShader(*shader);
    mapper.AddBuiltinShader("Diffuse", PPtr<Shader>(&farShader));
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    for (Shader* shader : shaders)
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    mapperFile.AddExternal(farShader, kSceneAssetsFile, sceneAssets.GetLocalID(farShader));
    return mapperFile.AppendTo(files.managers, error);
}
} // namespace

namespace
{
// The terrain tree game's mesh trees: the object's vertices scaled by the tree's instance scale, in
// the material's colour.
const char* const kTerrainTreeGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _TreeInstanceScale;\n"
    "in vec4 in_POSITION0;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz * _TreeInstanceScale.xyz, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

// Its billboards: each corner moved from the tree's foot along the billboard camera's right by the
// corner's first coordinate and up by its second; a tree beyond the tree distance (squared, in x
// and z) falls outside the view. The vertex colour, untextured.
const char* const kTerrainTreeBillboardGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _TreeBillboardCameraRight;\n"
    "uniform vec4 _TreeBillboardCameraPos;\n"
    "uniform vec4 _TreeBillboardDistances;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec4 in_TEXCOORD1;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    vec2 d = in_POSITION0.xz - _TreeBillboardCameraPos.xz;\n"
    "    vec3 corner = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + vec3(0.0, in_TEXCOORD1.y, "
    "0.0);\n"
    "    gl_Position = dot(d, d) > _TreeBillboardDistances.x ? vec4(0.0, 0.0, 2.0, 1.0)\n"
    "                                                        : glstate_matrix_mvp * vec4(corner, 1.0);\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

// The stored shader with its programs replaced by the GLSL text, named name.
SampleScene::StoredShader WithGlsl(SampleScene::StoredShader stored, const char* name, const char* glsl)
{
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    stored.platforms.clear();
    stored.offsets.clear();
    stored.compressedLengths.clear();
    stored.decompressedLengths.clear();
    stored.compressedBlob.clear();
    SampleScene::PackGLCoreTable(stored,
                                 SampleScene::ProgramTable({SampleScene::GlslBlob(glsl), SampleScene::GlslBlob("")}));
    return stored;
}

// The shader the tree renderers find by name for the mesh trees' billboards.
Shader* AddTerrainTreeBillboardShader(MadeObjects& made, SceneWriter& sceneAssets)
{
    return AddStoredShader(made, sceneAssets,
                           WithGlsl(SampleScene::MakeVertexColorShader(), "Hidden/TerrainEngine/BillboardTree",
                                    kTerrainTreeBillboardGlsl));
}

// The terrain game's trees (see TerrainGameOptions): a prefab stored inactive among the scene's
// assets, one prototype of it, the grid of instances on the ground; the billboard shader to be
// found by name.
bool AddTerrainGameTrees(MadeObjects& made, SceneWriter& sceneAssets, TerrainData& data, Terrain& terrain,
                         const TerrainGameOptions& options, std::vector<Shader*>& shaders)
{
    Shader* treeShader = AddStoredShader(
        made, sceneAssets, WithGlsl(SampleScene::MakeUnlitColorShader(), "Sample/Terrain Tree", kTerrainTreeGlsl));
    Shader* billboardShader = AddTerrainTreeBillboardShader(made, sceneAssets);
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (treeShader == nullptr || billboardShader == nullptr || cube == nullptr)
        return false;
    shaders.push_back(billboardShader);
    cube->SetName("Tree Cube");
    sceneAssets.Add(*cube);
    Material* bark = made.Keep(Material::CreateMaterial(*treeShader, 0));
    bark->SetName("Bark");
    const ColorRGBA32& t = kTerrainGameTreeColor;
    bark->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(t.r / 255.0F, t.g / 255.0F, t.b / 255.0F, 1.0F));
    sceneAssets.Add(*bark);
    // Stored inactive: a prefab, never part of the scene.
    GameObject& prefab = made.Root("Tree");
    AddComponent(prefab, "MeshFilter");
    AddComponent(prefab, "MeshRenderer");
    prefab.QueryComponentTransform()->SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
    prefab.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
    prefab.QueryComponent<MeshRenderer>()->SetMaterial(bark, 0);
    sceneAssets.AddHierarchy(prefab);

    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.SetTreePrototypes({prototype});
    const Vector2f eye(options.terrainSize * 0.5F, 10.0F);
    const Heightmap& heightmap = data.GetHeightmap();
    for (float z = 20.0F; z <= 390.0F; z += 5.0F)
        for (float x = 150.0F; x <= 250.0F; x += 5.0F)
        {
            const float distance = std::sqrt((x - eye.x) * (x - eye.x) + (z - eye.y) * (z - eye.y));
            if (distance >= 149.0F && distance <= 151.0F)
                continue;
            TreeInstance tree;
            const float u = x / options.terrainSize, v = z / options.terrainSize;
            tree.position = Vector3f(u, heightmap.GetInterpolatedHeight(u, v) / options.terrainHeight, v);
            tree.widthScale = tree.heightScale = 1.0F;
            tree.color = distance < 149.0F ? kTerrainGameBillboardColor : kTerrainGameFarBillboardColor;
            tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            tree.index = 0;
            trees.GetInstances().push_back(tree);
        }
    terrain.m_TreeDistance = options.treeDistance;
    terrain.m_TreeBillboardDistance = options.treeBillboardDistance;
    terrain.m_TreeCrossFadeLength = options.treeCrossFadeLength;
    return true;
}

// The terrain game's LOD tree (see TerrainGameOptions): a prefab stored inactive whose LOD group
// lists a box per mesh level and a billboard last, one prototype of it, one instance.
bool AddTerrainGameLODTree(MadeObjects& made, SceneWriter& sceneAssets, TerrainData& data, Terrain& terrain,
                           const TerrainGameOptions& options, std::vector<Shader*>& shaders)
{
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* outline = AddStoredShader(made, sceneAssets, SampleScene::MakeBillboardOutlineShader());
    Shader* treeBillboards = AddTerrainTreeBillboardShader(made, sceneAssets);
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (unlit == nullptr || outline == nullptr || treeBillboards == nullptr || cube == nullptr)
        return false;
    shaders.push_back(treeBillboards);
    cube->SetName("LOD Tree Cube");
    sceneAssets.Add(*cube);
    const auto colored = [&](Shader& shader, const char* name, const ColorRGBA32& c)
    {
        Material* material = made.Keep(Material::CreateMaterial(shader, 0));
        material->SetName(name);
        material->SetColor(Lumivex::FastPropertyName("_Color"),
                           ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F));
        sceneAssets.Add(*material);
        return material;
    };
    Material* nearMaterial = colored(*unlit, "LOD 0", kTerrainGameTreeColor);
    Material* farMaterial = colored(*unlit, "LOD 1", kTerrainGameLODTreeColor);
    Material* boardMaterial = colored(*outline, "LOD Billboard", kTerrainGameBillboardColor);

    GameObject& prefab = made.Root("LOD Tree");
    auto* group = static_cast<LODGroup*>(AddComponent(prefab, "LODGroup"));
    if (group == nullptr)
        return false;
    const auto level = [&](const char* name, Material& material)
    {
        GameObject& go =
            CreateGameObjectWithHideFlags(name, true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Transform& transform = *go.QueryComponentTransform();
        transform.SetParent(prefab.QueryComponentTransform(), 0);
        transform.SetLocalPosition(Vector3f(0.0F, 3.0F, 0.0F));
        transform.SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
        go.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
        go.QueryComponent<MeshRenderer>()->SetMaterial(&material, 0);
        return go.QueryComponent<MeshRenderer>();
    };
    MeshRenderer* near = level("LOD 0", *nearMaterial);
    MeshRenderer* far = level("LOD 1", *farMaterial);
    // The outline 2 wide and 6 high standing on the foot, both faces.
    auto* asset = made.Asset<BillboardAsset>();
    asset->SetName("LOD Tree Billboard");
    const Vector2f corners[4] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(1, 6), Vector2f(-1, 6)};
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    asset->SetVertices(corners, 4);
    asset->SetIndices(indices, 12);
    asset->SetWidth(2.0F);
    asset->SetHeight(6.0F);
    asset->SetMaterial(PPtr<Material>(boardMaterial));
    sceneAssets.Add(*asset);
    GameObject& board = CreateGameObjectWithHideFlags("Billboard", true, 0, "Transform", "BillboardRenderer", nullptr);
    board.QueryComponentTransform()->SetParent(prefab.QueryComponentTransform(), 0);
    auto* billboard = board.QueryComponent<BillboardRenderer>();
    billboard->SetBillboard(PPtr<BillboardAsset>(asset));
    billboard->SetMaterial(boardMaterial, 0);
    std::vector<LODGroup::LOD> lods(3);
    lods[0].screenRelativeHeight = 0.5F;
    lods[0].renderers = {{PPtr<Renderer>(near)}};
    lods[1].screenRelativeHeight = 0.1F;
    lods[1].renderers = {{PPtr<Renderer>(far)}};
    lods[2].screenRelativeHeight = 0.01F;
    lods[2].renderers = {{PPtr<Renderer>(billboard)}};
    group->SetLODArray(lods);
    group->SetSize(6.0F);
    sceneAssets.AddHierarchy(prefab);

    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.SetTreePrototypes({prototype});
    TreeInstance tree;
    const float u = 0.5F, v = (10.0F + options.lodTreeDistance) / options.terrainSize;
    tree.position = Vector3f(u, data.GetHeightmap().GetInterpolatedHeight(u, v) / options.terrainHeight, v);
    tree.widthScale = tree.heightScale = 4.0F;
    tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
    tree.index = 0;
    trees.GetInstances().push_back(tree);
    terrain.m_TreeDistance = 5000.0F;
    return true;
}
} // namespace

bool WriteTerrainGame(const std::string& folder, const TerrainGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    if (unlit == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* material = made.Keep(Material::CreateMaterial(*unlit, 0));
    material->SetName("Ground");
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.2F, 0.8F, 0.3F, 1.0F));
    sceneAssets.Add(*material);

    TerrainData* data = made.Asset<TerrainData>();
    FillTerrainHills(*data, options);
    Shader* layerShader = nullptr;
    if (options.layerTexture)
    {
        layerShader = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainDiffuseShader());
        Texture2D* checker = made.Keep(SampleScene::MakeTextureFromPng(
            SampleScene::MakeCheckerPng(8, 2, ColorRGBA32(255, 128, 0, 255), ColorRGBA32(0, 64, 255, 255))));
        if (layerShader == nullptr || checker == nullptr)
            return Fail(error, "cannot make the terrain's layer");
        checker->SetName("Layer0");
        checker->SetWrapMode(0); // a layer repeats over the terrain
        sceneAssets.Add(*checker);
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(checker);
        layer.tileSize = Vector2f(options.terrainSize / 10.0F, options.terrainSize / 10.0F);
        data->GetSplatDatabase().SetSplatPrototypes({layer});
        sceneAssets.Add(*made.Keep(data->GetSplatDatabase().GetAlphaTexture(0)));
    }

    GameObject& cameraObject = MakeTerrainGameCamera(made, options);

    GameObject& ground = made.Root("Terrain");
    Terrain* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    if (!options.layerTexture)
    {
        terrain->m_MaterialType = Terrain::kMaterialCustom;
        terrain->m_MaterialTemplate = PPtr<Material>(material);
    }
    terrain->m_HeightmapPixelError = options.pixelError;
    // Patches only: every patch is near and drawn with the template's copy.
    terrain->m_EditorRenderFlags = Terrain::kRenderHeightmap;
    std::vector<Shader*> detailShaders;
    if (options.grassDistance > 0.0F &&
        !AddTerrainGameGrass(made, sceneAssets, *data, *terrain, options, detailShaders))
        return Fail(error, "cannot make the terrain's grass");
    if (options.trees && !AddTerrainGameTrees(made, sceneAssets, *data, *terrain, options, detailShaders))
        return Fail(error, "cannot make the terrain's trees");
    if (options.lodTreeDistance > 0.0F &&
        !AddTerrainGameLODTree(made, sceneAssets, *data, *terrain, options, detailShaders))
        return Fail(error, "cannot make the terrain's LOD tree");
    // After every texture it names, so that loading finds them read when the asset's maps and
    // atlas are made off the main thread.
    sceneAssets.Add(*data);
    cameraObject.Activate();
    ground.Activate();

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(ground);
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    if (layerShader != nullptr && !AppendTerrainShaderMapper(made, sceneAssets, *layerShader, *unlit, files, error))
        return false;
    if (!detailShaders.empty() && !AppendDetailShaderMapper(made, sceneAssets, detailShaders, *unlit, files, error))
        return false;
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

bool WriteWebGame(const std::string& folder, std::string* error, const char* scriptClass)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    GameObject& downloader = made.Root("Downloader");
    made.ScriptLater(downloader, script);
    made.ActivateAndAddScripts({&cameraObject, &downloader});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(downloader);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}

namespace
{
// A navigation game over baked tiles of tileSize units: the camera, the agents and obstacles with
// the named player script.
bool WriteNavGameOnTiles(const std::string& folder, const std::vector<NavMeshGridTile>& tiles, float tileSize,
                         const char* meshName, const char* scriptClass, const std::vector<NavGameAgent>& agents,
                         std::string* error, const std::vector<NavGameObstacle>& obstacles = {},
                         const std::vector<NavGameLink>& links = {},
                         const std::vector<HeightMeshData>& heightMeshes = {})
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName(meshName);
    std::vector<std::vector<uint8_t>> blocks;
    for (const NavMeshGridTile& tile : tiles)
        blocks.push_back(WriteNavMeshGridTile(tile));
    data->SetData(blocks, GridTileParams(tileSize));
    data->SetHeightMeshes(heightMeshes);
    sceneAssets.Add(*data);
    NavMeshSettings* settings = made.Asset<NavMeshSettings>();
    settings->SetNavMeshData(data);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kNavGameWallX, 15.0F, -5.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& walker = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    std::vector<GameObject*> roots = {&cameraObject};
    for (const NavGameAgent& agent : agents)
    {
        GameObject& go = made.Root(agent.name.c_str());
        go.QueryComponentTransform()->SetPosition(agent.position);
        auto* component = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
        if (component == nullptr)
            return Fail(error, "cannot add an agent to " + agent.name);
        component->SetSpeed(agent.speed);
        component->SetRadius(agent.radius);
        component->SetStoppingDistance(agent.stoppingDistance);
        made.ScriptLater(go, walker);
        roots.push_back(&go);
    }
    std::vector<std::pair<NavMeshObstacle*, StoredOlderObstacle>> olderObstacles;
    for (const NavGameObstacle& obstacle : obstacles)
    {
        GameObject& go = made.Root(obstacle.name.c_str());
        go.QueryComponentTransform()->SetPosition(obstacle.position);
        auto* component = static_cast<NavMeshObstacle*>(AddComponent(go, "NavMeshObstacle"));
        if (component == nullptr)
            return Fail(error, "cannot add an obstacle to " + obstacle.name);
        component->SetExtents(obstacle.extents);
        component->SetCarving(obstacle.carve);
        if (obstacle.storedVersion == 1)
        {
            StoredOlderObstacle older;
            older.radius = obstacle.extents.x;
            older.height = obstacle.extents.y * 2.0F;
            older.carve = obstacle.carve;
            olderObstacles.emplace_back(component, older);
        }
        made.ScriptLater(go, walker);
        roots.push_back(&go);
    }
    for (const NavGameLink& link : links)
    {
        GameObject& start = made.Root((link.name + " Start").c_str());
        GameObject& end = made.Root((link.name + " End").c_str());
        start.QueryComponentTransform()->SetPosition(link.start);
        end.QueryComponentTransform()->SetPosition(link.end);
        GameObject& go = made.Root(link.name.c_str());
        auto* component = static_cast<OffMeshLink*>(AddComponent(go, "OffMeshLink"));
        if (component == nullptr)
            return Fail(error, "cannot add a link to " + link.name);
        component->SetStartTransform(start.QueryComponentTransform());
        component->SetEndTransform(end.QueryComponentTransform());
        component->SetBiDirectional(link.bidirectional);
        made.ScriptLater(go, walker);
        roots.insert(roots.end(), {&start, &end, &go});
    }
    // Not playing, the agents stay out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    SetIsWorldPlaying(playing);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (auto& [component, older] : olderObstacles)
    {
        TypeTree layout;
        GenerateTypeTree(older, layout, TransferInstructionFlags(kTransferReadingSerializedFileOptions));
        scene.SetStoredForm(*component, older.Bytes(scene.GetLocalID(component->GetGameObject())), layout);
    }
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, walker, scriptAssemblyPath, error);
}

// The same over the grid as one tile.
bool WriteNavGameOnGrid(const std::string& folder, const NavMeshGridTile& grid, const char* meshName,
                        const char* scriptClass, const std::vector<NavGameAgent>& agents, std::string* error,
                        const std::vector<NavGameObstacle>& obstacles = {}, const std::vector<NavGameLink>& links = {},
                        const std::vector<HeightMeshData>& heightMeshes = {})
{
    return WriteNavGameOnTiles(folder, {grid}, float(std::max(grid.cellsX, grid.cellsZ)) * grid.cellSize, meshName,
                               scriptClass, agents, error, obstacles, links, heightMeshes);
}

bool TwoRoomsCell(int i, int j)
{
    return std::fabs(float(i) + 0.5F - kNavGameWallX) > 0.5F ||
           std::fabs(float(j) + 0.5F - kNavGameDoorZ) < kNavGameDoorHalfWidth;
}
} // namespace

std::vector<OcclusionGameCube> GetOcclusionGameCubes()
{
    // Apart on the screen, and each inside the view through the doorways before it.
    return {
        {"Cube 0", Vector3f(5.0F, -1.0F, 1.0F), 0.5F, 0, true},
        {"Cube 1", Vector3f(15.0F, 0.8F, -0.8F), 0.6F, 1, true},
        {"Cube 2", Vector3f(25.0F, -0.6F, -0.6F), 0.8F, 2, true},
        {"Cube 3", Vector3f(35.0F, 0.9F, 0.9F), 0.6F, 3, true},
        {"Cube 4", Vector3f(45.0F, 0.0F, 0.0F), 1.0F, 4, true},
        {"Dynamic Cube", Vector3f(37.0F, -0.8F, 0.8F), 0.5F, 3, false},
    };
}

namespace
{
// The occlusion module for the data asset's tome while the writer holds it (a test program may run
// without the engine's modules).
class WriterOcclusionModule
{
public:
    WriterOcclusionModule()
    {
        if (GetIUmbra() == nullptr)
            SetIUmbra(m_Module = new UmbraModule());
    }
    ~WriterOcclusionModule()
    {
        if (m_Module == nullptr)
            return;
        SetIUmbra(nullptr);
        delete m_Module;
    }
    WriterOcclusionModule(const WriterOcclusionModule&) = delete;
    WriterOcclusionModule& operator=(const WriterOcclusionModule&) = delete;

private:
    UmbraModule* m_Module = nullptr;
};
} // namespace

bool WriteOcclusionGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    // Before the objects: the data asset releases its tome through it when it is destroyed.
    const WriterOcclusionModule module;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Mesh* mesh = made.Keep(SampleScene::MakeCubeMesh());
    if (unlit == nullptr || mesh == nullptr)
        return Fail(error, "cannot make the scene's assets");
    sceneAssets.Add(*mesh);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(kOcclusionGameCamera);
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(0.0F, 0.5F * 3.14159265F, 0.0F)));
    std::vector<GameObject*> roots = {&cameraObject};

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& logger = MakeScript(made, manager, "VisibilityNoticeLogger", "PlayerScripts", scriptAssembly.c_str());
    MonoScript& toggler = MakeScript(made, manager, "PortalToggler", "PlayerScripts", scriptAssembly.c_str());

    OcclusionBake bake = MakeOcclusionCorridor(kOcclusionGameCells);
    OcclusionCullingSettings* settings = made.Asset<OcclusionCullingSettings>();
    settings->SetSceneGUID(TavloGUID(0x0CC1, 0x0510, 0x2, 0x3));
    const ColorRGBAf colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
    std::vector<Material*> materials;
    const std::vector<OcclusionGameCube> cubes = GetOcclusionGameCubes();
    for (size_t i = 0; i < cubes.size(); ++i)
    {
        const OcclusionGameCube& cube = cubes[i];
        Material* material = made.Keep(Material::CreateMaterial(*unlit, 0));
        material->SetName(cube.name.c_str());
        material->SetColor(Lumivex::FastPropertyName("_Color"), colours[i % 6]);
        sceneAssets.Add(*material);
        materials.push_back(material);
        GameObject& go = MakeDrawn(made, cube.name.c_str(), *mesh, *material, cube.position, cube.size);
        go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
        made.ScriptLater(go, logger);
        roots.push_back(&go);
        if (!cube.baked)
            continue;
        const float h = 0.5F * cube.size;
        const Vector3f& p = cube.position;
        bake.objects.push_back({{p.x - h, p.y - h, p.z - h},
                                {p.x + h, p.y + h, p.z + h},
                                int32_t(settings->GetStaticRenderers().size()),
                                {uint32_t(cube.cell)}});
        settings->GetStaticRenderers().push_back(PPtr<Renderer>(go.QueryComponent<MeshRenderer>()));
    }
    for (int door = 1; door < kOcclusionGameCells; ++door)
    {
        const std::string name = "Door " + std::to_string(door);
        GameObject& go = made.Root(name.c_str());
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.0F * float(door), 0.0F, 0.0F));
        auto* portal = static_cast<OcclusionPortal*>(AddComponent(go, "OcclusionPortal"));
        if (portal == nullptr)
            return Fail(error, "cannot make " + name);
        // Gate user identifier door - 1: the door's place in the bake's portal list.
        settings->GetPortals().push_back(PPtr<OcclusionPortal>(portal));
        if (door == kOcclusionGameToggledDoor)
            made.ScriptLater(go, toggler);
        roots.push_back(&go);
    }
    OcclusionCullingData* data = made.Asset<OcclusionCullingData>();
    data->SetName("Corridor Occlusion");
    const std::vector<uint8_t> tome = WriteOcclusionTome(bake);
    data->SetUmbraTome(tome.data(), int(tome.size()));
    if (data->GetUmbraTome() == nullptr)
        return Fail(error, "the occlusion module refuses the corridor's tome");
    dynamic_array<OcclusionScene> table;
    table.push_back({0, int32_t(settings->GetStaticRenderers().size()), 0, int32_t(settings->GetPortals().size()),
                     settings->GetSceneGUID()});
    data->SetScenes(table);
    sceneAssets.Add(*data);
    settings->SetOcclusionCullingData(data);
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*mesh, kSceneAssetsFile, sceneAssets.GetLocalID(*mesh));
    for (Material* material : materials)
        scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    int64_t nextScriptID = 2; // after the preload table
    for (MonoScript* script : {&logger, &toggler})
    {
        scene.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        managers.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        assets.Add(*script, nextScriptID++);
    }
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

bool WriteNavMeshGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavGameCellsX;
    grid.cellsZ = kNavGameCellsZ;
    grid.walkable = TwoRoomsCell;
    return WriteNavGameOnGrid(folder, grid, "Two Rooms", "NavWalker", agents, error);
}

bool WriteNavMeshTiledGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    const int cells = kNavTiledGameTileCells;
    std::vector<NavMeshGridTile> tiles;
    for (int y = 0; y * cells < kNavGameCellsZ; ++y)
        for (int x = 0; x * cells < kNavGameCellsX; ++x)
        {
            NavMeshGridTile tile;
            tile.tileX = x;
            tile.tileY = y;
            tile.cellsX = std::min(cells, kNavGameCellsX - x * cells);
            tile.cellsZ = std::min(cells, kNavGameCellsZ - y * cells);
            tile.originX = float(x * cells);
            tile.originZ = float(y * cells);
            tile.walkable = [x, y, cells](int i, int j) { return TwoRoomsCell(x * cells + i, y * cells + j); };
            tiles.push_back(tile);
        }
    return WriteNavGameOnTiles(folder, tiles, float(cells), "Two Tiled Rooms", "NavWalker", agents, error);
}

namespace
{
NavMeshGridTile MudFieldGrid()
{
    NavMeshGridTile grid;
    grid.cellsX = kNavPathGameCellsX;
    grid.cellsZ = kNavPathGameCellsZ;
    grid.area = [](int i, int j) { return i >= 8 && i <= 12 && j <= 7 ? kNavPathGameMudArea : 0; };
    return grid;
}
} // namespace

bool WriteNavMeshPathGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    return WriteNavGameOnGrid(folder, MudFieldGrid(), "Mud Field", "NavPathWalker", agents, error);
}

bool WriteNavMeshQueryGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    return WriteNavGameOnGrid(folder, MudFieldGrid(), "Mud Field", "NavQueryProbe", agents, error);
}

bool WriteNavMeshObstacleGame(const std::string& folder, const std::vector<NavGameAgent>& agents,
                              const std::vector<NavGameObstacle>& obstacles, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavObstacleGameCellsX;
    grid.cellsZ = kNavObstacleGameCellsZ;
    return WriteNavGameOnGrid(folder, grid, "Open Field", "NavObstacleWalker", agents, error, obstacles);
}

bool WriteNavMeshLinkGame(const std::string& folder, const std::vector<NavGameAgent>& agents,
                          const std::vector<NavGameLink>& links, std::string* error, const char* scriptClass)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavGameCellsX;
    grid.cellsZ = kNavGameCellsZ;
    grid.walkable = [](int i, int) { return std::fabs(float(i) + 0.5F - kNavGameWallX) > 0.5F; };
    return WriteNavGameOnGrid(folder, grid, "Two Ledges", scriptClass, agents, error, {}, links);
}

bool WriteNavMeshSteeringGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavSteeringGameCellsX;
    grid.cellsZ = kNavSteeringGameCellsZ;
    grid.walkable = [](int i, int j) { return i < 8 || i >= 22 || (j >= 5 && j < 9); };
    return WriteNavGameOnGrid(folder, grid, "Two Rooms And A Corridor", "NavSteerer", agents, error);
}

namespace
{
// The player finds a scene's GI folder from the scene's path in the build ("level0"), relative to
// its current directory: the data folder.
// lamp: a renderer of the system whose object owns the system's one material.
bool AddRealtimeGIGameSystem(const std::string& dataFolder, LightmapSettings& lighting, const Renderer* lamp,
                             std::string* error)
{
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(0x6A11, 0x5E57);
    const Hash128 systemHash(0x5157E3, 0x9A3E);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8;
    atlas.atlasHash = Hash128(0xA71A5, 1);
    EnlightenSystemInformation system;
    system.inputSystemHash = Hash128(guid.A, guid.B);
    system.radiositySystemHash = systemHash;
    system.atlasOffsetX = 2;
    system.atlasOffsetY = 3;
    const Hash128 lampHash(0x1A4B, 0x9);
    std::vector<EnlightenRendererInformation> renderers;
    if (lamp != nullptr)
    {
        EnlightenRendererInformation info;
        info.renderer = PPtr<Object>(lamp->GetInstanceID());
        info.instanceHash = lampHash;
        renderers.push_back(info);
        system.rendererSize = 1;
    }
    EnlightenSceneMapping mapping;
    if (!mapping.SetData(renderers, {system}, {}, {atlas}, {}))
        return Fail(error, "cannot make the GI scene mapping");
    lighting.SetEnlightenSceneMapping(mapping);
    const std::string giFolder = dataFolder + "/GI/level0";
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(guid, {2.0F, 1.0F, 0.5F}, 0.8F, 0.5F);
    if (!WriteEnlightenSystemFiles(giFolder, systemHash, core))
        return Fail(error, "cannot write the GI system file in " + giFolder);
    if (lamp != nullptr)
    {
        // The system's one material is the lamp's.
        Enlighten::ClusterAlbedoWorkspaceMaterialData materials;
        materials.m_Guid = guid;
        materials.m_MaterialCount = 1;
        materials.m_MaterialGuids = {Geo::GeoGuid::Create(lampHash.hashData.u64[0], lampHash.hashData.u64[1])};
        materials.m_Clusters.assign(core.m_Clusters.size(), {{0, 1.0F}});
        if (!WriteEnlightenGIFile(giFolder, systemHash, "caw", WriteEnlightenClusterMaterials(materials)))
            return Fail(error, "cannot write the GI materials in " + giFolder);
    }
    return true;
}
} // namespace

bool WriteRealtimeGIGame(const std::string& folder, const RealtimeGIGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "DynamicGIProbe", "PlayerScripts", scriptAssembly.c_str());
    GameObject& probe = made.Root("GI Probe");
    made.ScriptLater(probe, script);
    MonoScript* texelScript =
        options.litSystem ? &MakeScript(made, manager, "RealtimeGITexelProbe", "PlayerScripts", scriptAssembly.c_str())
                          : nullptr;
    if (texelScript != nullptr)
        made.ScriptLater(probe, *texelScript);
    const bool withLamp = options.litSystem && options.emissiveLamp;
    GameObject* lamp = withLamp ? &made.Root("Lamp") : nullptr;
    MonoScript* lampScript =
        withLamp ? &MakeScript(made, manager, "EmissiveLamp", "PlayerScripts", scriptAssembly.c_str()) : nullptr;
    Renderer* lampRenderer = nullptr;
    if (lamp != nullptr)
    {
        lampRenderer = static_cast<Renderer*>(AddComponent(*lamp, "MeshRenderer", error));
        if (lampRenderer == nullptr)
            return false;
        made.ScriptLater(*lamp, *lampScript);
    }
    std::vector<GameObject*> roots = {&cameraObject, &probe};
    if (lamp != nullptr)
        roots.push_back(lamp);
    made.ActivateAndAddScripts(roots);

    LightmapSettings& lighting = *made.Asset<LightmapSettings>();
    lighting.GetGISettings().m_EnableRealtimeLightmaps = options.realtimeLightmaps;
    lighting.SetRuntimeCPUUsage(options.runtimeCPUUsage);
    RenderSettings& render = made.FlatAmbient(options.flatAmbient);
    if (options.litSystem && !AddRealtimeGIGameSystem(folder, lighting, lampRenderer, error))
        return false;

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lighting);
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(probe);
    if (lamp != nullptr)
        scene.AddHierarchy(*lamp);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    scene.AddExternal(script, kSharedAssetsFile, 2);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    assets.Add(script, 2);
    if (texelScript != nullptr)
    {
        scene.AddExternal(*texelScript, kSharedAssetsFile, 3);
        managers.AddExternal(*texelScript, kSharedAssetsFile, 3);
        assets.Add(*texelScript, 3);
    }
    if (lampScript != nullptr)
    {
        scene.AddExternal(*lampScript, kSharedAssetsFile, 4);
        managers.AddExternal(*lampScript, kSharedAssetsFile, 4);
        assets.Add(*lampScript, 4);
    }
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

namespace
{
Texture2D* MakeTerrainLayerTexture(MadeObjects& made, const char* name, ColorRGBA32 colour)
{
    Texture2D* texture = made.Keep(SampleScene::MakeTextureFromPng(SampleScene::MakeCheckerPng(4, 1, colour, colour)));
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    // The base map is blended from the layers' pixels when the asset loads.
    texture->SetIsReadable(true);
    return texture;
}
} // namespace

namespace
{
// A terrain game of splat layers, each drawn with one of the game's one-colour textures; one alpha
// map weighs the terrain's left half (columns below 8 of 16) and its right half apart, the others
// keep what the layers' set-up gave them.
struct SplatLayersGame
{
    struct Texture
    {
        const char* name;
        ColorRGBA32 colour;
    };
    std::vector<Texture> textures;
    std::vector<int> layerTextures; // per layer, the index of its texture
    int weightedMap = 0;
    ColorRGBA32 leftWeights, rightWeights;
    float splatMapDistance = 0.0F;
    bool addPass = false;
};

bool WriteSplatLayersGame(const std::string& folder, const TerrainGameOptions& options, const SplatLayersGame& game,
                          std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* nearShader = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainDiffuseShader());
    Shader* addShader =
        game.addPass ? AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader()) : nullptr;
    Shader* farShader = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    std::vector<Texture2D*> textures;
    for (const SplatLayersGame::Texture& texture : game.textures)
        textures.push_back(MakeTerrainLayerTexture(made, texture.name, texture.colour));
    if (nearShader == nullptr || farShader == nullptr || (game.addPass && addShader == nullptr) ||
        std::find(textures.begin(), textures.end(), nullptr) != textures.end())
        return Fail(error, "cannot make the terrain's layers");
    for (Texture2D* texture : textures)
        sceneAssets.Add(*texture);

    TerrainData* data = made.Asset<TerrainData>();
    FillTerrainHills(*data, options);
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(64);
    SplatPrototype layer;
    layer.tileSize = Vector2f(options.terrainSize / 10.0F, options.terrainSize / 10.0F);
    std::vector<SplatPrototype> layers(game.layerTextures.size(), layer);
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i].texture = PPtr<Texture2D>(textures[size_t(game.layerTextures[i])]);
    splats.SetSplatPrototypes(layers);
    std::vector<Texture2D*> maps;
    for (size_t i = 0; i < (layers.size() + 3) / 4; ++i)
        maps.push_back(made.Keep(splats.GetAlphaTexture(int(i))));
    if (maps.empty() || std::find(maps.begin(), maps.end(), nullptr) != maps.end())
        return Fail(error, "cannot make the terrain's alpha maps");
    std::vector<ColorRGBA32> texels(16 * 16);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            texels[size_t(row * 16 + column)] = column < 8 ? game.leftWeights : game.rightWeights;
    maps[size_t(game.weightedMap)]->SetPixels32(0, texels.data(), int(texels.size()));
    for (Texture2D* map : maps)
        sceneAssets.Add(*map);
    sceneAssets.Add(*data);

    GameObject& cameraObject = MakeTerrainGameCamera(made, options);
    GameObject& ground = made.Root("Terrain");
    Terrain* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->m_HeightmapPixelError = options.pixelError;
    terrain->m_EditorRenderFlags = Terrain::kRenderAll;
    terrain->m_SplatMapDistance = game.splatMapDistance;
    cameraObject.Activate();
    ground.Activate();

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(ground);
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    if (!AppendTerrainShaderMapper(made, sceneAssets, *nearShader, *farShader, files, error, addShader))
        return false;
    SceneWriter managers;
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}
} // namespace

bool WriteTerrainBaseMapGame(const std::string& folder, const TerrainGameOptions& options, std::string* error)
{
    SplatLayersGame game;
    game.textures = {{"Red", ColorRGBA32(230, 20, 20, 255)}, {"Blue", ColorRGBA32(20, 20, 230, 255)}};
    game.layerTextures = {0, 1};
    game.leftWeights = ColorRGBA32(255, 0, 0, 0);
    game.rightWeights = ColorRGBA32(0, 255, 0, 0);
    game.splatMapDistance = 0.0F; // every patch far
    return WriteSplatLayersGame(folder, options, game, error);
}

namespace
{
// What a variant of the probe game adds to its scene before it is written: roots, render and
// lightmap settings, assets the scene refers to, files in the data folder.
struct ProbeGameParts
{
    MadeObjects& made;
    RenderSettings& render;
    LightmapSettings& lightmaps;
    SceneWriter& sceneAssets;
    std::vector<GameObject*>& roots;
    std::vector<Object*>& assets;
};
using ProbeGameExtra = std::function<bool(ProbeGameParts&, std::string*)>;
bool WriteLightProbeGameWith(const std::string& folder, const LightProbes::LightProbeData& cells,
                             const std::vector<SphericalHarmonicsL2>& lighting, const ProbeGameExtra& extra,
                             std::string* error);
} // namespace

bool WriteLightProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                         const std::vector<SphericalHarmonicsL2>& lighting, std::string* error)
{
    return WriteLightProbeGameWith(folder, cells, lighting, nullptr, error);
}

namespace
{
bool WriteLightProbeGameWith(const std::string& folder, const LightProbes::LightProbeData& cells,
                             const std::vector<SphericalHarmonicsL2>& lighting, const ProbeGameExtra& extra,
                             std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (lit == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetName("White");
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*cube);
    sceneAssets.Add(*white);
    LightProbes* probes = made.Asset<LightProbes>();
    probes->SetName("Probe Field");
    probes->SetData(cells);
    if (probes->GetData().tetrahedra.size() != cells.tetrahedra.size())
        return Fail(error, "the probe asset refuses the cells");
    probes->SetBakedCoefficients(lighting.data(), uint32_t(lighting.size()));
    sceneAssets.Add(*probes);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    std::vector<GameObject*> roots = {&cameraObject};
    for (const ProbeGameCube& placed : kProbeGameCubes)
        roots.push_back(&MakeDrawn(made, placed.name, *cube, *white, placed.position, 1.5F));
    // No ambient: what a cube shows is its probes' light alone.
    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    LightmapSettings& lightmaps = *made.Asset<LightmapSettings>();
    lightmaps.GetGISettings().m_EnableRealtimeLightmaps = false;
    lightmaps.SetLightProbes(probes);
    std::vector<Object*> assets = {cube, white, probes};
    ProbeGameParts parts{made, render, lightmaps, sceneAssets, roots, assets};
    if (extra && !extra(parts, error))
        return false;
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lightmaps);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : assets)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}
} // namespace

namespace
{
const char* const kSampleLensFlareGlsl =
    SAMPLE_COLOR_TEXCOORD_VERTEX_GLSL "#ifdef FRAGMENT\n"
                                      "uniform sampler2D _FlareTexture;\n"
                                      "in vec4 vs_COLOR0;\n"
                                      "in vec2 vs_TEXCOORD0;\n"
                                      "out vec4 SV_Target0;\n"
                                      "void main() { SV_Target0 = texture(_FlareTexture, vs_TEXCOORD0) * vs_COLOR0; }\n"
                                      "#endif\n";

// "Sample/Lens Flare": the flare texture times the vertex colour, added by its alpha; no depth
// test or write, both faces (a flare's quads turn with the side of the screen it lies on).
SampleScene::StoredShader MakeSampleLensFlareShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Sample/Lens Flare";
    stored.parsed.m_Name = "Sample/Lens Flare";
    Lumivex::SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID("Transparent");
    Lumivex::SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
    SampleScene::SetBlend(pass, 5.0F, 1.0F);
    pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0f);
    pass.m_State.zTest = Lumivex::SerializedShaderFloatValue(8.0f);
    pass.m_State.culling = Lumivex::SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(
        stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kSampleLensFlareGlsl), SampleScene::GlslBlob("")}));
    return stored;
}
} // namespace

bool WriteFlareGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Texture2D* spot = made.Keep(SampleScene::MakeSoftSpotTexture(64));
    if (spot == nullptr)
        return Fail(error, "cannot make the flare's texture");
    spot->SetName("Flare Spot");
    sceneAssets.Add(*spot);
    Flare* flare = made.Asset<Flare>();
    flare->Reset();
    flare->SetName("Three Spots");
    flare->m_FlareTexture = PPtr<Texture>(spot);
    flare->m_TextureLayout = 2;
    flare->m_UseFog = false;
    const ColorRGBAf colours[3] = {{1, 0.1F, 0.1F, 1}, {0.1F, 1, 0.1F, 1}, {0.2F, 0.3F, 1, 1}};
    const float sizes[3] = {10.0F, 6.0F, 4.0F};
    Flare::FlareElement element = flare->m_Elements.front();
    flare->m_Elements.clear();
    for (int i = 0; i < 3; ++i)
    {
        element.m_ImageIndex = 0;
        element.m_Position = kFlareGameElementPositions[i];
        element.m_Size = sizes[i];
        element.m_Color = colours[i];
        element.m_UseLightColor = false;
        element.m_Rotate = false;
        element.m_Zoom = false;
        element.m_Fade = true;
        flare->m_Elements.push_back(element);
    }
    sceneAssets.Add(*flare);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    if (AddComponent(cameraObject, "FlareLayer") == nullptr)
        return Fail(error, "cannot add the camera's flare layer");
    GameObject& lamp = made.Root("Flare Light");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    light.SetRange(1.0F);
    light.SetFlare(flare->GetInstanceID());
    // At viewport (0.25, 0.25) of a 4:3 view of 60 degrees, kFlareGameDepth away.
    const float halfHeight = std::tan(30.0F * 3.14159265F / 180.0F) * kFlareGameDepth;
    const float across = 2.0F * kFlareGameLightViewport - 1.0F;
    lamp.QueryComponent<Transform>()->SetLocalPosition(
        Vector3f(across * halfHeight * 4.0F / 3.0F, across * halfHeight, kFlareGameDepth));
    std::vector<GameObject*> roots = {&cameraObject, &lamp};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*flare, kSceneAssetsFile, sceneAssets.GetLocalID(*flare));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The graphics settings name the lens-flare shader, which the global assets hold.
    const int64_t graphicsPathID = ManagerContext::kGraphicsSettings + 1;
    std::vector<TestSerializedFile::Object>& stored = files.managers.objects;
    stored.erase(std::remove_if(stored.begin(), stored.end(),
                                [&](const TestSerializedFile::Object& o) { return o.pathID == graphicsPathID; }),
                 stored.end());
    SceneWriter managers;
    SceneWriter assets;
    const int64_t shaderID = 2; // after the preload table
    Shader* flareShader = AddStoredShader(made, assets, MakeSampleLensFlareShader(), shaderID);
    if (flareShader == nullptr)
        return Fail(error, "cannot make the lens-flare shader");
    GraphicsSettings* graphics = made.Asset<GraphicsSettings>();
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Shader = PPtr<Shader>(flareShader);
    managers.Add(*graphics, graphicsPathID);
    managers.AddExternal(*flareShader, kSharedAssetsFile, shaderID);
    // Every other manager at its defaults (the graphics settings' slot counted as stored).
    GlobalGameManagersTestFiles withGraphics = files;
    TestSerializedFile::Object placeholder;
    placeholder.pathID = graphicsPathID;
    withGraphics.managers.objects.push_back(placeholder);
    AddDefaultManagers(made, withGraphics, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

bool WriteTerrainAddPassGame(const std::string& folder, const TerrainGameOptions& options, std::string* error)
{
    // Five layers: four black ones in the first alpha map, the green fifth in the second, weighted
    // over the terrain's left half only.
    SplatLayersGame game;
    game.textures = {{"Black", ColorRGBA32(0, 0, 0, 255)}, {"Green", ColorRGBA32(20, 230, 20, 255)}};
    game.layerTextures = {0, 0, 0, 0, 1};
    game.weightedMap = 1;
    game.leftWeights = ColorRGBA32(255, 0, 0, 0);
    game.rightWeights = ColorRGBA32(0, 0, 0, 0);
    game.splatMapDistance = 100000.0F; // every patch near
    game.addPass = true;
    return WriteSplatLayersGame(folder, options, game, error);
}

namespace
{
const char* const kSampleLightHaloGlsl = SAMPLE_COLOR_TEXCOORD_VERTEX_GLSL
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _HaloFalloff;\n"
    "in vec4 vs_COLOR0;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0 * texture(_HaloFalloff, vs_TEXCOORD0).a; }\n"
    "#endif\n";

// "Sample/Light Halo": the vertex colour times the falloff texture's alpha, added; no depth write,
// both faces.
SampleScene::StoredShader MakeSampleLightHaloShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Sample/Light Halo";
    stored.parsed.m_Name = "Sample/Light Halo";
    Lumivex::SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID("Transparent");
    Lumivex::SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
    SampleScene::SetBlend(pass, 1.0F, 1.0F);
    pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = Lumivex::SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(
        stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kSampleLightHaloGlsl), SampleScene::GlslBlob("")}));
    return stored;
}
} // namespace

namespace
{
// Replaces the settings files' graphics settings by ones naming "Sample/Light Halo" as the
// light-halo shader, which the global assets hold at shaderID.
bool AppendHaloGraphicsSettings(MadeObjects& made, GlobalGameManagersTestFiles& files, SceneWriter& assets,
                                int64_t shaderID, std::string* error)
{
    const int64_t graphicsPathID = ManagerContext::kGraphicsSettings + 1;
    std::vector<TestSerializedFile::Object>& stored = files.managers.objects;
    stored.erase(std::remove_if(stored.begin(), stored.end(),
                                [&](const TestSerializedFile::Object& o) { return o.pathID == graphicsPathID; }),
                 stored.end());
    Shader* haloShader = AddStoredShader(made, assets, MakeSampleLightHaloShader(), shaderID);
    if (haloShader == nullptr)
        return Fail(error, "cannot make the light-halo shader");
    GraphicsSettings* graphics = made.Asset<GraphicsSettings>();
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = PPtr<Shader>(haloShader);
    SceneWriter graphicsFile;
    graphicsFile.Add(*graphics, graphicsPathID);
    graphicsFile.AddExternal(*haloShader, kSharedAssetsFile, shaderID);
    return graphicsFile.AppendTo(files.managers, error);
}
} // namespace

bool WriteHaloGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    GameObject& lamp = made.Root("Halo Light");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 0.6F, 0.2F, 1.0F));
    // The render settings' halo strength 0.5 times the range: the halo's radius.
    light.SetRange(2.0F * kHaloGameRadius);
    light.GetWritableLightData().m_DrawHalo = true;
    lamp.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, kHaloGameDepth));
    std::vector<GameObject*> roots = {&cameraObject, &lamp};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    if (!AppendHaloGraphicsSettings(made, files, assets, 2 /* after the preload table */, error))
        return false;
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

bool WriteLightProbeVolumeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                               const std::vector<SphericalHarmonicsL2>& lighting, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeProbeVolumeLitShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (lit == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetName("White");
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*cube);
    sceneAssets.Add(*white);
    LightProbes* probes = made.Asset<LightProbes>();
    probes->SetName("Probe Field");
    probes->SetData(cells);
    if (probes->GetData().tetrahedra.size() != cells.tetrahedra.size())
        return Fail(error, "the probe asset refuses the cells");
    probes->SetBakedCoefficients(lighting.data(), uint32_t(lighting.size()));
    sceneAssets.Add(*probes);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    std::vector<GameObject*> roots = {&cameraObject};
    for (const ProbeVolumeGameBar& placed : kProbeVolumeGameBars)
    {
        GameObject& bar = MakeDrawn(made, placed.name, *cube, *white, placed.position, 1.0F);
        bar.QueryComponent<Transform>()->SetLocalScale(Vector3f(kProbeVolumeGameBarLength, 1.0F, 1.0F));
        bar.QueryComponent<MeshRenderer>()->SetLightProbeUsage(placed.lightProbeUsage);
        if (placed.lightProbeUsage == 2)
        {
            auto* volume = static_cast<LightProbeProxyVolume*>(AddComponent(bar, "LightProbeProxyVolume", error));
            if (volume == nullptr)
                return false;
            volume->SetResolutionProbesPerUnit(1.0F);
        }
        roots.push_back(&bar);
    }
    made.ActivateAndAddScripts(roots);

    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    LightmapSettings& lightmaps = *made.Asset<LightmapSettings>();
    lightmaps.GetGISettings().m_EnableRealtimeLightmaps = false;
    lightmaps.SetLightProbes(probes);

    SceneWriter scene;
    scene.Add(render);
    scene.Add(lightmaps);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, white, probes})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}

namespace
{
// "Sample/Projected Red": adds red where the projector's matrix puts a fragment inside its frame,
// in front of the projector; elsewhere draws nothing.
const char* const kSampleProjectedRedGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 tavlo_Projector;\n"
    "in vec4 in_POSITION0;\n"
    "out vec4 vs_TEXCOORD0;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_TEXCOORD0 = tavlo_Projector * in_POSITION0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;\n"
    "    if (vs_TEXCOORD0.w <= 0.0 || uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) discard;\n"
    "    SV_Target0 = vec4(0.75, 0.0, 0.0, 0.0);\n"
    "}\n"
    "#endif\n";

SampleScene::StoredShader MakeSampleProjectedRedShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Sample/Projected Red";
    stored.parsed.m_Name = "Sample/Projected Red";
    Lumivex::SerializedSubShader subShader;
    Lumivex::SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
    SampleScene::SetBlend(pass, 1.0F, 1.0F);
    pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(
        stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kSampleProjectedRedGlsl), SampleScene::GlslBlob("")}));
    return stored;
}
} // namespace

bool WriteOverlayGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* projected = AddStoredShader(made, sceneAssets, MakeSampleProjectedRedShader());
    Shader* guiShader = AddGUITextureShader(made, sceneAssets);
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    const ColorRGBA32 green(0, 255, 0, 255);
    Texture2D* overlayTexture =
        made.Keep(SampleScene::MakeTextureFromPng(SampleScene::MakeCheckerPng(2, 1, green, green)));
    if (unlit == nullptr || projected == nullptr || guiShader == nullptr || cube == nullptr ||
        overlayTexture == nullptr)
        return Fail(error, "cannot make the scene's assets");
    overlayTexture->SetName("Overlay Green");
    Material* grey = made.Keep(Material::CreateMaterial(*unlit, 0));
    grey->SetName("Wall Grey");
    grey->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.25F, 0.25F, 0.25F, 1.0F));
    Material* red = made.Keep(Material::CreateMaterial(*projected, 0));
    red->SetName("Projected Red");
    for (Object* asset : std::initializer_list<Object*>{cube, grey, red, overlayTexture})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    AddComponent(cameraObject, "GUILayer");
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& tester = MakeScript(made, manager, "OverlayHitTester", "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(cameraObject, tester);

    GameObject& wall = MakeDrawn(made, "Wall", *cube, *grey, Vector3f(0.0F, 0.0F, kOverlayGameWallDepth), 1.0F);
    wall.QueryComponent<Transform>()->SetLocalScale(Vector3f(14.0F, 10.0F, 0.2F));
    wall.QueryComponent<MeshRenderer>()->SetCastShadows(0);

    GameObject& projectorObject = made.Root("Projector");
    projectorObject.QueryComponent<Transform>()->SetLocalPosition(kOverlayGameProjector);
    auto* projector = static_cast<Projector*>(AddComponent(projectorObject, "Projector"));
    if (projector == nullptr)
        return Fail(error, "cannot make the projector");
    projector->m_FieldOfView = kOverlayGameProjectorFieldOfView;
    projector->m_NearClipPlane = 0.5F;
    projector->m_FarClipPlane = 50.0F;
    projector->m_Material = PPtr<Material>(red);

    GameObject& lamp = made.Root("Halo Light");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 0.6F, 0.2F, 1.0F));
    light.SetRange(2.0F); // a halo of radius 1
    light.GetWritableLightData().m_DrawHalo = true;
    lamp.QueryComponent<Transform>()->SetLocalPosition(kOverlayGameHalo);

    GameObject& overlay = made.Root("Overlay");
    auto* element = static_cast<GUITexture*>(AddComponent(overlay, "GUITexture"));
    if (element == nullptr)
        return Fail(error, "cannot make the overlay");
    element->SetTexture(overlayTexture);
    Transform& overlayPlace = *overlay.QueryComponent<Transform>();
    overlayPlace.SetLocalPosition(Vector3f(kOverlayGameOverlayCentre.x, kOverlayGameOverlayCentre.y, 0.0F));
    overlayPlace.SetLocalScale(Vector3f(kOverlayGameOverlaySize, kOverlayGameOverlaySize, 1.0F));

    std::vector<GameObject*> roots = {&cameraObject, &wall, &projectorObject, &lamp, &overlay};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, grey, red, overlayTexture})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The script mapper finds the GUI textures' shader by its name.
    if (!AppendGUITextureShaderMapper(made, sceneAssets, *guiShader, files, error))
        return false;
    SceneWriter managers;
    SceneWriter assets;
    const int64_t haloShaderID = 2; // after the preload table
    if (!AppendHaloGraphicsSettings(made, files, assets, haloShaderID, error))
        return false;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    scene.AddExternal(tester, kSharedAssetsFile, haloShaderID + 1);
    managers.AddExternal(tester, kSharedAssetsFile, haloShaderID + 1);
    assets.Add(tester, haloShaderID + 1);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

bool WriteReflectionProbeGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* sky = AddStoredShader(made, sceneAssets, SkyAndFilter::MakeSixSidedSkyShader(kReflectionGameSky));
    Shader* reflected = AddStoredShader(made, sceneAssets, SkyAndFilter::MakeReflectedNormalShader());
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    std::vector<Shader*> hidden;
    for (SampleScene::StoredShader stored : {SkyAndFilter::MakeBlitCopyShader(), SkyAndFilter::MakeCubeBlendShader(),
                                             SkyAndFilter::MakeCubeCopyShader(), SkyAndFilter::MakeCubeBlurShader()})
    {
        Shader* shader = AddStoredShader(made, sceneAssets, stored);
        if (shader == nullptr)
            return Fail(error, std::string("cannot make ") + stored.m_Name.c_str());
        shader->SetName(stored.m_Name.c_str());
        hidden.push_back(shader);
    }
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (sky == nullptr || reflected == nullptr || unlit == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* yellow = made.Keep(Material::CreateMaterial(*unlit, 0));
    yellow->SetName("Wall Yellow");
    yellow->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 0.0F, 1.0F));
    Material* skyMaterial = made.Keep(Material::CreateMaterial(*sky, 0));
    skyMaterial->SetName("Six Sided Sky");
    Material* mirror = made.Keep(Material::CreateMaterial(*reflected, 0));
    mirror->SetName("Reflected Normal");
    for (Object* asset : std::initializer_list<Object*>{cube, skyMaterial, mirror, yellow})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    camera.SetClearFlags(kClearSkybox);
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(kReflectionGameCamera);
    camera.SetCullingMask(~(1u << kReflectionGameWallLayer));

    // Seen by the probe only: a yellow wall on the cube's +x side.
    GameObject& wall = MakeDrawn(made, "Hidden Wall", *cube, *yellow, Vector3f(kReflectionGameWallX, 0.0F, 0.0F), 1.0F);
    wall.QueryComponent<Transform>()->SetLocalScale(Vector3f(0.2F, 20.0F, 20.0F));
    wall.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    wall.SetLayer(kReflectionGameWallLayer);

    GameObject& mirrored =
        MakeDrawn(made, "Mirrored Cube", *cube, *mirror, Vector3f(0.0F, 0.0F, 0.0F), kReflectionGameCubeSize);
    mirrored.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0.0F, kReflectionGameCubeTurn, 0.0F));
    mirrored.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    mirrored.SetLayer(kReflectionGameCubeLayer);

    // A real-time probe at the cube's centre that captures the sky once, as it awakes, all at once,
    // leaving the cube out.
    GameObject& probeObject = made.Root("Reflection Probe");
    auto* probe = static_cast<ReflectionProbe*>(AddComponent(probeObject, "ReflectionProbe", error));
    if (probe == nullptr)
        return false;
    probe->SetMode(ReflectionProbe::kModeRealtime);
    probe->SetRefreshMode(ReflectionProbe::kRefreshOnAwake);
    probe->SetTimeSlicingMode(ReflectionProbe::kTimeSlicingNone);
    probe->SetResolution(kReflectionGameProbeResolution);
    probe->m_HDR = false;
    probe->m_CullingMask = ~(1u << kReflectionGameCubeLayer);

    std::vector<GameObject*> roots = {&cameraObject, &wall, &mirrored, &probeObject};
    made.ActivateAndAddScripts(roots);

    RenderSettings& render = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    render.SetSkyboxMaterial(skyMaterial);
    SceneWriter scene;
    scene.Add(render);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    for (Object* asset : std::initializer_list<Object*>{cube, skyMaterial, mirror, yellow})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The probe's capture copies, blends and blurs its mip chain through the script mapper's hidden
    // shaders.
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    for (Shader* shader : hidden)
    {
        mapper.AddShader(*shader);
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    }
    if (!mapperFile.AppendTo(files.managers, error))
        return false;
    // Every quality level renders real-time probes.
    const int64_t qualitySlot = ManagerContext::kQualitySettings + 1;
    std::vector<TestSerializedFile::Object>& objects = files.managers.objects;
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const TestSerializedFile::Object& object)
                                 { return object.pathID == qualitySlot; }),
                  objects.end());
    QualitySettings& quality = *made.Asset<QualitySettings>();
    quality.Reset();
    for (QualitySetting& level : quality.GetQualitySettingsTable())
        level.realtimeReflectionProbes = true;
    SceneWriter managers;
    managers.Add(quality, qualitySlot);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}

bool WriteRealtimeGIProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells, bool sunOn,
                              std::string* error)
{
    return WriteRealtimeGIProbeGame(folder, cells,
                                    sunOn ? RealtimeGIProbeGameLight::kSun : RealtimeGIProbeGameLight::kNone, error);
}

bool WriteRealtimeGIProbeGame(const std::string& folder, const LightProbes::LightProbeData& cells,
                              RealtimeGIProbeGameLight lighting, std::string* error)
{
    const bool emissiveWall = lighting == RealtimeGIProbeGameLight::kEmissiveRedWall;
    const bool redWall = lighting == RealtimeGIProbeGameLight::kWhiteSunOnRedWall || emissiveWall;
    const bool sunOn = lighting == RealtimeGIProbeGameLight::kSun ||
                       lighting == RealtimeGIProbeGameLight::kShadowedSun ||
                       lighting == RealtimeGIProbeGameLight::kWhiteSunOnRedWall;
    const bool sky =
        lighting == RealtimeGIProbeGameLight::kSkybox || lighting == RealtimeGIProbeGameLight::kBakedSkybox;
    // One probe set of every probe, with the probes' own positions.
    LightProbes::LightProbeData withSet = cells;
    const Hash128 probeSetHash(0x9205E7, 0x1);
    ProbeSetIndex set;
    set.m_Hash = probeSetHash;
    set.m_Offset = 0;
    set.m_Size = int32_t(cells.positions.size());
    withSet.probeSets = {set};
    std::vector<SphericalHarmonicsL2> dark(cells.positions.size());
    for (SphericalHarmonicsL2& sh : dark)
        sh.SetZero();
    const std::string dataFolder = folder;
    const auto extra = [&](ProbeGameParts& parts, std::string* failure)
    {
        MadeObjects& made = parts.made;
        LightmapSettings& lightmaps = parts.lightmaps;
        std::vector<GameObject*>& roots = parts.roots;
        lightmaps.GetGISettings().m_EnableRealtimeLightmaps = true;
        if (sky)
        {
            // The sky lights the GI alone: the ambient sky colour, which a sky left undrawn would
            // give, is red.
            Shader* skyShader =
                AddStoredShader(made, parts.sceneAssets, SkyAndFilter::MakeSixSidedSkyShader(kRealtimeGIProbeGameSky));
            if (skyShader == nullptr)
                return Fail(failure, "cannot make the sky shader");
            Material* skyMaterial = made.Keep(Material::CreateMaterial(*skyShader, 0));
            skyMaterial->SetName("Green Sky");
            parts.sceneAssets.Add(*skyMaterial);
            parts.assets.push_back(skyMaterial);
            parts.render.SetAmbientMode(RenderSettings::kAmbientModeSkybox);
            parts.render.SetAmbientSkyColor(ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
            parts.render.SetSkyboxMaterial(skyMaterial);
            // Baked environment lighting leaves the sky out of the real-time GI.
            if (lighting == RealtimeGIProbeGameLight::kBakedSkybox)
            {
                lightmaps.GetGISettings().m_EnableBakedLightmaps = true;
                lightmaps.GetGISettings().m_EnvironmentLightingMode = 1;
            }
        }
        lightmaps.SetRuntimeCPUUsage(50);
        const Geo::GeoGuid guid = Geo::GeoGuid::Create(0x6A12, 0x5E58);
        const Hash128 systemHash(0x5157E4, 0x9A3F);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 8;
        atlas.atlasHash = Hash128(0xA71A6, 1);
        EnlightenSystemInformation system;
        system.inputSystemHash = Hash128(guid.A, guid.B);
        system.radiositySystemHash = systemHash;
        std::vector<EnlightenRendererInformation> renderers;
        if (redWall)
        {
            // Drawn behind the camera: the wall shows only through its albedo.
            Shader* metaShader = AddStoredShader(made, parts.sceneAssets, SampleScene::MakeMetaColorShader());
            Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
            if (metaShader == nullptr || quad == nullptr)
                return Fail(failure, "cannot make the red wall's assets");
            Material* red = made.Keep(Material::CreateMaterial(*metaShader, 0));
            red->SetName("Red Albedo");
            red->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
            if (emissiveWall)
            {
                red->SetColor(Lumivex::FastPropertyName("_EmissionColor"), kRealtimeGIProbeGameWallEmission);
                red->SetGlobalIlluminationFlags(1);
            }
            parts.sceneAssets.Add(*quad);
            parts.sceneAssets.Add(*red);
            parts.assets.push_back(quad);
            parts.assets.push_back(red);
            GameObject& wallObject = MakeDrawn(made, "Red Wall", *quad, *red, Vector3f(0.0F, 0.0F, -30.0F), 1.0F);
            roots.push_back(&wallObject);
            EnlightenRendererInformation info;
            info.renderer = PPtr<Object>(wallObject.QueryComponent<MeshRenderer>());
            info.dynamicLightmapSTInSystem = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);
            info.systemId = 0;
            info.instanceHash = Hash128(0x3EDA11, 1);
            renderers.push_back(info);
            system.rendererIndex = 0;
            system.rendererSize = 1;
        }
        EnlightenSceneMapping mapping;
        if (!mapping.SetData(renderers, {system}, {probeSetHash}, {atlas}, {}))
            return Fail(failure, "cannot make the GI scene mapping");
        lightmaps.SetEnlightenSceneMapping(mapping);
        // The wall: 5 x 5 clusters two apart, left of the field (x = -8) facing it, lit by the sun
        // from the right; one texel shows the first.
        Enlighten::RadSystemCore wall;
        wall.m_Guid = guid;
        wall.m_OutputWidth = 1;
        wall.m_OutputHeight = 1;
        wall.m_TexelWeights = {{{0, 1.0F}}};
        if (redWall)
        {
            wall.m_OutputWidth = 5;
            wall.m_OutputHeight = 5;
            wall.m_TexelWeights.clear();
            for (uint32_t t = 0; t < 25; ++t)
                wall.m_TexelWeights.push_back({{t, 1.0F}});
        }
        Enlighten::InputWorkspace workspace;
        workspace.m_Guid = guid;
        for (int y = -2; y <= 2; ++y)
            for (int z = -2; z <= 2; ++z)
            {
                wall.m_Clusters.emplace_back();
                workspace.m_Clusters.push_back({{-8.0F, 2.0F * float(y), 2.0F * float(z)}, {1, 0, 0}});
            }
        Enlighten::RadProbeSetCore core;
        core.m_Guid = Geo::GeoGuid::Create(0x9205E7, 2);
        core.m_NumProbes = uint32_t(cells.positions.size());
        std::vector<std::array<float, 4>> positions;
        for (const Vector3f& p : cells.positions)
            positions.push_back({p.x, p.y, p.z, 1.0F});
        const std::string giFolder = dataFolder + "/GI/level0";
        // Shadowed: every wall cluster shut towards +x, where the sun shines from.
        Enlighten::PrecomputedVisibilityData visibility = MakeOpenVisibility(wall);
        if (lighting == RealtimeGIProbeGameLight::kShadowedSun)
            for (std::array<float, 6>& cluster : visibility.m_Clusters)
                cluster[0] = 0.0F;
        if (!WriteEnlightenSystemFiles(giFolder, systemHash, wall) ||
            !WriteEnlightenGIFile(giFolder, systemHash, "iws.sse", WriteEnlightenInputWorkspace(workspace)) ||
            !WriteEnlightenGIFile(giFolder, systemHash, "vis", WriteEnlightenVisibilityFile(visibility)) ||
            !WriteEnlightenGIFile(giFolder, probeSetHash, "rpc.sse", WriteEnlightenProbeSetData(core)) ||
            !WriteEnlightenGIFile(giFolder, probeSetHash, "pos", WriteProbeSetPositionsData(positions)))
            return Fail(failure, "cannot write the GI files in " + giFolder);
        // A real-time red sun shining along -x that lights nothing drawn directly (culling mask 0):
        // what the cubes show of it comes through the GI system and the probes.
        GameObject& sun = made.Root("GI Sun");
        Light& light = *static_cast<Light*>(AddComponent(sun, "Light"));
        light.SetLightType(kLightDirectional);
        light.SetColor(redWall ? ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F) : ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
        light.SetIntensity(4.0F);
        light.SetCullingMask(0);
        light.SetLightmapping(kLightmappingRealtimeOnly);
        sun.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0.0F, -90.0F, 0.0F));
        light.SetEnabled(sunOn);
        roots.push_back(&sun);
        return true;
    };
    return WriteLightProbeGameWith(folder, withSet, dark, extra, error);
}

float NavHillGameGround(float x)
{
    // Piecewise linear between the height mesh's vertices, kNavHillGameMeshCell apart along x.
    const auto profile = [](float at)
    { return kNavHillGameSlope * at + (at >= kNavHillGameStepX ? kNavHillGameStep : 0.0F); };
    const float cell = std::floor(x / kNavHillGameMeshCell);
    const float x0 = cell * kNavHillGameMeshCell;
    const float x1 = x0 + kNavHillGameMeshCell;
    return profile(x0) + (profile(x1) - profile(x0)) * (x - x0) / kNavHillGameMeshCell;
}

bool WriteNavMeshHillGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavGameCellsX;
    grid.cellsZ = kNavGameCellsZ;
    grid.walkable = [](int i, int j)
    {
        return std::fabs(float(i) + 0.5F - kNavGameWallX) > 0.5F ||
               std::fabs(float(j) + 0.5F - kNavGameDoorZ) < kNavGameDoorHalfWidth;
    };
    NavMeshGridTile ground;
    ground.cellSize = kNavHillGameMeshCell;
    ground.cellsX = int(float(kNavGameCellsX) / kNavHillGameMeshCell);
    ground.cellsZ = int(float(kNavGameCellsZ) / kNavHillGameMeshCell);
    const HeightMeshData hill = WriteNavMeshGridHeightMesh(ground, [](float x, float) { return NavHillGameGround(x); });
    return WriteNavGameOnGrid(folder, grid, "Two Rooms On A Hill", "NavWalker", agents, error, {}, {}, {hill});
}

bool WriteMovieGame(const std::string& folder, const std::vector<uint8_t>& movieBytes, bool loop, std::string* error)
{
    return WriteMovieGame(folder, movieBytes, loop, false, error);
}

bool WriteMovieGame(const std::string& folder, const std::vector<uint8_t>& movieBytes, bool loop, bool sound,
                    std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    if (unlit == nullptr || quad == nullptr)
        return Fail(error, "cannot make the scene's assets");
    MovieTexture& movie = *made.Asset<MovieTexture>();
    movie.SetName("Movie");
    movie.SetMovieData(movieBytes.data(), movieBytes.size());
    movie.SetLoop(loop);
    Material* screen = made.Keep(Material::CreateMaterial(*unlit, 0));
    screen->SetName("Screen");
    screen->SetTexture(Lumivex::FastPropertyName("_MainTex"), &movie);
    sceneAssets.Add(movie);
    sceneAssets.Add(*quad);
    sceneAssets.Add(*screen);
    AudioClip* movieSound = nullptr;
    if (sound)
    {
        // The clip the movie's sound plays through: stored without data of its own.
        movieSound = made.Asset<AudioClip>();
        movieSound->SetName("MovieSound");
        movieSound->m_PreloadAudioData = false;
        movie.SetMovieAudioClip(movieSound);
        sceneAssets.Add(*movieSound);
    }

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 1.0F, 0.0F, 1.0F));
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& player = MakeScript(made, manager, "MoviePlayer", "PlayerScripts", scriptAssembly.c_str());
    GameObject& screenObject = MakeDrawn(made, "Screen", *quad, *screen, Vector3f(0.0F, 0.0F, 0.0F), 4.0F);
    if (sound)
    {
        AddComponent(camera.GetGameObject(), "AudioListener");
        auto& source = *static_cast<AudioSource*>(AddComponent(screenObject, "AudioSource"));
        source.SetSpatialBlendMix(0.0F);
        source.SetEnabled(true);
    }
    made.ScriptLater(screenObject, player);
    std::vector<GameObject*> roots = {&camera.GetGameObject(), &screenObject};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*quad, kSceneAssetsFile, sceneAssets.GetLocalID(*quad));
    scene.AddExternal(*screen, kSceneAssetsFile, sceneAssets.GetLocalID(*screen));
    if (movieSound != nullptr)
        scene.AddExternal(*movieSound, kSceneAssetsFile, sceneAssets.GetLocalID(*movieSound));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    const int64_t scriptID = 2;
    scene.AddExternal(player, kSharedAssetsFile, scriptID);
    managers.AddExternal(player, kSharedAssetsFile, scriptID);
    assets.Add(player, scriptID);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
