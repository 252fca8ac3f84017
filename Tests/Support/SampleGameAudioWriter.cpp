/*
 * Writes three kinds of small game folder for audio tests: two speakers with managed scripts, two
 * mixed tones heard through a filtered listener, and a looping tone that can play through a mixer
 * group. Each writer encodes a generated sound into a resource file, describes it with a clip,
 * builds the objects in memory, activates them and only then hands them to the scene writers. The
 * clip has to be in sceneAssets before the scene can name it, because the external entry uses the
 * ID assigned there. A failed step returns false at once, so a partly written folder may stay
 * behind.
 */
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/AudioMixerAssetWriter.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// The first speaker gets speakerScript and plays on awake; the second always gets
// DestroyedAudioSourceCaller and does not start by itself. The streamed flag changes only the
// clip's load type, while the encoded bytes stay the same.
bool WriteAudioScriptGame(const std::string& folder, std::string* error, const char* speakerScript, bool streamed)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload data takes ID 1 explicitly. The clip is added later without an ID, so its number
    // has to be asked for with GetLocalID.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // 44100 samples at 44100 Hz last exactly one second, which the clip's m_Frequency and m_Length
    // below must keep matching.
    const std::vector<uint8_t> ogg =
        EncodeTestSound(MakeSine(1000, 0.5f, 44100, 44100), 44100, TestSoundFormat::kOggVorbis);
    const std::string resource = folder + "/sharedassets0.resource";
    // An empty buffer means the encoding gave nothing; it is reported with the same message as a
    // failed write.
    if (ogg.empty() || !WriteBytes(resource, ogg))
        return Fail(error, "cannot write " + resource);
    AudioClip& clip = *made.Asset<AudioClip>();
    clip.SetName("Sine");
    clip.m_Channels = 1;
    clip.m_Frequency = 44100;
    clip.m_BitsPerSample = 16;
    clip.m_Length = 1.0f;
    // The value goes with the encoding chosen above: 1 here for Ogg Vorbis, 0 in the other two
    // writers for 16-bit WAV.
    clip.m_CompressionFormat = 1;
    if (streamed)
        clip.m_LoadType = AudioClip::kStreamed;
    clip.m_Resource.m_Source = "sharedassets0.resource"; // beside the scene, as a shipped game stores it
    // This is the encoded size in bytes, not a sample count. The clip is the only content of the
    // resource file, so it covers the whole file.
    clip.m_Resource.m_Size = ogg.size();
    sceneAssets.Add(clip);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    AddComponent(cameraObject, "AudioListener");
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash, so "/a/b/C.dll" gives "C.dll". Without a slash rfind
    // returns npos, and adding 1 wraps to 0, which keeps the whole string.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    // Runs parallel to names below: entry i of both arrays belongs to the same speaker, and the
    // two loops over i rely on that.
    MonoScript* scripts[] = {
        &MakeScript(made, manager, speakerScript, "PlayerScripts", scriptAssembly.c_str()),
        &MakeScript(made, manager, "DestroyedAudioSourceCaller", "PlayerScripts", scriptAssembly.c_str())};
    const char* names[] = {"Speaker", "Broken Speaker"};
    std::vector<GameObject*> roots = {&cameraObject};
    for (int i = 0; i < 2; ++i)
    {
        GameObject& speaker = made.Root(names[i]);
        speaker.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, 1.0F));
        AudioSource& source = *static_cast<AudioSource*>(AddComponent(speaker, "AudioSource"));
        source.m_AudioClip = &clip;
        source.SetSpatialBlendMix(1.0F);
        source.m_PlayOnAwake = i == 0;
        source.SetEnabled(true);
        // The script is only handed over here; ActivateAndAddScripts runs once, after both
        // speakers are complete.
        made.ScriptLater(speaker, *scripts[i]);
        roots.push_back(&speaker);
    }
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The clip is stored with the scene's assets, not in the scene itself, so the sources can
    // refer to it only through this file and ID pair.
    scene.AddExternal(clip, kSceneAssetsFile, sceneAssets.GetLocalID(clip));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    // A manager's ID is its index plus one; an index of 5, say, would be stored under ID 6.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    for (int i = 0; i < 2; ++i)
    {
        // The scripts take IDs 2 and 3. The scene, the managers and the assets must all use the
        // same number for a script, or the references would not meet the stored object.
        const int64_t scriptID = 2 + i;
        scene.AddExternal(*scripts[i], kSharedAssetsFile, scriptID);
        managers.AddExternal(*scripts[i], kSharedAssetsFile, scriptID);
        assets.Add(*scripts[i], scriptID);
    }
    AddDefaultManagers(made, files, managers);
    // Both writers have to be merged into files before WriteGameFiles, which receives the managers
    // and script assets only through it.
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

// Plays two tones at once to a listener that carries the low-pass filter. The filter is present
// even when lowPassEnabled is false, so the two variants differ only in its enabled flag.
bool WriteAudioFilterGame(const std::string& folder, bool lowPassEnabled, std::string* error, bool reverbZone)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    std::vector<float> tones = MakeSine(kAudioFilterGameLowTone, 0.25f, 48000, 48000);
    const std::vector<float> high = MakeSine(kAudioFilterGameHighTone, 0.25f, 48000, 48000);
    // Both sines have the same sample count, so one index serves both. Each peaks at 0.25, so the
    // sum stays within 0.5 and cannot clip in 16 bits.
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i] += high[i];
    const std::vector<uint8_t> wav = EncodeTestSound(tones, 48000, TestSoundFormat::kWav16);
    const std::string resource = folder + "/sharedassets0.resource";
    if (wav.empty() || !WriteBytes(resource, wav))
        return Fail(error, "cannot write " + resource);
    AudioClip& clip = *made.Asset<AudioClip>();
    clip.SetName("Tones");
    clip.m_Channels = 1;
    clip.m_Frequency = 48000;
    clip.m_BitsPerSample = 16;
    clip.m_Length = 1.0f;
    clip.m_CompressionFormat = 0;
    clip.m_Resource.m_Source = "sharedassets0.resource"; // beside the scene, as a shipped game stores it
    clip.m_Resource.m_Size = wav.size();
    sceneAssets.Add(clip);

    GameObject& ear = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    AddComponent(ear, "AudioListener");
    auto* lowPass = static_cast<AudioLowPassFilter*>(AddComponent(ear, "AudioLowPassFilter"));
    if (lowPass == nullptr)
        return Fail(error, "no low-pass filter");
    lowPass->SetCutoffFrequency(kAudioFilterGameCutoff);
    lowPass->SetEnabled(lowPassEnabled);
    // The component is added only when reverbZone is true, because the left operand is tested
    // first; false can therefore never lead to this failure.
    if (reverbZone && AddComponent(ear, "AudioReverbZone") == nullptr)
        return Fail(error, "no reverb zone");
    GameObject& speaker = made.Root("Speaker");
    speaker.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, 1.0F));
    AudioSource& source = *static_cast<AudioSource*>(AddComponent(speaker, "AudioSource"));
    source.m_AudioClip = &clip;
    source.SetSpatialBlendMix(1.0F);
    source.m_PlayOnAwake = true;
    source.SetEnabled(true);
    made.ActivateAndAddScripts({&ear, &speaker});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : {&ear, &speaker})
        scene.AddHierarchy(*root);
    scene.AddExternal(clip, kSceneAssetsFile, sceneAssets.GetLocalID(clip));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}

// Builds a looping source whose route depends on the arguments. With routed false the source has
// no mixer group, though the mixer assets are still written. A null speakerScript leaves out the
// script and its manager, and an empty plugin.path skips copying a plugin.
bool WriteAudioMixerGame(const std::string& folder, bool routed, std::string* error, bool throughSubMixer,
                         const char* speakerScript, const AudioMixerGamePlugin& plugin)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    const std::vector<uint8_t> wav =
        EncodeTestSound(MakeSine(kAudioMixerGameTone, 0.5f, 48000, 48000), 48000, TestSoundFormat::kWav16);
    const std::string resource = folder + "/sharedassets0.resource";
    if (wav.empty() || !WriteBytes(resource, wav))
        return Fail(error, "cannot write " + resource);
    AudioClip& clip = *made.Asset<AudioClip>();
    clip.SetName("Tone");
    clip.m_Channels = 1;
    clip.m_Frequency = 48000;
    clip.m_BitsPerSample = 16;
    clip.m_Length = 1.0f;
    clip.m_CompressionFormat = 0;
    clip.m_Resource.m_Source = "sharedassets0.resource"; // beside the scene, as a shipped game stores it
    clip.m_Resource.m_Size = wav.size();
    sceneAssets.Add(clip);
    // A mixer asset with its groups and snapshots among the scene's assets.
    const auto addMixer = [&](const char* name, PPtr<AudioMixerGroup> output, TestMixerAsset& asset)
    {
        // The mixer, its three groups and its three snapshots must exist before
        // FillTestMixerAsset, which receives them all in asset. Callers pick groups by index, up
        // to 2.
        asset.mixer = made.Asset<AudioMixer>();
        for (int g = 0; g < 3; ++g)
            asset.groups.push_back(made.Asset<AudioMixerGroup>());
        for (int s = 0; s < 3; ++s)
            asset.snapshots.push_back(made.Asset<AudioMixerSnapshot>());
        TestMixerSettings settings;
        settings.name = name;
        settings.output = output;
        settings.pluginGain = plugin.gain;
        if (!FillTestMixerAsset(settings, asset))
            return false;
        // Reached only when filling succeeded, so a failed mixer adds nothing to the assets.
        // Groups and snapshots are objects of their own and each needs its own entry.
        sceneAssets.Add(*asset.mixer);
        for (AudioMixerGroup* group : asset.groups)
            sceneAssets.Add(*group);
        for (AudioMixerSnapshot* snapshot : asset.snapshots)
            sceneAssets.Add(*snapshot);
        return true;
    };
    TestMixerAsset mixer, subMixer;
    // The order matters: the sub-mixer's output is group 1 of the first mixer, and that element is
    // read only after the first call succeeded. The null output leaves the first mixer feeding no
    // other group.
    if (!addMixer("GameMixer", PPtr<AudioMixerGroup>(), mixer) ||
        (throughSubMixer && !addMixer("SubMixer", mixer.groups[1], subMixer)))
        return Fail(error, "the mixer did not read back");
    // Without a plugin the source goes to group 1, with one to group 2. For example,
    // throughSubMixer with a plugin path picks group 2 of SubMixer. Without throughSubMixer,
    // subMixer has no groups and must not be indexed.
    AudioMixerGroup& output = *(throughSubMixer ? subMixer : mixer).groups[plugin.path.empty() ? 1 : 2];
    std::vector<std::string> preloaded;
    if (!plugin.path.empty())
    {
        const std::string plugins = folder + "/Plugins/x86_64";
        const std::string name = "TestAudioPluginA";
        // Folders are made parent first, and the chain stops at the first failure. The file is
        // stored as libTestAudioPluginA.so, while the preload list holds the bare name.
        if (!MakeFolder(folder + "/Plugins") || !MakeFolder(plugins) ||
            !CopyFile(plugin.path, plugins + "/lib" + name + ".so", true))
            return Fail(error, "cannot copy " + plugin.path);
        if (plugin.preloaded)
            preloaded.push_back(name);
    }

    GameObject& ear = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    AddComponent(ear, "AudioListener");
    GameObject& speaker = made.Root("Speaker");
    AudioSource& source = *static_cast<AudioSource*>(AddComponent(speaker, "AudioSource"));
    source.m_AudioClip = &clip;
    // At 0 the source is plain 2D and its position does not affect the sound. A spatializer needs
    // the full 3D blend and the sideways offset set below.
    source.SetSpatialBlendMix(plugin.spatializer != nullptr ? 1.0F : 0.0F);
    if (plugin.spatializer != nullptr)
    {
        source.m_Spatialize = true;
        speaker.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kAudioMixerGameAside, 0.0F, 0.0F));
    }
    source.m_PlayOnAwake = true;
    // The clip lasts one second; looping keeps the tone going beyond that.
    source.m_Loop = true;
    if (routed)
        source.m_OutputAudioMixerGroup = &output;
    source.SetEnabled(true);
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    // Both pointers are set together or stay null together, so the test of script at the end also
    // covers the dereference of manager.
    MonoManager* manager = nullptr;
    MonoScript* script = nullptr;
    if (speakerScript != nullptr)
    {
        manager = made.Asset<MonoManager>();
        manager->SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
        script = &MakeScript(made, *manager, speakerScript, "PlayerScripts", scriptAssembly.c_str());
        made.ScriptLater(speaker, *script);
    }
    made.ActivateAndAddScripts({&ear, &speaker});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : {&ear, &speaker})
        scene.AddHierarchy(*root);
    scene.AddExternal(clip, kSceneAssetsFile, sceneAssets.GetLocalID(clip));
    // The group gets its entry even when routed is false, although the source then holds no
    // reference to it.
    scene.AddExternal(output, kSceneAssetsFile, sceneAssets.GetLocalID(output));
    if (script == nullptr)
        return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error, preloaded, plugin.spatializer);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, *manager, *script, scriptAssemblyPath, error);
}
