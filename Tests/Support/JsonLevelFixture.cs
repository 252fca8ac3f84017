using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using TavloEngine;
using TavloEngine.Networking;

namespace PlayerScripts
{
    public enum JsonLevelShape { Crate = 0, Pillar = 1, Lamp = 2 }

    [Serializable]
    public class JsonLevelPlace
    {
        public Vector3 position;
        public float scale = 1;
    }

    [Serializable]
    public class JsonLevelPiece
    {
        public string name;
        public JsonLevelShape shape;
        public JsonLevelPlace place;
        public Color32 tint;
        public List<string> tags;
    }

    [Serializable]
    public class JsonLevelDescription
    {
        public string title = "untitled";
        public int version;
        public string texture;
        public bool lit;
        public JsonLevelPiece[] pieces;
        public int[] checkpoints;
    }

    // Downloads the level description "/level.json" from the server of WEB_PROBE_URL, builds a game
    // object for each of its pieces with JsonUtility.FromJson, then downloads the texture the level
    // names and logs what it built and what the texture holds, each line beginning "JsonLevel ".
    public class JsonLevelProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        static string Base()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            return url.Substring(0, url.LastIndexOf('/'));
        }

        static string F(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return "(" + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + ")"; }

        IEnumerator Run()
        {
            DownloadHandlerBuffer text = new DownloadHandlerBuffer();
            TavloWebRequest request = new TavloWebRequest(Base() + "/level.json", "GET", text, null);
            yield return request.Send();
            JsonLevelDescription level = null;
            try
            {
                level = JsonUtility.FromJson<JsonLevelDescription>(text.text);
            }
            catch (ArgumentException e)
            {
                Debug.Log("JsonLevel refused: " + e.Message);
            }
            request.Dispose();
            text.Dispose();
            if (level == null)
            {
                Application.Quit();
                yield break;
            }
            Debug.Log("JsonLevel " + level.title + " version " + level.version + " lit " + level.lit + " pieces " +
                      level.pieces.Length + " checkpoints " + string.Join(",", Array.ConvertAll(level.checkpoints, c => c.ToString())));
            foreach (JsonLevelPiece piece in level.pieces)
            {
                GameObject built = new GameObject(piece.name);
                built.transform.position = piece.place.position;
                built.transform.localScale = Vector3.one * piece.place.scale;
                Debug.Log("JsonLevel built " + built.name + " " + piece.shape + " at " + V(built.transform.position) +
                          " scale " + F(built.transform.localScale.x) + " tint " + piece.tint.r + "," + piece.tint.g +
                          "," + piece.tint.b + "," + piece.tint.a + " tags [" + string.Join("|", piece.tags.ToArray()) + "]");
            }
            // The level read back to text keeps every field the server's text named.
            Debug.Log("JsonLevel again " + JsonUtility.ToJson(level));

            DownloadHandlerTexture image = new DownloadHandlerTexture(true);
            request = new TavloWebRequest(Base() + level.texture, "GET", image, null);
            yield return request.Send();
            Texture2D texture = image.texture;
            if (texture == null)
                Debug.Log("JsonLevel texture none");
            else
            {
                Color32[] pixels = texture.GetPixels32();
                string seen = "";
                foreach (Color32 p in pixels)
                    seen += " " + p.r + "," + p.g + "," + p.b;
                Debug.Log("JsonLevel texture " + level.texture + " " + texture.width + "x" + texture.height + seen);
            }
            request.Dispose();
            image.Dispose();
            foreach (JsonLevelPiece piece in level.pieces)
                Debug.Log("JsonLevel find " + piece.name + " " + (GameObject.Find(piece.name) != null));
            Application.Quit();
        }
    }
}
