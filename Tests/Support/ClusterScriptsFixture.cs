using TavloEngine;

namespace PlayerScripts
{
    // Logs, every frame, the frame count, a number drawn from the scripting random generator, a
    // custom cluster input that the master sets and the axis "Wand" that the project declares on a
    // device server, with this player's place in its cluster. A slave seeds its generator apart
    // from the master's when the scene loads (before the first frame's exchange), so only the
    // cluster's shared state can make their numbers agree.
    public class ClusterProbe : MonoBehaviour
    {
        void Awake()
        {
            ClusterInput.AddInput("Shared", "", "", 0, ClusterInputType.CustomProvidedInput);
            if (!ClusterNetwork.isMasterOfCluster)
                Random.InitState(1000 + ClusterNetwork.nodeIndex);
        }

        void Start()
        {
            Debug.Log("ClusterProbe role master " + ClusterNetwork.isMasterOfCluster + " node " +
                      ClusterNetwork.nodeIndex + " disconnected " + ClusterNetwork.isDisconnected);
        }

        void Update()
        {
            // The master's custom input of the last frame, which the slaves get with this frame's state.
            Debug.Log("ClusterProbe frame " + Time.frameCount + " value " + Random.value.ToString("R") + " axis " +
                      ClusterInput.GetAxis("Shared") + " wand " + ClusterInput.GetAxis("Wand").ToString("R"));
            if (!wandConnected && ClusterInput.CheckConnectionToServer("Wand"))
            {
                wandConnected = true;
                Debug.Log("ClusterProbe wand connected at frame " + Time.frameCount);
            }
            if (ClusterNetwork.isMasterOfCluster)
                ClusterInput.SetAxis("Shared", Time.frameCount);
            if (ClusterNetwork.isDisconnected && !ClusterNetwork.isMasterOfCluster && !reported)
            {
                reported = true;
                Debug.Log("ClusterProbe on its own at frame " + Time.frameCount);
            }
        }

        bool reported;
        bool wandConnected;
    }
}
