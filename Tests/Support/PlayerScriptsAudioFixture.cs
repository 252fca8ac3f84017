// Player scripts of the audio games: one-shots, clips written from script, scheduling, panning and configuration restarts.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Plays its source's clip once more as a one-shot (at 0.8 of the source's volume, set to 0.5)
    // as soon as the source's own playing of it has ended, and quits once the one-shot has ended
    // too. On the way it makes two mistakes a script may make: a one-shot of no clip and a pitch
    // that is not a number; both are passed over.
    public class OneShotAfterClip : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Stage;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            AudioClip clip = m_Source.clip;
            Debug.Log("OneShotAfterClip clip " + clip.name + " " + clip.length.ToString("F2") + " s " + clip.samples +
                      " samples " + clip.channels + " channel " + clip.frequency + " Hz, playing " + m_Source.isPlaying);
            m_Source.PlayOneShot(null);
            m_Source.pitch = float.NaN;
            Debug.Log("OneShotAfterClip pitch " + m_Source.pitch.ToString("F2"));
        }

        void Update()
        {
            if (m_Stage == 0 && !m_Source.isPlaying)
            {
                m_Source.volume = 0.5f;
                m_Source.PlayOneShot(m_Source.clip, 0.8f);
                Debug.Log("OneShotAfterClip one-shot, playing " + m_Source.isPlaying + " volume " + m_Source.volume.ToString("F2"));
                m_Stage = 1;
            }
            else if (m_Stage == 1 && !m_Source.isPlaying)
            {
                Debug.Log("OneShotAfterClip one-shot ended");
                m_Stage = 2;
                Application.Quit();
            }
        }
    }

    // Writes a 500 Hz tone over its clip's first half (the 1 kHz one stays in the second) and plays
    // the clip backwards from its last sample: 1 kHz is heard for half a second, then 500 Hz. Says
    // on which clock of the audio output it started.
    public class BackwardsPlayer : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.Stop();
            m_Source.spatialBlend = 0;
            m_Source.loop = false;
            AudioClip clip = m_Source.clip;
            float[] low = new float[clip.samples / 2];
            for (int i = 0; i < low.Length; ++i)
                low[i] = 0.5f * (float)System.Math.Sin(2 * System.Math.PI * 500 * i / clip.frequency);
            clip.SetData(low, 0);
            m_Source.pitch = -1;
            m_Source.timeSamples = clip.samples - 1;
            string set = " pitch " + m_Source.pitch.ToString("F2") + " from " + m_Source.timeSamples;
            m_Source.Play();
            Debug.Log("BackwardsPlayer started at " + AudioSettings.dspTime.ToString("R") + set);
        }

        void Update()
        {
            if (++m_Frames > 5 && !m_Source.isPlaying)
            {
                Debug.Log("BackwardsPlayer ended");
                Application.Quit();
            }
        }
    }

    // Plays its clip as 2D fully to the left after writing silence over the clip's second half, and
    // reads back what the listener hears on each side; a channel the output lacks is refused.
    public class PannedClipWriter : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.spatialBlend = 0;
            m_Source.panStereo = -7;
            AudioClip clip = m_Source.clip;
            bool written = clip.SetData(new float[clip.samples - clip.samples / 2], clip.samples / 2);
            float[] read = new float[2];
            clip.GetData(read, clip.samples / 2);
            Debug.Log("PannedClipWriter wrote " + written + " read " + read[0] + " " + read[1] + " pan " +
                      m_Source.panStereo.ToString("F2") + " blend " + m_Source.spatialBlend.ToString("F2"));
            // From here on the kit keeps what the listener hears.
            AudioListener.GetOutputData(new float[16], 0);
            try
            {
                AudioListener.GetOutputData(new float[16], 2);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("PannedClipWriter " + e.Message);
            }
        }

        void Update()
        {
            if (++m_Frames == 10)
            {
                float[] left = new float[1024], right = new float[1024];
                AudioListener.GetOutputData(left, 0);
                AudioListener.GetOutputData(right, 1);
                float leftPeak = 0, rightPeak = 0;
                for (int i = 0; i < 1024; ++i)
                {
                    leftPeak = System.Math.Max(leftPeak, System.Math.Abs(left[i]));
                    rightPeak = System.Math.Max(rightPeak, System.Math.Abs(right[i]));
                }
                Debug.Log("PannedClipWriter heard left " + (leftPeak > 0.3f) + " right " + rightPeak.ToString("F4"));
            }
            if (m_Frames > 10 && !m_Source.isPlaying)
            {
                Debug.Log("PannedClipWriter ended");
                Application.Quit();
            }
        }
    }

    // Writes NaN and infinities over every fiftieth sample of its clip and plays it as 2D; reads
    // back what it stored and, some frames on, whether the listener's output is all finite.
    public class NaNClipWriter : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.spatialBlend = 0;
            AudioClip clip = m_Source.clip;
            float[] samples = new float[clip.samples];
            clip.GetData(samples, 0);
            float[] bad = {float.NaN, float.PositiveInfinity, float.NegativeInfinity};
            for (int i = 0; i < samples.Length; i += 50)
                samples[i] = bad[(i / 50) % 3];
            bool written = clip.SetData(samples, 0);
            float[] read = new float[1];
            clip.GetData(read, 50);
            Debug.Log("NaNClipWriter wrote " + written + " read " + read[0]);
            m_Source.Play();
        }

        void Update()
        {
            if (++m_Frames == 10)
            {
                float[] heard = new float[1024];
                AudioListener.GetOutputData(heard, 0);
                int finite = 0;
                foreach (float sample in heard)
                    finite += float.IsNaN(sample) || float.IsInfinity(sample) ? 0 : 1;
                Debug.Log("NaNClipWriter heard " + finite + " finite of 1024");
            }
            if (m_Frames > 10 && !m_Source.isPlaying)
            {
                Debug.Log("NaNClipWriter ended");
                Application.Quit();
            }
        }
    }

    // Plays its clip looping from half a second on on the audio clock, to end three seconds after;
    // a second in it pauses the listener for at least 0.4 s: the end moves on by the pause, so
    // three seconds are heard in all. Quits once the source has ended.
    public class ScheduledEndAcrossAPause : MonoBehaviour
    {
        AudioSource m_Source;
        double m_Start;
        int m_State;
        System.DateTime m_Paused;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.Stop();
            m_Source.loop = true;
            // Far enough ahead that the voice is set up before its start on a busy machine (the
            // first frames are the slowest).
            m_Start = AudioSettings.dspTime + 1.5;
            m_Source.PlayScheduled(m_Start);
            m_Source.SetScheduledEndTime(m_Start + 3);
            Debug.Log("ScheduledEndAcrossAPause starts at frame " +
                      System.Math.Floor(m_Start * AudioSettings.outputSampleRate).ToString("F0") + " of " +
                      AudioSettings.outputSampleRate + " Hz");
        }

        void Update()
        {
            if (m_State == 0 && AudioSettings.dspTime >= m_Start + 1)
            {
                AudioListener.pause = true;
                m_Paused = System.DateTime.UtcNow;
                m_State = 1;
                Debug.Log("ScheduledEndAcrossAPause paused the listener, playing " + m_Source.isPlaying);
            }
            else if (m_State == 1 && (System.DateTime.UtcNow - m_Paused).TotalMilliseconds >= 400)
            {
                AudioListener.pause = false;
                m_State = 2;
            }
            else if (m_State == 2 && !m_Source.isPlaying)
            {
                Debug.Log("ScheduledEndAcrossAPause ended");
                m_State = 3;
                Application.Quit();
            }
        }
    }

    // Calls its audio source after destroying it: the call raises, the game goes on.
    public class DestroyedAudioSourceCaller : MonoBehaviour
    {
        void Start()
        {
            AudioSource source = GetComponent<AudioSource>();
            AudioClip clip = source.clip;
            DestroyImmediate(source);
            source.PlayOneShot(clip);
            Debug.Log("DestroyedAudioSourceCaller played on a destroyed source");
        }
    }

    // Plays clips it makes itself: first a half-second stream of a 1 kHz sine of amplitude 0.5
    // that its reader writes while it plays (as 2D), then, once that has ended, a one-shot of a
    // half-second sample of the same tone at amplitude 0.25, read whole when made; quits when both
    // have ended. On the way it asks for a clip of more channels than 16 bits count, which is
    // refused.
    public class UserClipSpeaker : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Next;
        int m_Seeks;
        int m_Stage;
        float m_Amplitude = 0.5f;

        void Start()
        {
            m_Source = GetComponent<AudioSource>();
            m_Source.Stop();
            AudioClip wide = AudioClip.Create("Wide", 4800, 65537, 48000, false);
            Debug.Log("UserClipSpeaker wide samples " + wide.samples + " channels " + wide.channels);
            AudioClip clip = AudioClip.Create("Tone", 24000, 1, 48000, true, Read, Seek);
            Debug.Log("UserClipSpeaker clip " + clip.name + " " + clip.samples + " samples " + clip.channels +
                      " channel " + clip.frequency + " Hz " + clip.length.ToString("F2") + " s, seeks " + m_Seeks);
            m_Source.clip = clip;
            m_Source.spatialBlend = 0;
            m_Source.Play();
        }

        void Read(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = m_Amplitude * (float)System.Math.Sin(2.0 * System.Math.PI * 1000.0 * (m_Next + i) / 48000.0);
            m_Next += data.Length;
        }

        void Seek(int position)
        {
            m_Next = position;
            ++m_Seeks;
        }

        void Update()
        {
            if (m_Stage == 0 && !m_Source.isPlaying)
            {
                m_Amplitude = 0.25f;
                m_Next = 0;
                AudioClip sample = AudioClip.Create("Quiet", 24000, 1, 48000, false, Read);
                m_Source.PlayOneShot(sample, 1);
                Debug.Log("UserClipSpeaker one-shot of " + sample.samples + " samples, playing " + m_Source.isPlaying);
                m_Stage = 1;
            }
            else if (m_Stage == 1 && !m_Source.isPlaying)
            {
                Debug.Log("UserClipSpeaker ended");
                m_Stage = 2;
                Application.Quit();
            }
        }
    }

    // Restarts audio with its running configuration from its configuration-changed handler each
    // time it is told: the handler runs twice (the first restart and one nested), the next nested
    // one is cut off by the engine; then it plays its clip on the new output and quits.
    public class ConfigurationRestarter : MonoBehaviour
    {
        int m_Told;
        int m_Frames;

        void Start()
        {
            AudioSettings.OnAudioConfigurationChanged += Changed;
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            Debug.Log("ConfigurationRestarter rate " + configuration.sampleRate + " buffer " +
                      configuration.dspBufferSize + " speakers " + (int)configuration.speakerMode + " driver " +
                      (int)AudioSettings.driverCapabilities);
            bool restarted = AudioSettings.Reset(configuration);
            Debug.Log("ConfigurationRestarter restarted " + restarted + " told " + m_Told);
            AudioSettings.OnAudioConfigurationChanged -= Changed;
            GetComponent<AudioSource>().Play();
        }

        void Changed(bool deviceWasChanged)
        {
            ++m_Told;
            Debug.Log("ConfigurationRestarter told " + m_Told + " device changed " + deviceWasChanged);
            AudioSettings.Reset(AudioSettings.GetConfiguration());
        }

        void Update()
        {
            // Half a second of game time heard on the new output, then it quits.
            if (++m_Frames == 5)
                Debug.Log("ConfigurationRestarter playing " + GetComponent<AudioSource>().isPlaying);
            else if (m_Frames == 25)
                Application.Quit();
        }
    }

    // An audio filter on the speaker: the right side silenced, the left kept; says once in its
    // first frame that it was called on a thread of its own with the block's shape.
    public class RightSilencer : MonoBehaviour
    {
        volatile int m_Length;
        volatile int m_Channels;
        volatile bool m_OnMainThread = true;
        int m_MainThread;
        bool m_Told;

        void Awake() { m_MainThread = System.Threading.Thread.CurrentThread.ManagedThreadId; }

        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 1; i < data.Length; i += channels)
                data[i] = 0;
            m_Length = data.Length;
            m_Channels = channels;
            m_OnMainThread = System.Threading.Thread.CurrentThread.ManagedThreadId == m_MainThread;
        }

        void Update()
        {
            if (m_Told || m_Length == 0)
                return;
            m_Told = true;
            Debug.Log("RightSilencer block " + m_Length + " channels " + m_Channels + " main thread " + m_OnMainThread);
        }
    }

    // On the speaker: lets go of its clip and plays again, so that its source's voice is this
    // filter, which writes a 500 Hz tone of amplitude 0.25 on both sides over the silence it is
    // given. Says once whether the source plays without a clip.
    public class ClipLessTone : MonoBehaviour
    {
        volatile int m_Rate;
        double m_Phase;
        int m_Frames;

        void Start()
        {
            m_Rate = AudioSettings.outputSampleRate;
            AudioSource source = GetComponent<AudioSource>();
            source.Stop();
            source.clip = null;
            source.Play();
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            int rate = m_Rate;
            if (rate <= 0)
                return;
            for (int i = 0; i + channels <= data.Length; i += channels)
            {
                float value = 0.25f * (float)System.Math.Sin(m_Phase);
                m_Phase += 2.0 * System.Math.PI * 500.0 / rate;
                for (int c = 0; c < channels; ++c)
                    data[i + c] = value;
            }
        }

        void Update()
        {
            if (++m_Frames != 5)
                return;
            AudioSource source = GetComponent<AudioSource>();
            Debug.Log("ClipLessTone playing " + source.isPlaying + " clip null " + (source.clip == null));
        }
    }

    // Stands 1, 2, 4 and 8 units ahead of the listener for 50 frames each, then recedes at 34 units a
    // second of game time (0.68 a frame of 0.02 s) for 60 frames, its clip looping; then quits.
    public class RecedingSpeaker : MonoBehaviour
    {
        int m_Frames;

        void Start()
        {
            GetComponent<AudioSource>().loop = true;
        }

        void Update()
        {
            int stage = m_Frames / 50;
            float z = stage < 4 ? (float)(1 << stage) : 8 + 0.68f * (m_Frames - 199);
            transform.position = new Vector3(0, 0, z);
            if (m_Frames % 50 == 0)
                Debug.Log("RecedingSpeaker at " + z.ToString("F2"));
            if (++m_Frames == 260)
                Application.Quit();
        }
    }

    // Seeks its playing source twice in one frame, the second time near the clip's end, and says
    // on which clock of the audio output it did.
    public class DoubleSeeker : MonoBehaviour
    {
        int m_Frames;

        void Update()
        {
            if (++m_Frames != 10)
                return;
            AudioSource source = GetComponent<AudioSource>();
            source.time = 0.1f;
            source.time = 0.8f;
            Debug.Log("DoubleSeeker sought at " + AudioSettings.dspTime.ToString("R") + " playing " + source.isPlaying);
        }
    }
}
