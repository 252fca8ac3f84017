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
