/*
 * Builds small games as live engine objects and writes them out as a player's data folder. Each
 * builder begins the folder, makes assets and root objects, and activates the roots; then it adds
 * the assets to one SceneWriter and the hierarchies to another. References between files work by
 * number: an object stored in another file is declared to the referring writer under the local ID
 * it has there, so both sides must agree. Scripts are queued while the objects are put together
 * and attached at activation, which therefore comes before the scene is written. The builders
 * return false on failure and pass the error string on to their helpers.
 */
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
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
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
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// Builds the configurable sample game. The options switch whole groups of objects on, and a null
// script or clip pointer marks a group that is off, which the writing half tests again. Sound data
// goes into the folder while the scene is still being built, and nothing here removes files
// already written when a later step fails.
bool WriteSampleGame(const std::string& folder, const SampleGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    // Declared ahead of the canvas pointer and the writers, so it is destroyed after them when the
    // function returns.
    MadeObjects made;

    // The script manager and the script assets it lists.
    MonoManager& manager = *made.Asset<MonoManager>();
    // The part after the last slash: "/a/b.dll" gives "b.dll". Without a slash rfind returns npos,
    // and npos + 1 is 0, so the whole path is the name. An empty result means there is no further
    // assembly.
    const std::string extraAssembly = options.extraAssemblyPath.substr(options.extraAssemblyPath.rfind('/') + 1);
    std::vector<std::string> assemblies = {"TavloEngine.dll", "", kGameAssembly};
    if (!extraAssembly.empty())
        assemblies.push_back(extraAssembly);
    manager.SetAssemblyNames(assemblies);
    MonoScript& turner = MakeScript(made, manager, "Turner");
    MonoScript& mover = MakeScript(made, manager, "ArrowKeyMover");
    // Null when the crate is off. The pointers made here decide later which objects are built and
    // which scripts get IDs, so the crate branch may dereference all four.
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
    // A class named by several objects gets one asset. The map sorts by class name, and the script
    // IDs given out below follow that order, not the order of the options.
    for (const SampleGameOptions::ScriptedObject& object : options.extraScriptedObjects)
        for (const std::string& className : object.classNames)
            if (extraScripts.count(className) == 0)
                extraScripts[className] = &MakeScript(made, manager, className.c_str(), options.extraNamespace.c_str(),
                                                      extraAssembly.c_str());

    // The scene's assets: the lit textured shader with its GLSL programs, a checker texture decoded
    // from PNG bytes, the cube mesh, and two materials (the checker, and plain orange).
    SampleScene::StoredShader litShader =
        options.lights ? SampleScene::MakeLitTexturedShadowCastingShader() : SampleScene::MakeLitTexturedShader();
    // The first entry claims to unpack to 1024 times its compressed size: 3000 stored bytes would
    // claim 3072000.
    if (options.refusedLitShaderTable && !litShader.decompressedLengths.empty())
        litShader.decompressedLengths[0] = litShader.compressedLengths[0] * 1024;
    // The shader object loaded from these bytes serves the materials; the bytes and the layout are
    // kept so that SetStoredForm can put exactly them into the asset file.
    const std::vector<uint8_t> shaderBytes = SampleScene::WriteStoredShader(litShader);
    TypeTree shaderLayout;
    GenerateTypeTree(litShader, shaderLayout, TransferInstructionFlags(kTransferReadingSerializedFileOptions));
    Shader* shader = made.Keep(SampleScene::LoadStoredShader(shaderBytes));
    Texture2D* checker = made.Keep(SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(64, 8, ColorRGBA32(235, 235, 235, 255), ColorRGBA32(40, 110, 200, 255))));
    Texture2D* white = made.Keep(SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(4, 1, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255))));
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    // Tested before the materials are made, because CreateMaterial takes the shader by reference.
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
    // The pitch that puts the origin, where the turning cube stands, in the middle of the view:
    // atan2(1.5, 5) is about 16.7 degrees.
    cameraTransform.SetLocalEulerAngles(Vector3f(std::atan2(1.5F, 5.0F) * 180.0F / float(M_PI), 0.0F, 0.0F));

    // Both stay null without the hum; the code below tests them to place the knock in the resource
    // file and to list the clip and the speaker.
    AudioClip* soundClip = nullptr;
    GameObject* speakerObject = nullptr;
    if (options.audio)
    {
        AddComponent(cameraObject, "AudioListener");
        // 44100 samples at 44100 a second make one second of sound.
        const std::vector<uint8_t> ogg = EncodeTestSound(
            MakeSine(options.audioFrequency, options.audioAmplitude, 44100, 44100), 44100, TestSoundFormat::kOggVorbis);
        const std::string resource = folder + "/sharedassets0.resource";
        FILE* file = fopen(resource.c_str(), "wb");
        // An empty encoding counts as a failure too. The file is closed before the result is
        // tested, so the error return does not leak it.
        const bool written = file != nullptr && !ogg.empty() && fwrite(ogg.data(), 1, ogg.size(), file) == ogg.size();
        if (file != nullptr)
            fclose(file);
        if (!written)
            return Fail(error, "cannot write " + resource);
        AudioClip& clip = *made.Asset<AudioClip>();
        soundClip = &clip;
        // The clip names its resource file without the folder, so the written game does not depend
        // on where the folder lies.
        SampleScene::DescribeOggClip(clip, "sharedassets0.resource", ogg.size(), options.streamedAudio);
        speakerObject = &made.Root("Speaker");
        GameObject& speaker = *speakerObject;
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(speaker, "AudioSource"));
        source.m_AudioClip = &clip;
        // Fully positional: the loudness depends on where the listener on the camera is.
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

    // The hierarchies are written in the order of this list. An object that is missing from it is
    // neither activated nor stored.
    std::vector<GameObject*> roots = {&cameraObject, &lightObject};
    if (options.lights && options.groundLights)
    {
        // Adds the light to the roots itself and returns it, so that the caller sets only what its
        // type needs, such as the range or the spot angle.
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
        // A pitch of 90 degrees turns the spot from straight ahead to straight down.
        spot->GetGameObject().QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(90.0F, 0.0F, 0.0F));
    }
    if (speakerObject != nullptr)
        roots.push_back(speakerObject);
    roots.push_back(&MakeCube(made, "Turning Cube", *cube, *checkered, Vector3f(0.0F, 0.0F, 0.0F), 1.0F, turner));
    roots.push_back(&MakeCube(made, "Moving Cube", *cube, *orange, Vector3f(1.75F, -0.5F, 0.0F), 0.4F, mover));
    // A grid of further turning cubes behind the first, 1.5 units apart, 100 to a row.
    for (int i = 0; i < options.extraTurners; ++i)
    {
        // The divisions are whole-number ones: i = 12345 is column 45, row 23, layer 1, which
        // gives x = (45 - 50) * 1.5 = -7.5, y = 23 * 1.5 - 5 = 29.5 and z = 10 + 2 = 12. A layer
        // holds 10000 cubes and the next one stands 2 units behind it.
        const Vector3f at(float(i % 100 - 50) * 1.5F, float(i / 100 % 100) * 1.5F - 5.0F,
                          10.0F + float(i / 10000) * 2.0F);
        roots.push_back(&MakeCube(made, "Turning Cube", *cube, *checkered, at, 0.5F, turner));
    }
    for (const SampleGameOptions::ScriptedObject& object : options.extraScriptedObjects)
    {
        GameObject& go = made.Root(object.name.c_str());
        go.QueryComponentTransform()->SetPosition(Vector3f(0.0f, object.y, 0.0f));
        // A negative value means no such component; 0 is a mode like the others and adds the body.
        // The 3D body and the Animator's culling mode below follow the same rule.
        if (object.rigidbody2DInterpolation >= 0)
        {
            auto* body = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D"));
            if (body == nullptr)
                return Fail(error, "cannot add a 2D rigid body");
            body->SetInterpolation(Rigidbody2D::Interpolation(object.rigidbody2DInterpolation));
        }
        // One axis that is not zero is enough for the 3D box, while the 2D box below needs both
        // its sides above zero.
        if (object.boxColliderSize.x != 0.0f || object.boxColliderSize.y != 0.0f || object.boxColliderSize.z != 0.0f)
        {
            auto* box = static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"));
            if (box == nullptr)
                return Fail(error, "cannot add a box collider");
            box->SetSize(object.boxColliderSize);
        }
        // The colliders of the 3D body are already on the object when the body is added.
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
        // The loop that filled extraScripts went over the same names, so the lookup finds an
        // asset. A name missing there would get a null entry, dereferenced at once.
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
    // What this branch makes for the asset file is gathered in crateAssets, which is later added
    // to the asset writer and declared to the scene. An asset left out of it would not be stored
    // by those loops.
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
        // The left edge stays put while the width grows: at 2.5 the centre is left + 1.25, right
        // under the crate, and at 5.75 it moves 1.625 further right.
        const float groundLeft = kSampleGameCrateStart.x - 1.25F;
        const float groundWidth = options.lights ? 5.75F : 2.5F;
        GameObject& ground = MakeDrawn(made, "Ground", *cube, *grey,
                                       Vector3f(groundLeft + groundWidth * 0.5F,
                                                kSampleGameGroundTop - groundHeight * 0.5F, kSampleGameCrateStart.z),
                                       1.0F);
        // Replaces the uniform scale given to MakeDrawn. The centre was set half the height below
        // kSampleGameGroundTop, so the upper face lies exactly there.
        ground.QueryComponent<Transform>()->SetLocalScale(Vector3f(groundWidth, groundHeight, 2.5F));
        GameObject& crateObject = MakeDrawn(made, "Crate", *cube, *wood, kSampleGameCrateStart, kSampleGameCrateSize);
        GameObject& trigger = made.Root("Trigger Volume");
        // Centred 2 units above the ground and 0.5 high, the volume spans 1.75 to 2.25 above it,
        // in the crate's path.
        trigger.QueryComponent<Transform>()->SetLocalPosition(
            Vector3f(kSampleGameCrateStart.x, kSampleGameGroundTop + 2.0F, kSampleGameCrateStart.z));
        auto* groundBox = static_cast<BoxCollider*>(AddComponent(ground, "BoxCollider"));
        auto* crateBox = static_cast<BoxCollider*>(AddComponent(crateObject, "BoxCollider"));
        auto* triggerBox = static_cast<BoxCollider*>(AddComponent(trigger, "BoxCollider"));
        // The crate alone gets a body, so it falls while the ground and the trigger stay where
        // they are.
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
        // Fades with a time constant of 0.05 seconds: after 2205 samples the tone is down to about
        // 37 percent, and at its end, 0.25 seconds in, to under 1 percent, so it stops without a
        // click.
        for (size_t i = 0; i < knock.size(); ++i)
            knock[i] *= std::exp(-float(i) / (44100.0F * 0.05F));
        const std::vector<uint8_t> knockOgg = EncodeTestSound(knock, 44100, TestSoundFormat::kOggVorbis);
        const std::string resource = folder + "/sharedassets0.resource";
        // The offset and the open mode have to agree. After a hum of 9000 bytes the knock is
        // appended and starts at 9000; without a hum the file is truncated, so leftovers of an
        // earlier run cannot shift it from 0.
        const uint64_t knockOffset = soundClip != nullptr ? soundClip->m_Resource.m_Size : 0;
        std::ofstream append(resource, std::ios::binary | (soundClip != nullptr ? std::ios::app : std::ios::trunc));
        append.write(reinterpret_cast<const char*>(knockOgg.data()), std::streamsize(knockOgg.size()));
        // Closed before good() is asked, so that a failure to flush the last bytes is noticed as
        // well.
        append.close();
        auto* knockSource = static_cast<AudioSource*>(AddComponent(crateObject, "AudioSource"));
        AudioClip* knockClip = made.Asset<AudioClip>();
        if (knockOgg.empty() || !append.good() || knockSource == nullptr || knockClip == nullptr)
            return Fail(error, "cannot make the crate's knock");
        SampleScene::DescribeOggClip(*knockClip, "sharedassets0.resource", knockOgg.size(), false);
        knockClip->SetName("Knock");
        // Set after DescribeOggClip so that these values stand: 11025 samples at 44100 a second
        // last 0.25 seconds, and the data begins at the offset worked out above.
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
        // A null shader gives a null material, so the one test below catches both failures.
        Material* dustMaterial =
            vertexColor != nullptr ? made.Keep(Material::CreateMaterial(*vertexColor, 0)) : nullptr;
        GameObject& dust = made.Root("Bounce Dust");
        auto* system = static_cast<ParticleSystem*>(AddComponent(dust, "ParticleSystem"));
        // Nothing here adds the renderer by name: it is expected to come with the particle system,
        // and the test below fails the build if it does not.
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
        // A fixed seed in place of an automatic one keeps the random spread repeatable.
        ro.autoRandomSeed = false;
        ro.randomSeed = 7;
        InitialModule& initial = system->GetInitialModule();
        initial.startLifetime.scalar = 0.5F;
        initial.startSpeed.scalar = 2.0F;
        initial.startSize.scalar = 0.08F;
        initial.startColor.maxColor = ColorRGBA32(255, 235, 150, 255);
        system->GetShapeModule().enabled = true;
        // With a rate of zero the system gives off nothing over time, so dust appears only when
        // particles are asked for.
        system->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
        // The slot is made first, then filled.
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
        // The hinge stands half a unit left of the closed door's centre, and the panel sits half a
        // unit right of the hinge. Unturned, the panel's centre is therefore on
        // kSampleGameDoorClosed, and turning the hinge swings it about its left edge.
        door.QueryComponent<Transform>()->SetLocalPosition(kSampleGameDoorClosed - Vector3f(0.5F, 0.0F, 0.0F));
        // The panel, a child of the hinge (destroyed with it).
        GameObject& leaf =
            CreateGameObjectWithHideFlags("Door Panel", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Transform& leafTransform = *leaf.QueryComponent<Transform>();
        // As a child of the hinge the panel is not put into the roots; it belongs to the door's
        // hierarchy.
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
        // The clips are listed as well as the controller, since each is an asset with an ID of its
        // own.
        for (Object* asset : std::initializer_list<Object*>{panel, closedClip, openClip, doorController})
            crateAssets.push_back(asset);
        roots.push_back(&door);

        // The bounce count in a corner of the view.
        canvasObject.reset(MakeOverlayCanvas());
        if (canvasObject == nullptr)
            return Fail(error, "cannot make the bounce label's canvas");
        // The label goes to corner (1, 1) and the button to (1, 0), so the two do not cover each
        // other.
        AddCornerCanvasLabel(made, *canvasObject, "Bounce Label", Vector2f(1.0F, 1.0F), kSampleGameBounceLabelInset,
                             kSampleGameBounceLabelSize, *labelScript);
        AddCornerCanvasLabel(made, *canvasObject, "Door Button", Vector2f(1.0F, 0.0F), kSampleGameDoorButtonInset,
                             kSampleGameDoorButtonSize, *buttonScript);
        // The list borrows the pointer; canvasObject still owns the canvas and destroys it when
        // the function returns.
        roots.push_back(canvasObject.get());
    }

    if (restCounter != nullptr)
    {
        // One unit thick and centred half a unit below kSampleGameGroundTop, so the boxes land at
        // that height. The scale below makes it 60 by 60 around z = 15, from -30 to 30 in x and
        // from -15 to 45 in z.
        GameObject& ground =
            MakeDrawn(made, "Box Ground", *cube, *orange, Vector3f(0.0F, kSampleGameGroundTop - 0.5F, 15.0F), 1.0F);
        ground.QueryComponent<Transform>()->SetLocalScale(Vector3f(60.0F, 1.0F, 60.0F));
        if (AddComponent(ground, "BoxCollider") == nullptr)
            return Fail(error, "cannot add the ground's box collider");
        made.ScriptLater(ground, *restCounter);
        roots.push_back(&ground);
        for (int i = 0; i < options.fallingBoxes; ++i)
        {
            // Heights repeat every three boxes: 0.5, 1.0 and 1.5 for i = 0, 1 and 2. Half the box
            // size is added to the height below, so this is the gap under the box, and the boxes
            // do not all land at the same moment.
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

    // Comes after the components and their references are in place, and before the hierarchies are
    // written: the queued scripts become components only here, and AddHierarchy could not store
    // them earlier.
    made.ActivateAndAddScripts(roots);
    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.25F, 0.25F, 0.3F, 1.0F));

    // Adding an asset gives it its local ID, so these loops must run before the scene asks
    // GetLocalID for them.
    for (Object* asset : std::initializer_list<Object*>{cube, checkered, orange, shader, checker, white})
        sceneAssets.Add(*asset);
    if (soundClip != nullptr)
        sceneAssets.Add(*soundClip);
    for (Object* asset : crateAssets)
        sceneAssets.Add(*asset);
    // The asset file gets the bytes made at the start, with their layout, instead of a fresh
    // serialization of the live shader. This is how a table changed for refusal reaches the player
    // unaltered.
    sceneAssets.SetStoredForm(*shader, shaderBytes, shaderLayout);

    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The scene's objects point at the mesh and the two materials. The shader and the textures are
    // reached through the materials, inside the asset file, and need no entry here.
    for (Object* asset : std::initializer_list<Object*>{cube, checkered, orange})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    if (soundClip != nullptr)
        scene.AddExternal(*soundClip, kSceneAssetsFile, sceneAssets.GetLocalID(*soundClip));
    for (Object* asset : crateAssets)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    scene.AddExternal(turner, kSharedAssetsFile, kTurnerScriptID);
    scene.AddExternal(mover, kSharedAssetsFile, kMoverScriptID);
    // Further IDs run on from the mover's: with the crate its four scripts take the next four,
    // then come the rest counter, if there is one, and the extra classes by name. The scene, the
    // managers and the shared assets all use these same numbers.
    int64_t nextScriptID = kMoverScriptID + 1;
    // The game's further scripts and then those of the further assembly, after the first two.
    std::map<MonoScript*, int64_t> extraScriptIDs;
    for (MonoScript* script : {crateScript, labelScript, doorScript, buttonScript})
        if (script != nullptr)
        {
            extraScriptIDs[script] = nextScriptID;
            scene.AddExternal(*script, kSharedAssetsFile, nextScriptID++);
        }
    // Takes its ID after the crate's scripts, so a game without falling boxes has no gap in the
    // numbering.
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
    // Managers are stored under their ManagerContext index plus one; the quality settings below
    // follow the same rule.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers, options.disableAudio, options.clusterInputs);
    managers.AddExternal(turner, kSharedAssetsFile, kTurnerScriptID);
    managers.AddExternal(mover, kSharedAssetsFile, kMoverScriptID);
    // This map is ordered by address, so the order can differ from run to run. That changes no
    // reference, because each entry carries the ID it was given above.
    for (const auto& [script, id] : extraScriptIDs)
        managers.AddExternal(*script, kSharedAssetsFile, id);
    if (options.unpacedFrames || options.antiAliasing != 0 || options.lights)
    {
        // The quality settings again, each level without vertical sync or with the samples asked
        // for, in place of the defaults.
        const int64_t slot = ManagerContext::kQualitySettings + 1;
        std::vector<TestSerializedFile::Object>& objects = files.managers.objects;
        // The default object is taken out first; otherwise the file would hold two objects under
        // the same ID once the changed settings are added.
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const TestSerializedFile::Object& object) { return object.pathID == slot; }),
                      objects.end());
        QualitySettings& quality = *made.Asset<QualitySettings>();
        // Brings in the default levels, which the loop then changes. Each option touches its own
        // field, so a game with lights alone keeps the default vertical sync and anti-aliasing.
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
    // Stored under the IDs the scene and the managers were told. A script missing here would leave
    // their references pointing at nothing.
    for (const auto& [script, id] : extraScriptIDs)
        assets.Add(*script, id);
    // Puts the managers and scripts into files, so it has to come before WriteGameFiles, which
    // stores them.
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;

    // The label's font: Debian's DejaVu Sans, copied into the built-in resources as their dynamic font.
    const auto font = [&](SceneWriter& resources, Shader& uiShader)
    { return labelScript == nullptr || AddBuiltinFont(made, resources, uiShader, TestFontPath()); };
    // The font callback reports success without adding anything when the game has no label, so
    // plain games do not need the font file.
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, options.linkRuntime, error, font))
        return false;
    if (!CopyFile(TAVLO_SAMPLE_GAME_ASSEMBLY, folder + "/Managed/" + kGameAssembly, options.linkRuntime))
        return Fail(error, std::string("cannot copy ") + TAVLO_SAMPLE_GAME_ASSEMBLY);
    // The copy keeps the bare file name that was put into the assembly list, which is how the two
    // match.
    if (!extraAssembly.empty() &&
        !CopyFile(options.extraAssemblyPath, folder + "/Managed/" + extraAssembly, options.linkRuntime))
        return Fail(error, "cannot copy " + options.extraAssemblyPath);
    return true;
}

// Builds a plane, a light of the chosen type and, if asked, a cube between them. The rest is kept
// bare, with no scripts, no ambient light and a plane that casts nothing, so a dark patch on the
// plane can be put down to the cube's shadow.
bool WriteShadowedLightGame(const std::string& folder, const ShadowedLightGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // AddStoredShader is given the asset writer directly, which is why the two shaders are missing
    // from the loop that adds the other assets.
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Shader* caster = AddStoredShader(made, sceneAssets, SampleScene::MakeShadowCasterColorShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    if (lit == nullptr || caster == nullptr || cube == nullptr || quad == nullptr)
        return Fail(error, "cannot make the scene's assets");
    // The plane uses the lit shader and the cube the caster's, so each has a material of its own.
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
    // Range and angle are set for any light type; a directional light has no use for either and a
    // point light none for the angle.
    light.SetRange(20.0F);
    light.SetSpotAngle(100.0F);
    light.SetShadowType(kShadowHard);
    lightObject.QueryComponent<Transform>()->SetLocalPosition(options.lightPosition);

    std::vector<GameObject*> roots = {&cameraObject, &lightObject};
    GameObject& plane =
        MakeDrawn(made, "Plane", *quad, *white, Vector3f(0.0F, 0.0F, options.planeZ), options.planeSize);
    // Without this the plane itself would be drawn into the shadow map and could darken its own
    // surface.
    plane.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    roots.push_back(&plane);
    if (options.occluder)
        roots.push_back(&MakeDrawn(made, "Occluder", *cube, *red, options.occluderPosition, 1.0F));
    // Plain activation is enough here, since no scripts are queued.
    for (GameObject* root : roots)
        root->Activate();

    // No ambient: what the plane shows is the light's alone.
    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The cube and the red material are declared even without the occluder; the entries are then
    // simply not referred to.
    for (Object* asset : std::initializer_list<Object*>{cube, quad, white, red})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameFiles(made, folder, scene, sceneAssets, MakeGameSettingsFiles(), true, error);
}

// Builds a scene that shows nothing but the black background: a camera, and an object carrying the
// given class. The class has to be in the PlayerScripts namespace of the fixture assembly, where
// MakeScript is told to look.
bool WriteWebGame(const std::string& folder, std::string* error, const char* scriptClass)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload table is the only asset added to this file, so the scene declares no externals
    // from it.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    GameObject& downloader = made.Root("Downloader");
    // Only queued here; ActivateAndAddScripts below attaches it, so the hierarchy must not be
    // written before that call.
    made.ScriptLater(downloader, script);
    made.ActivateAndAddScripts({&cameraObject, &downloader});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(downloader);
    // The helper gets the full path of the assembly, while the script and the manager were given
    // the bare file name.
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}

// The form without sound: no clip, listener or audio source is made.
bool WriteMovieGame(const std::string& folder, const std::vector<uint8_t>& movieBytes, bool loop, std::string* error)
{
    return WriteMovieGame(folder, movieBytes, loop, false, error);
}

// Builds a quad whose material shows the movie as its texture, with a script on the quad to play
// it. The movie's bytes are stored inside the texture asset, and with sound an empty clip is tied
// to it.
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
    // Takes the bytes as they are; nothing here checks that they form a movie.
    movie.SetMovieData(movieBytes.data(), movieBytes.size());
    movie.SetLoop(loop);
    Material* screen = made.Keep(Material::CreateMaterial(*unlit, 0));
    screen->SetName("Screen");
    screen->SetTexture(Lumivex::FastPropertyName("_MainTex"), &movie);
    sceneAssets.Add(movie);
    sceneAssets.Add(*quad);
    sceneAssets.Add(*screen);
    // Stays null without sound, and the scene's list of externals tests it for that.
    AudioClip* movieSound = nullptr;
    if (sound)
    {
        // The clip the movie's sound plays through: stored without data of its own.
        movieSound = made.Asset<AudioClip>();
        movieSound->SetName("MovieSound");
        movieSound->m_PreloadAudioData = false;
        // Tied to the movie and given its own entry in the asset file, so the stored reference has
        // something to lead to.
        movie.SetMovieAudioClip(movieSound);
        sceneAssets.Add(*movieSound);
    }

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 1.0F, 0.0F, 1.0F));
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    // At 5 units a view of 60 degrees spans 2 * 5 * tan(30) = 5.77 units, more than the screen's
    // scale of 4, so green background remains around it.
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
        // Not positional, so the movie's loudness does not depend on how far the camera is from
        // the screen.
        source.SetSpatialBlendMix(0.0F);
        source.SetEnabled(true);
    }
    // Queued after the audio source has been added, so the source is already on the object when
    // the script arrives.
    made.ScriptLater(screenObject, player);
    std::vector<GameObject*> roots = {&camera.GetGameObject(), &screenObject};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The movie texture is not declared: the scene's objects reach it through the screen material,
    // which lies in the same file as the movie.
    scene.AddExternal(*quad, kSceneAssetsFile, sceneAssets.GetLocalID(*quad));
    scene.AddExternal(*screen, kSceneAssetsFile, sceneAssets.GetLocalID(*screen));
    if (movieSound != nullptr)
        scene.AddExternal(*movieSound, kSceneAssetsFile, sceneAssets.GetLocalID(*movieSound));
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&player}, scriptAssemblyPath, error);
}
