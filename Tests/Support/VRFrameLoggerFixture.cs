// Script of the headset focus game: says each frame's count, so that a test sees which frames ran
// while the headset's focus was lost.
using TavloEngine;

namespace PlayerScripts
{
    public class VRFrameLogger : MonoBehaviour
    {
        void Update()
        {
            Debug.Log("VRFrameLogger frame " + Time.frameCount);
        }
    }
}
