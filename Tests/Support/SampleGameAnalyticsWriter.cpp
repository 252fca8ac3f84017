/*
 * Writes a small game folder with a camera and one scripted object, plus manager files whose
 * connect and analytics settings point at URLs the test supplies. The objects are made first and
 * gathered in SceneWriters, and WriteGameWithScripts receives them all at the end.
 * WriteAnalyticsGame is the same call with the analytics manager included.
 */
#include "Tests/Support/SampleGameAnalyticsWriter.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Telemetry/Analytics/TavloAnalyticsManager.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

bool WriteConnectServicesGame(const std::string& folder, const char* scriptClass, bool analyticsEnabled,
                              const std::string& testConfigUrl, const std::string& testEventUrl,
                              bool withAnalyticsManager, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps the file name only: "/x/Scripts.dll" gives "Scripts.dll". Without a slash, npos + 1
    // wraps to 0 and the whole string stays.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    // The script assembly takes index 2, behind an empty entry; MakeScript below is given the same
    // name.
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    GameObject& probe = made.Root("Probe");
    made.ScriptLater(probe, script);
    made.ActivateAndAddScripts({&cameraObject, &probe});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(probe);

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    TavloConnectSettings& connect = *made.Asset<TavloConnectSettings>();
    // One flag sets both the settings as a whole and their analytics part, so false turns off the
    // two together.
    connect.SetEnabled(analyticsEnabled);
    connect.m_TavloAnalyticsSettings.m_Enabled = analyticsEnabled;
    connect.SetTestMode(true);
    connect.SetTestConfigUrl(testConfigUrl.c_str());
    connect.SetTestEventUrl(testEventUrl.c_str());
    SceneWriter cloud;
    // Managers are added under their slot number plus one, so slot 4 would be added as 5.
    cloud.Add(*made.Asset<CloudWebServicesManager>(), ManagerContext::kCloudWebServicesManager + 1);
    // Leaving the manager out changes nothing else: the connect settings are still written, with
    // the same analytics flag.
    if (withAnalyticsManager)
        cloud.Add(*made.Asset<TavloAnalyticsManager>(), ManagerContext::kTavloAnalyticsManager + 1);
    cloud.Add(connect, ManagerContext::kTavloConnectSettings + 1);
    // Must come before the final write, which takes files with these managers already appended.
    if (!cloud.AppendTo(files.managers, error))
        return false;
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&script}, scriptAssemblyPath, error, files);
}

bool WriteAnalyticsGame(const std::string& folder, const char* scriptClass, bool analyticsEnabled,
                        const std::string& testConfigUrl, const std::string& testEventUrl, std::string* error)
{
    return WriteConnectServicesGame(folder, scriptClass, analyticsEnabled, testConfigUrl, testEventUrl, true, error);
}
