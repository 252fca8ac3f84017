// Player scripts of the download games: requests, handlers and clips streamed from a local sender.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Downloads the text at the URL in WEB_PROBE_URL while frames go on, then posts a form to the
    // same server's "/form" and quits once both are done; each finished transfer says what it got.
    public class WebDownloadProbe : MonoBehaviour
    {
        WWW m_Download;
        int m_Stage;

        void Start()
        {
            m_Download = new WWW(System.Environment.GetEnvironmentVariable("WEB_PROBE_URL"));
        }

        void Update()
        {
            if (m_Download == null || !m_Download.isDone)
                return;
            string error = m_Download.error;
            string headers = m_Download.responseHeadersString;
            Debug.Log("WebDownloadProbe " + (m_Stage == 0 ? "get" : "post") + " done error " + (error == null ? "none" : error) +
                      " text [" + m_Download.text + "] headers [" + (headers == null ? "" : headers.Replace("\r\n", "|")) + "]");
            m_Download.Dispose();
            m_Download = null;
            if (m_Stage++ == 0)
            {
                string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
                m_Download = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/form",
                                     System.Text.Encoding.UTF8.GetBytes("name=probe&score=7"));
            }
            else
                Application.Quit();
        }
    }

    // Downloads "/tone.wav" from the server of WEB_PROBE_URL and, once it is done, takes an audio
    // clip of it: says what the clip holds (its format and the peak and zero crossings of its
    // samples, read back) and plays it from an audio source of its own; then asks for a clip of
    // "/song.mp3" (refused) and quits.
    public class WebClipProbe : MonoBehaviour
    {
        WWW m_Download;
        AudioSource m_Source;
        int m_Frames;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            m_Download = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/tone.wav");
        }

        void Update()
        {
            if (m_Source != null)
            {
                if (++m_Frames == 1)
                    Debug.Log("WebClipProbe playing " + m_Source.isPlaying);
                if (m_Frames == 40)
                {
                    string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
                    WWW song = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/song.mp3");
                    Debug.Log("WebClipProbe mp3 clip " + (song.GetAudioClip(false, false, 0) == null ? "refused" : "made"));
                    Application.Quit();
                }
                return;
            }
            if (m_Download == null || !m_Download.isDone)
                return;
            AudioClip clip = m_Download.GetAudioClip(false, false, 0) as AudioClip;
            if (clip == null)
            {
                Debug.Log("WebClipProbe no clip");
                Application.Quit();
                return;
            }
            bool ready = clip.isReadyToPlay;
            float[] data = new float[clip.samples * clip.channels];
            bool read = clip.GetData(data, 0);
            float peak = 0;
            int crossings = 0;
            for (int i = 0; i < data.Length; ++i)
            {
                peak = System.Math.Max(peak, System.Math.Abs(data[i]));
                if (i > 0 && (data[i - 1] < 0) != (data[i] < 0))
                    ++crossings;
            }
            Debug.Log("WebClipProbe clip ready " + ready + " channels " + clip.channels + " frequency " + clip.frequency +
                      " samples " + clip.samples + " read " + read + " peak " + (int)System.Math.Round(peak * 100) +
                      " crossings " + crossings);
            m_Source = gameObject.AddComponent<AudioSource>();
            m_Source.clip = clip;
            m_Source.Play();
        }
    }

    // Streams WEB_PROBE_SONG ("/long.ogg", say) from the server of WEB_PROBE_URL in realtime: takes its clip at once, and
    // says when the clip is ready (and whether the download was done by then), then plays it and
    // says whether it still plays twenty frames after its voice started (the kit may take some
    // frames to start the voice of a stream: up to a thousand are waited for); quits after that (or
    // after 2500 frames).
    public class WebStreamClipProbe : MonoBehaviour
    {
        WWW m_Download;
        AudioClip m_Clip;
        AudioSource m_Source;
        int m_Frames;
        int m_Waited;
        int m_Played;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            m_Download = new WWW(url.Substring(0, url.LastIndexOf('/')) + System.Environment.GetEnvironmentVariable("WEB_PROBE_SONG"));
            m_Clip = m_Download.GetAudioClip(false, true, 0) as AudioClip;
            Debug.Log("WebStreamClipProbe clip " + (m_Clip == null ? "none" : "made"));
        }

        void Update()
        {
            if (m_Clip == null || ++m_Frames > 2500)
            {
                Application.Quit();
                return;
            }
            if (m_Source == null)
            {
                if (!m_Clip.isReadyToPlay)
                    return;
                Debug.Log("WebStreamClipProbe ready, done " + m_Download.isDone + ", channels " + m_Clip.channels +
                          " frequency " + m_Clip.frequency);
                m_Source = gameObject.AddComponent<AudioSource>();
                m_Source.clip = m_Clip;
                m_Source.Play();
                return;
            }
            if (m_Played == 0 && !m_Source.isPlaying && ++m_Waited < 1000)
                return;
            if (++m_Played == 20)
            {
                Debug.Log("WebStreamClipProbe playing " + m_Source.isPlaying + ", done " + m_Download.isDone);
                Application.Quit();
            }
        }
    }

    // Streams WEB_PROBE_SONG in realtime, plays its clip once ready, then asks for "/release" (the
    // server lets the rest of the song go); says when the download is done and the voice has stopped
    // and quits, or says it still plays after 20 s of real time.
    public class WebStreamEndProbe : MonoBehaviour
    {
        WWW m_Download;
        WWW m_Release;
        AudioClip m_Clip;
        AudioSource m_Source;
        float m_Started;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            string server = url.Substring(0, url.LastIndexOf('/'));
            m_Download = new WWW(server + System.Environment.GetEnvironmentVariable("WEB_PROBE_SONG"));
            m_Clip = m_Download.GetAudioClip(false, true, 0) as AudioClip;
            m_Started = Time.realtimeSinceStartup;
        }

        void Update()
        {
            if (m_Clip == null || Time.realtimeSinceStartup - m_Started > 20.0f)
            {
                Debug.Log("WebStreamEndProbe still playing " + (m_Source != null && m_Source.isPlaying) + ", done " +
                          m_Download.isDone);
                Application.Quit();
                return;
            }
            if (m_Source == null)
            {
                if (!m_Clip.isReadyToPlay)
                    return;
                Debug.Log("WebStreamEndProbe ready, done " + m_Download.isDone);
                m_Source = gameObject.AddComponent<AudioSource>();
                m_Source.clip = m_Clip;
                m_Source.Play();
                string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
                m_Release = new WWW(url.Substring(0, url.LastIndexOf('/')) + "/release");
                return;
            }
            if (m_Release != null && m_Download.isDone && !m_Source.isPlaying)
            {
                Debug.Log("WebStreamEndProbe ended, done True");
                Application.Quit();
            }
        }
    }

    // Asks for "/song.xm" from the server of WEB_PROBE_URL as a realtime stream (refused: a tracker
    // module must be downloaded whole), then downloads it, takes its clip once done, says its
    // format, plays it and says whether it plays; quits after that (or after 1000 frames).
    public class WebTrackerClipProbe : MonoBehaviour
    {
        WWW m_Download;
        AudioSource m_Source;
        int m_Frames;
        int m_Played;

        void Start()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            string song = url.Substring(0, url.LastIndexOf('/')) + "/song.xm";
            WWW realtime = new WWW(song);
            Debug.Log("WebTrackerClipProbe realtime clip " + (realtime.GetAudioClip(false, true, 0) == null ? "refused" : "made"));
            m_Download = new WWW(song);
        }

        void Update()
        {
            if (++m_Frames > 1000)
            {
                Application.Quit();
                return;
            }
            if (m_Source == null)
            {
                if (!m_Download.isDone)
                    return;
                AudioClip clip = m_Download.GetAudioClip(false, false, 0) as AudioClip;
                if (clip == null || !clip.isReadyToPlay)
                {
                    Debug.Log("WebTrackerClipProbe no clip");
                    Application.Quit();
                    return;
                }
                Debug.Log("WebTrackerClipProbe clip channels " + clip.channels + " frequency " + clip.frequency +
                          " length " + clip.length.ToString("F1"));
                m_Source = gameObject.AddComponent<AudioSource>();
                m_Source.clip = clip;
                m_Source.Play();
                return;
            }
            if (++m_Played == 40)
            {
                Debug.Log("WebTrackerClipProbe playing " + m_Source.isPlaying);
                Application.Quit();
            }
        }
    }

    // Sends web requests from a coroutine that waits on their operations: a GET of the URL in
    // WEB_PROBE_URL into a buffer, a header the system sets refused, then a POST of a form to the
    // same server's "/form"; says what each one got, then quits.
    public class WebRequestProbe : MonoBehaviour
    {
        int m_Frames;

        void Start() { StartCoroutine(Run()); }
        void Update() { ++m_Frames; }

        System.Collections.IEnumerator Run()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            TavloEngine.Networking.TavloWebRequest get = TavloEngine.Networking.TavloWebRequest.Get(url);
            get.SetRequestHeader("X-Probe", "from the script");
            try
            {
                get.SetRequestHeader("Host", "elsewhere");
            }
            catch (System.InvalidOperationException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            try
            {
                get.redirectLimit = 129;
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            get.redirectLimit = -5;
            Debug.Log("WebRequestProbe redirect limit " + get.redirectLimit + " upload progress " + get.uploadProgress);
            try
            {
                new TavloEngine.Networking.UploadHandlerRaw(new byte[0]);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            TavloEngine.Networking.DownloadHandlerBuffer disposed = new TavloEngine.Networking.DownloadHandlerBuffer();
            disposed.Dispose();
            try
            {
                Debug.Log("WebRequestProbe disposed handler done " + disposed.isDone);
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("WebRequestProbe refused: " + e.Message);
            }
            int sentAt = m_Frames;
            AsyncOperation operation = get.Send();
            try
            {
                get.url = "http://elsewhere/";
            }
            catch (System.InvalidOperationException)
            {
                Debug.Log("WebRequestProbe refused a new URL once sent");
            }
            yield return operation;
            Debug.Log("WebRequestProbe get " + get.responseCode + " done " + get.isDone + " operation " +
                      operation.isDone + " error " + (get.isError ? get.error : "none") + " text [" +
                      get.downloadHandler.text + "] header [" + get.GetResponseHeader("X-Probe") + "] later frame " +
                      (m_Frames > sentAt));
            get.Dispose();

            TavloEngine.Networking.TavloWebRequest post = TavloEngine.Networking.TavloWebRequest.Post(
                url.Substring(0, url.LastIndexOf('/')) + "/form", System.Text.Encoding.UTF8.GetBytes("name=probe&score=7"),
                "application/x-www-form-urlencoded");
            yield return post.Send();
            Debug.Log("WebRequestProbe post " + post.responseCode + " text [" + post.downloadHandler.text + "]");
            post.Dispose();

            CountingDownloadHandler counting = new CountingDownloadHandler(new byte[16]);
            TavloEngine.Networking.TavloWebRequest streamed =
                new TavloEngine.Networking.TavloWebRequest(url, "GET", counting, null);
            yield return streamed.Send();
            Debug.Log("WebRequestProbe script handler " + streamed.responseCode + " text [" + counting.text +
                      "] announced " + counting.announced + " largest chunk " + counting.largestChunk +
                      " completed " + counting.completed + " progress " + streamed.downloadProgress +
                      " bytes " + streamed.downloadedBytes);
            streamed.Dispose();
            counting.Dispose();

            RefusingDownloadHandler refusing = new RefusingDownloadHandler();
            TavloEngine.Networking.TavloWebRequest refused = new TavloEngine.Networking.TavloWebRequest(
                url.Substring(0, url.LastIndexOf('/')) + "/big", "GET", refusing, null);
            yield return refused.Send();
            Debug.Log("WebRequestProbe refusing handler calls " + refusing.calls + " error " + refused.error);
            refused.Dispose();
            refusing.Dispose();

            TavloEngine.Networking.TavloWebRequest closed = TavloEngine.Networking.TavloWebRequest.Get("http://[");
            yield return closed.Send();
            Debug.Log("WebRequestProbe bad url error " + closed.error);
            closed.Dispose();
            Application.Quit();
        }
    }

    // Web handlers only a request holds, and handlers nobody holds, through full collections: reads
    // the body of a request whose handlers it dropped before sending; says whether a thousand of each
    // handler it made and dropped gave the engine's bytes back (nineteen in twenty at least: the
    // collector scans native stacks conservatively); disposes a script handler twice while its
    // request runs ("/big" takes frames through its 16-byte chunks) and says how the request ended.
    public class WebHandlerCollectionProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        static void Collect()
        {
            System.GC.Collect();
            System.GC.WaitForPendingFinalizers();
            System.GC.Collect();
        }

        static void MakeAndDrop()
        {
            for (int i = 0; i < 1000; ++i)
            {
                new TavloEngine.Networking.DownloadHandlerBuffer();
                new CountingDownloadHandler(new byte[16]);
                new TavloEngine.Networking.UploadHandlerRaw(new byte[8]);
            }
        }

        System.Collections.IEnumerator Run()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            string server = url.Substring(0, url.LastIndexOf('/'));
            TavloEngine.Networking.TavloWebRequest held = new TavloEngine.Networking.TavloWebRequest(server + "/form", "POST");
            held.downloadHandler = new TavloEngine.Networking.DownloadHandlerBuffer();
            held.uploadHandler = new TavloEngine.Networking.UploadHandlerRaw(System.Text.Encoding.UTF8.GetBytes("x=1"));
            Collect();
            AsyncOperation operation = held.Send();
            Collect();
            yield return operation;
            Collect();
            yield return null;
            Debug.Log("WebHandlerCollectionProbe held text [" + held.downloadHandler.text + "] upload " +
                      (held.uploadHandler != null));
            held.Dispose();

            MakeAndDrop();
            Collect();
            yield return null;
            uint before = TavloEngine.Profiling.Profiler.GetTotalAllocatedMemory();
            MakeAndDrop();
            uint made = TavloEngine.Profiling.Profiler.GetTotalAllocatedMemory();
            Collect();
            yield return null; // the finalizers' unbinds run on the main thread, in the frame
            uint after = TavloEngine.Profiling.Profiler.GetTotalAllocatedMemory();
            Debug.Log("WebHandlerCollectionProbe dropped handlers given back " +
                      (made > before && (long)after - before <= ((long)made - before) / 20));

            CountingDownloadHandler running = new CountingDownloadHandler(new byte[16]);
            TavloEngine.Networking.TavloWebRequest big =
                new TavloEngine.Networking.TavloWebRequest(server + "/big", "GET", running, null);
            AsyncOperation bigOperation = big.Send();
            yield return null;
            running.Dispose();
            running.Dispose();
            Collect();
            yield return bigOperation;
            Debug.Log("WebHandlerCollectionProbe disposed while running: done " + big.isDone + " error " +
                      (big.error == null ? "none" : big.error));
            big.Dispose();
            Collect();
            Application.Quit();
        }
    }

    // Collects what a script download handler is given.
    public class CountingDownloadHandler : TavloEngine.Networking.DownloadHandlerScript
    {
        System.Text.StringBuilder m_Text = new System.Text.StringBuilder();
        public int announced = -1;
        public int largestChunk;
        public bool completed;

        public CountingDownloadHandler(byte[] buffer) : base(buffer) {}

        public new string text { get { return m_Text.ToString(); } }

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            m_Text.Append(System.Text.Encoding.ASCII.GetString(data, 0, dataLength));
            if (dataLength > largestChunk)
                largestChunk = dataLength;
            return true;
        }

        protected override void ReceiveContentLength(int contentLength) { announced = contentLength; }
        protected override void CompleteContent() { completed = true; }
    }

    // Refuses the first bytes it is handed.
    public class RefusingDownloadHandler : TavloEngine.Networking.DownloadHandlerScript
    {
        public int calls;

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            ++calls;
            return false;
        }
    }
}
