using System.Collections;
using TavloEngine;

namespace PlayerScripts
{
    // Records what the engine hands a script download handler: each ReceiveData's length and the
    // frame it came in, each announced length, and whether the content completed.
    public class ChunkRecordingHandler : TavloEngine.Networking.DownloadHandlerScript
    {
        public System.Text.StringBuilder calls = new System.Text.StringBuilder();
        public int announcements;
        public int announced = -1;
        public bool completed;

        public ChunkRecordingHandler(byte[] buffer) : base(buffer) {}

        protected override bool ReceiveData(byte[] data, int dataLength)
        {
            calls.Append(dataLength).Append('@').Append(Time.frameCount).Append(' ');
            return true;
        }

        protected override void ReceiveContentLength(int contentLength)
        {
            ++announcements;
            announced = contentLength;
        }

        protected override void CompleteContent() { completed = true; }
    }

    // Overrides nothing: the base class's ReceiveData takes its bytes and drops them.
    public class SilentDownloadHandler : TavloEngine.Networking.DownloadHandlerScript
    {
    }

    // Fetches the greeting at WEB_PROBE_URL through a recording handler with a 16-byte array, and
    // through a handler that overrides nothing; logs what each saw.
    public class ScriptDownloadChunksProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        IEnumerator Run()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            ChunkRecordingHandler recording = new ChunkRecordingHandler(new byte[16]);
            TavloEngine.Networking.TavloWebRequest request =
                new TavloEngine.Networking.TavloWebRequest(url, "GET", recording, null);
            yield return request.Send();
            string[] calls = recording.calls.ToString().Trim().Split(' ');
            bool oneFrame = true;
            System.Text.StringBuilder lengths = new System.Text.StringBuilder();
            foreach (string call in calls)
            {
                string[] parts = call.Split('@');
                lengths.Append(parts[0]).Append(' ');
                oneFrame = oneFrame && parts[1] == calls[0].Split('@')[1];
            }
            Debug.Log("ScriptDownloadChunksProbe chunks " + lengths.ToString().Trim() + " in one frame " + oneFrame +
                      " announcements " + recording.announcements + " of " + recording.announced + " completed " +
                      recording.completed + " bytes " + request.downloadedBytes);
            request.Dispose();
            recording.Dispose();

            SilentDownloadHandler silent = new SilentDownloadHandler();
            TavloEngine.Networking.TavloWebRequest quiet =
                new TavloEngine.Networking.TavloWebRequest(url, "GET", silent, null);
            yield return quiet.Send();
            Debug.Log("ScriptDownloadChunksProbe silent done " + quiet.isDone + " error " +
                      (quiet.isError ? quiet.error : "none") + " bytes " + quiet.downloadedBytes);
            quiet.Dispose();
            silent.Dispose();
            Application.Quit();
        }
    }
}
