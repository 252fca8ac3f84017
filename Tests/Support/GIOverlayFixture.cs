// The GI overlay game's driver: shows the red wall's albedo from the first frame, cycling, and
// pauses the cycle later.
using TavloEngine;
using TavloEngineInternal;

namespace PlayerScripts
{
    public class GIOverlayDriver : MonoBehaviour
    {
        const int kAlbedo = 1;
        const int kPauseFrame = 10;

        void Start()
        {
            GIDebugVisualisation.texType = kAlbedo;
            GIDebugVisualisation.PlayCycleMode();
            Debug.Log("GIOverlayDriver cycling " + GIDebugVisualisation.cycleMode + " " + GIDebugVisualisation.texType);
        }

        void Update()
        {
            if (Time.frameCount != kPauseFrame)
                return;
            GIDebugVisualisation.PauseCycleMode();
            Debug.Log("GIOverlayDriver paused " + GIDebugVisualisation.pauseCycleMode);
        }
    }
}

namespace PlayerScripts
{
    // Shows the GI system's irradiance; at frame 8 turns the sky red behind every hash's back (a
    // global colour), telling the GI only when its object is named "Announced".
    public class GIOverlaySkyDriver : MonoBehaviour
    {
        const int kIrradiance = 3;
        const int kSkyFrame = 8;

        void Start()
        {
            DynamicGI.synchronousMode = true;
            GIDebugVisualisation.texType = kIrradiance;
            GIDebugVisualisation.PlayCycleMode();
        }

        void Update()
        {
            if (Time.frameCount != kSkyFrame)
                return;
            Color red = new Color();
            red.r = 1f;
            red.a = 1f;
            Shader.SetGlobalColor(Shader.PropertyToID("_GIOverlaySky"), red);
            bool announced = gameObject.name == "Announced";
            if (announced)
                DynamicGI.UpdateEnvironment();
            Debug.Log("GIOverlaySkyDriver red " + announced);
        }
    }
}

namespace PlayerScripts
{
    // On the GI terrain: shows its albedo, cycling; at frame 8 turns the terrain's meta colour green
    // (a global colour no hash sees) and has the GI render only the terrain's left half again.
    public class GITerrainDriver : MonoBehaviour
    {
        const int kAlbedo = 1;
        const int kChangeFrame = 8;

        void Start()
        {
            DynamicGI.synchronousMode = true;
            GIDebugVisualisation.texType = kAlbedo;
            GIDebugVisualisation.PlayCycleMode();
        }

        void Update()
        {
            if (Time.frameCount != kChangeFrame)
                return;
            Color green = new Color();
            green.g = 1f;
            green.a = 1f;
            Shader.SetGlobalColor(Shader.PropertyToID("_GITerrainAlbedo"), green);
            Rect left = new Rect();
            left.m_Width = 0.5f;
            left.m_Height = 1f;
            DynamicGI.UpdateMaterialsForTerrain(GetComponent<Terrain>(), left);
            Debug.Log("GITerrainDriver green");
        }
    }
}
