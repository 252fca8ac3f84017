// Script of the headset games: says each frame's count, whether the VR device renders and the
// model it reports, so that a test sees which frames ran while the headset's focus was lost or it
// was unplugged, and says the frame the player quit at.
using TavloEngine;
using TavloEngine.VR;

namespace PlayerScripts
{
    public class VRFrameLogger : MonoBehaviour
    {
        void Update()
        {
            Debug.Log("VRFrameLogger frame " + Time.frameCount + " active " + VRSettings.isDeviceActive + " model '" +
                      VRDevice.model + "'");
        }

        void OnApplicationQuit()
        {
            Debug.Log("VRFrameLogger quit at frame " + Time.frameCount);
        }
    }
}

namespace PlayerScripts
{
    // The frame logger of the splash game, which cannot know in advance how many frames the splash
    // takes (it lasts a time): it quits after the scene's tenth frame.
    public class VRSplashProbe : MonoBehaviour
    {
        int m_Frames;

        void Update()
        {
            Debug.Log("VRFrameLogger frame " + Time.frameCount + " active " + VRSettings.isDeviceActive + " model '" +
                      VRDevice.model + "'");
            if (++m_Frames == 10)
                Application.Quit();
        }

        void OnApplicationQuit()
        {
            Debug.Log("VRFrameLogger quit at frame " + Time.frameCount);
        }
    }
}

namespace PlayerScripts
{
    // The head-turn game's script: each frame the centre eye's and the left eye's tracked positions
    // and the centre eye's rotation, as scripts read them, in numbers a test parses.
    public class VRPoseLogger : MonoBehaviour
    {
        static string Numbers(params float[] values)
        {
            string text = "";
            for (int i = 0; i < values.Length; ++i)
                text += (i == 0 ? "" : " ") + values[i].ToString("R", System.Globalization.CultureInfo.InvariantCulture);
            return text;
        }

        void Update()
        {
            Vector3 center = InputTracking.GetLocalPosition(VRNode.CenterEye);
            Vector3 left = InputTracking.GetLocalPosition(VRNode.LeftEye);
            Quaternion rotation = InputTracking.GetLocalRotation(VRNode.CenterEye);
            Debug.Log("VRPoseLogger frame " + Time.frameCount + " center " + Numbers(center.x, center.y, center.z) +
                      " left " + Numbers(left.x, left.y, left.z) + " rotation " +
                      Numbers(rotation.x, rotation.y, rotation.z, rotation.w));
        }
    }
}

namespace PlayerScripts
{
    // The runtime games' script: renders the eyes at half their size, and says each frame's count,
    // whether the device renders, its model and the head's tracked position as scripts read them.
    public class VRRuntimeProbe : MonoBehaviour
    {
        void Start()
        {
            VRSettings.renderScale = 0.5f;
        }

        void Update()
        {
            Vector3 head = InputTracking.GetLocalPosition(VRNode.LeftEye);
            System.Globalization.CultureInfo c = System.Globalization.CultureInfo.InvariantCulture;
            Debug.Log("VRRuntimeProbe frame " + Time.frameCount + " active " + VRSettings.isDeviceActive + " model '" +
                      VRDevice.model + "' scale " + VRSettings.renderScale.ToString("R", c) + " position " +
                      head.x.ToString("R", c) + " " + head.y.ToString("R", c) + " " + head.z.ToString("R", c));
        }
    }
}
