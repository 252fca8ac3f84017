using TavloEngine;

namespace PlayerScripts
{
    // Records a second from an unlisted device (the default one) and plays the recording back once
    // it has ended; logs the devices, a capability range and the refused length on the way.
    public class MicrophoneEcho : MonoBehaviour
    {
        AudioSource m_Source;
        AudioClip m_Clip;
        int m_Stage;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.Stop();
            string[] devices = Microphone.devices;
            Debug.Log("MicrophoneEcho devices " + string.Join(", ", devices));
            int lowest, highest;
            Microphone.GetDeviceCaps(devices[1], out lowest, out highest);
            Debug.Log("MicrophoneEcho caps " + lowest + " to " + highest + " Hz");
            Debug.Log("MicrophoneEcho no length gives " + (Microphone.Start(devices[0], false, 0, 0) == null ? "null" : "a clip"));
            m_Clip = Microphone.Start("Not A Device", false, 1, 8000);
            Debug.Log("MicrophoneEcho clip " + m_Clip.name + " " + m_Clip.samples + " samples " + m_Clip.frequency +
                      " Hz, recording " + Microphone.IsRecording(null));
        }

        void Update()
        {
            if (m_Stage == 0 && !Microphone.IsRecording("Not A Device"))
            {
                Debug.Log("MicrophoneEcho recorded " + Microphone.GetPosition("") + " samples");
                Microphone.End("");
                m_Source.clip = m_Clip;
                m_Source.spatialBlend = 0;
                m_Source.loop = false;
                m_Source.Play();
                m_Stage = 1;
            }
            else if (m_Stage == 1 && !m_Source.isPlaying)
            {
                Debug.Log("MicrophoneEcho ended");
                m_Stage = 2;
                Application.Quit();
            }
        }
    }
}
