// Player scripts of the rendering games: visibility, renderers destroyed while drawn, portals, movies, camera textures, real-time GI and terrain.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Says in which frame its renderer became visible and invisible, and how often it was about to
    // be drawn (OnWillRenderObject) by frame 40.
    public class VisibilityNoticeLogger : MonoBehaviour
    {
        int m_WillRender;

        void OnBecameVisible() { Debug.Log(name + " became visible in frame " + Time.frameCount); }
        void OnBecameInvisible() { Debug.Log(name + " became invisible in frame " + Time.frameCount); }
        void OnWillRenderObject() { ++m_WillRender; }

        void Update()
        {
            if (Time.frameCount == 40)
                Debug.Log(name + " was about to be drawn " + m_WillRender + " times by frame 40");
        }
    }

    // Counts the cameras' managed callbacks up to frame 40 (the names of the cameras heard, once
    // each), says so in frame 40, and throws from one post-render callback in frame 5.
    public class CameraCallbackCounter : MonoBehaviour
    {
        int m_PreCull, m_PreRender, m_PostRender;
        string m_Cameras = "";

        void Start()
        {
            Camera.onPreCull += c => { if (Time.frameCount < 40) ++m_PreCull; };
            Camera.onPreRender += c => { if (Time.frameCount < 40) ++m_PreRender; };
            Camera.onPostRender += Heard;
            Camera.onPostRender += c => { if (Time.frameCount == 5) throw new System.InvalidOperationException("post-render handler failed"); };
        }

        void Heard(Camera camera)
        {
            if (Time.frameCount >= 40)
                return;
            ++m_PostRender;
            if (!m_Cameras.Contains("[" + camera.name + "]"))
                m_Cameras += "[" + camera.name + "]";
        }

        void Update()
        {
            if (Time.frameCount == 40)
                Debug.Log("Camera callbacks by frame 40: pre-cull " + m_PreCull + ", pre-render " + m_PreRender + ", post-render " + m_PostRender + " from " + m_Cameras);
        }
    }

    // Steps out of every camera's view (behind the camera) in frame 10 and back in frame 20.
    public class ViewLeaver : MonoBehaviour
    {
        Vector3 m_Home;

        void Start() { m_Home = transform.position; }

        void Update()
        {
            if (Time.frameCount == 10)
            {
                Vector3 away = m_Home;
                away.z = -50.0f;
                transform.position = away;
            }
            else if (Time.frameCount == 20)
                transform.position = m_Home;
        }
    }

    // The renderer of the game object with this name, or null.
    public static class RendererLookup
    {
        public static Renderer Named(string name)
        {
            foreach (Object found in Object.FindObjectsOfType(typeof(MeshRenderer)))
            {
                Renderer renderer = found as Renderer;
                if (renderer != null && renderer.gameObject.name == name)
                    return renderer;
            }
            return null;
        }
    }

    // While its own renderer is about to be drawn for the first time, enables the disabled renderer
    // of "Disabled Cube": a renderer cannot join the scene during rendering.
    public class RendererEnablerWhileRendering : MonoBehaviour
    {
        bool m_Done;

        void OnWillRenderObject()
        {
            if (m_Done)
                return;
            m_Done = true;
            Renderer other = RendererLookup.Named("Disabled Cube");
            Debug.Log("Enabling Disabled Cube while rendering: " + (other != null));
            if (other != null)
                other.enabled = true;
        }
    }

    // Destroys the renderers of the game objects with these names, saying whether each was there.
    public static class RendererDestroyer
    {
        public static void DestroyNamed(string caller, params string[] names)
        {
            foreach (string name in names)
            {
                Renderer renderer = RendererLookup.Named(name);
                Debug.Log(caller + " destroys the renderer of " + name + ": " + (renderer != null));
                if (renderer != null)
                    Object.DestroyImmediate(renderer);
            }
        }
    }

    // When its renderer first becomes visible, destroys the renderers of "Seen Victim A" and "Seen
    // Victim B", one before it in the renderer scene and one after, both due the same notice.
    public class RendererDestroyerWhenVisible : MonoBehaviour
    {
        void OnBecameVisible() { RendererDestroyer.DestroyNamed(name, "Seen Victim A", "Seen Victim B"); }
    }

    // While its renderer is about to be drawn for the first time, destroys the renderers of "Drawn
    // Victim A" and "Drawn Victim B", one before it in the list being called and one after.
    public class RendererDestroyerWhileRendering : MonoBehaviour
    {
        bool m_Done;

        void OnWillRenderObject()
        {
            if (m_Done)
                return;
            m_Done = true;
            RendererDestroyer.DestroyNamed(name, "Drawn Victim A", "Drawn Victim B");
        }
    }

    public class RealtimeGIProbe : MonoBehaviour
    {
        int m_Frames;

        void Start()
        {
            DynamicGI.synchronousMode = true;
            DynamicGI.indirectScale = 2.0f;
        }

        void Update()
        {
            if (++m_Frames == 3)
                Debug.Log("RealtimeGIProbe synchronous " + DynamicGI.synchronousMode + " scale hundredths " +
                          (int)(DynamicGI.indirectScale * 100.0f));
        }
    }

    // Closes the occlusion portal of its game object in frame 10 and opens it again in frame 20.
    public class PortalToggler : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 10 && Time.frameCount != 20)
                return;
            OcclusionPortal portal = GetComponent<OcclusionPortal>();
            portal.open = Time.frameCount == 20;
            Debug.Log(name + (portal.open ? " opened" : " closed") + " in frame " + Time.frameCount);
        }
    }

    // Sets the real-time GI's indirect scale (once in range, once beyond it) and synchronous mode,
    // logging what it reads back; a frame later it logs the values again.
    public class DynamicGIProbe : MonoBehaviour
    {
        void Start()
        {
            Debug.Log("DynamicGIProbe synchronousMode " + DynamicGI.synchronousMode + " indirectScale " + DynamicGI.indirectScale.ToString("F2"));
            DynamicGI.indirectScale = 2.5f;
            DynamicGI.synchronousMode = true;
            Debug.Log("DynamicGIProbe set synchronousMode " + DynamicGI.synchronousMode + " indirectScale " + DynamicGI.indirectScale.ToString("F2"));
            DynamicGI.indirectScale = 7.0f;
            Debug.Log("DynamicGIProbe clamped indirectScale " + DynamicGI.indirectScale.ToString("F2"));
        }

        void Update()
        {
            if (Time.frameCount == 10)
                Debug.Log("DynamicGIProbe frame 10 synchronousMode " + DynamicGI.synchronousMode + " indirectScale " + DynamicGI.indirectScale.ToString("F2"));
        }
    }

    // At frame 5 sets its renderer's GI emission to a dark blue (0, 0, 0.5) and says so.
    public class EmissiveLamp : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 5)
                return;
            Color blue = new Color();
            blue.b = 0.5f;
            blue.a = 1f;
            DynamicGI.SetEmissive(GetComponent<Renderer>(), blue);
            Debug.Log("EmissiveLamp set");
        }
    }

    // At frame 15 says, for every real-time GI atlas texture, its size and the bytes of texels (2, 3)
    // and (3, 3), where the GI game's system lies.
    public class RealtimeGITexelProbe : MonoBehaviour
    {
        void Update()
        {
            if (Time.frameCount != 15)
                return;
            foreach (TavloEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(Texture2D)))
            {
                Texture2D texture = found as Texture2D;
                if (texture == null || texture.name != "Tavlo GI SystemTex RGBM")
                    continue;
                Debug.Log("RealtimeGITexelProbe " + texture.width + "x" + texture.height + " emitter " + Bytes(texture.GetPixel(2, 3)) + " receiver " + Bytes(texture.GetPixel(3, 3)));
            }
        }

        static string Bytes(Color c)
        {
            return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + " " + Byte(c.a);
        }

        static int Byte(float unit)
        {
            return (int)(unit * 255.0f + 0.5f);
        }
    }

    // Makes a terrain of its own: a 33 x 33 height map sloping up along x, one tree, then reads and
    // writes heights and the tree through the terrain calls and logs what it saw.
    public class TerrainScriptProbe : MonoBehaviour
    {
        static int Milli(float value) { return (int)System.Math.Round(value * 1000.0); }

        void Start()
        {
            TerrainData data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(100.0f, 20.0f, 100.0f);
            Debug.Log("TerrainScriptProbe resolution " + data.heightmapWidth + " x " + data.heightmapHeight +
                      " size " + Milli(data.size.x) + " " + Milli(data.size.y) + " " + Milli(data.size.z));
            float[,] slope = new float[33, 33];
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    slope[y, x] = x / 64.0f;
            data.SetHeights(0, 0, slope);
            float[,] read = data.GetHeights(8, 4, 3, 2);
            Debug.Log("TerrainScriptProbe heights " + read.GetLength(0) + " x " + read.GetLength(1) + " " +
                      Milli(read[0, 0]) + " " + Milli(read[1, 2]) + " sample " + Milli(data.GetHeight(32, 5)) +
                      " between " + Milli(data.GetInterpolatedHeight(0.5f, 0.5f)));
            try
            {
                data.GetHeights(0, 0, 34, 33);
                Debug.Log("TerrainScriptProbe no out-of-bounds error");
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe out of bounds: " + e.Message);
            }

            GameObject go = Terrain.CreateTerrainGameObject(data);
            Terrain terrain = go.GetComponent<Terrain>();
            Debug.Log("TerrainScriptProbe terrain " + (terrain.terrainData == data) + " active " + Terrain.activeTerrains.Length +
                      " ground " + Milli(terrain.SampleHeight(new Vector3(50.0f, 0.0f, 10.0f))) +
                      " lightmap " + terrain.lightmapIndex);

            terrain.treeLODBiasMultiplier = 0.5f;
            float bias = terrain.treeLODBiasMultiplier;
            terrain.treeLODBiasMultiplier = -2f;
            terrain.legacySpecular = new Color { r = 1.2f, g = -0.1f, b = 0.5f, a = 1f };
            terrain.lightmapIndex = 3;
            Debug.Log("TerrainScriptProbe bias " + Milli(bias) + " then " + Milli(terrain.treeLODBiasMultiplier) + " specular " +
                      (int)System.Math.Round(terrain.legacySpecular.r * 255f) + " " + (int)System.Math.Round(terrain.legacySpecular.g * 255f) + " " +
                      (int)System.Math.Round(terrain.legacySpecular.b * 255f) + " lightmap " + terrain.lightmapIndex);
            var probes = new System.Collections.Generic.List<TavloEngine.Rendering.ReflectionProbeBlendInfo>();
            terrain.GetClosestReflectionProbes(probes);
            Debug.Log("TerrainScriptProbe probes " + probes.Count);
            MaterialPropertyBlock given = new MaterialPropertyBlock();
            given.SetFloat(Shader.PropertyToID("_Wetness"), 0.25f);
            terrain.SetSplatMaterialPropertyBlock(given);
            MaterialPropertyBlock back = new MaterialPropertyBlock();
            terrain.GetSplatMaterialPropertyBlock(back);
            terrain.SetSplatMaterialPropertyBlock(null);
            MaterialPropertyBlock cleared = new MaterialPropertyBlock();
            cleared.SetFloat(Shader.PropertyToID("_Other"), 1f);
            terrain.GetSplatMaterialPropertyBlock(cleared);
            Debug.Log("TerrainScriptProbe splat block " + Milli(back.GetFloat(Shader.PropertyToID("_Wetness"))) + " cleared " + cleared.isEmpty);
            TreePrototype prototype = new TreePrototype();
            prototype.prefab = gameObject;
            data.treePrototypes = new TreePrototype[] { prototype };
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.25f, 0.9f, 0.5f);
            tree.widthScale = 1.0f;
            tree.heightScale = 2.0f;
            tree.color = new Color32 { r = 10, g = 20, b = 30, a = 255 };
            terrain.AddTreeInstance(tree);
            TreeInstance placed = data.GetTreeInstance(0);
            Debug.Log("TerrainScriptProbe trees " + data.treeInstanceCount + " prototypes " + data.treePrototypes.Length +
                      " placed y " + Milli(placed.position.y) + " height " + Milli(placed.heightScale));

            placed.color = new Color32 { r = 200, g = 20, b = 30, a = 255 };
            data.SetTreeInstance(0, placed);
            TreeInstance moved = placed;
            moved.position.y += 0.01f;
            try
            {
                data.SetTreeInstance(0, moved);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe refused: " + e.Message);
            }
            try
            {
                data.GetTreeInstance(1);
            }
            catch (System.IndexOutOfRangeException e)
            {
                Debug.Log("TerrainScriptProbe index: " + e.Message);
            }

            float[,] raised = new float[33, 33];
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 33; ++x)
                    raised[y, x] = 0.75f;
            data.SetHeightsDelayLOD(0, 0, raised);
            float delayed = data.GetTreeInstance(0).position.y;
            data.SetHeights(0, 0, raised);
            TreeInstance after = data.treeInstances[0];
            Debug.Log("TerrainScriptProbe raised " + Milli(data.GetHeight(3, 3)) + " tree delayed " + Milli(delayed) +
                      " then " + Milli(after.position.y) + " red " + after.color.r);

            data.wavingGrassSpeed = 0.25f;
            data.wavingGrassTint = new Color { r = 0.5f, g = 0.25f, b = 1f, a = 0.75f };
            data.SetDetailResolution(64, 16);
            DetailPrototype grass = new DetailPrototype();
            grass.minWidth = 0.5f;
            grass.renderMode = 1;
            data.detailPrototypes = new DetailPrototype[] { grass };
            int[,] counts = new int[2, 3];
            counts[1, 2] = 7;
            data.SetDetailLayer(20, 30, 0, counts);
            int[,] countsRead = data.GetDetailLayer(20, 30, 3, 2, 0);
            SplatPrototype layer = new SplatPrototype();
            layer.tileSize = new Vector2 { x = 4f, y = 8f };
            layer.smoothness = 0.5f;
            data.splatPrototypes = new SplatPrototype[] { layer };
            SplatPrototype layerRead = data.splatPrototypes[0];
            DetailPrototype grassRead = data.detailPrototypes[0];
            Debug.Log("TerrainScriptProbe details " + data.detailResolution + " per patch " + data.detailResolutionPerPatch +
                      " speed " + Milli(data.wavingGrassSpeed) + " tint " + Milli(data.wavingGrassTint.g) + " " + Milli(data.wavingGrassTint.a) +
                      " count " + countsRead[1, 2] + " " + countsRead[0, 0] + " layers " + data.GetSupportedLayers(0, 0, 64, 64).Length +
                      " grass " + Milli(grassRead.minWidth) + " " + Milli(grassRead.maxWidth) + " mode " + grassRead.renderMode +
                      " splat " + data.alphamapLayers + " " + Milli(layerRead.tileSize.y) + " " + Milli(layerRead.smoothness) +
                      " alpha " + data.GetAlphamaps(0, 0, 2, 2).GetLength(2));
            try
            {
                data.GetAlphamaps(0, -1, 2, 2);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe alphamaps: " + e.Message);
            }

            try
            {
                data.GetDetailLayer(0, 0, 1 << 20, 1 << 20, 0);
            }
            catch (System.ArgumentException e)
            {
                Debug.Log("TerrainScriptProbe huge layer: " + e.Message);
            }
            // A negative width with the sum still in the grid passes the checks and reads nothing.
            Debug.Log("TerrainScriptProbe negative width " + data.GetHeights(4, 0, -2, 1).Length);
            try
            {
                data.treeInstances = null;
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("TerrainScriptProbe null trees: " + e.Message);
            }
            try
            {
                data.treePrototypes = new TreePrototype[] { prototype, null };
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("TerrainScriptProbe null prototype: " + e.Message + " kept " + data.treePrototypes.Length);
            }
            data.treePrototypes = null;
            Debug.Log("TerrainScriptProbe no prototypes: trees " + data.treeInstanceCount);
            Object.DestroyImmediate(data);
            try
            {
                Debug.Log("TerrainScriptProbe destroyed width " + data.heightmapWidth);
            }
            catch (System.NullReferenceException)
            {
                Debug.Log("TerrainScriptProbe destroyed data raises");
            }
        }
    }

    // Plays the movie texture its renderer's material shows, and says what it found.
    public class MoviePlayer : MonoBehaviour
    {
        void Start()
        {
            Renderer renderer = GetComponent<Renderer>();
            MovieTexture movie = renderer.sharedMaterial.GetTexture(Shader.PropertyToID("_MainTex")) as MovieTexture;
            if (movie == null)
            {
                Debug.Log("MoviePlayer found no movie");
                return;
            }
            AudioSource source = GetComponent<AudioSource>();
            if (source != null)
            {
                AudioClip sound = movie.audioClip;
                Debug.Log("MoviePlayer plays the sound " + (sound == null ? "(none)" : sound.name) + " of " +
                          (sound == null ? 0 : sound.channels) + " channels at " + (sound == null ? 0 : sound.frequency) + " Hz");
                source.clip = sound;
                source.Play();
            }
            movie.Play();
            Debug.Log("MoviePlayer plays a movie of " + movie.width + " x " + movie.height + ", playing " +
                      movie.isPlaying + ", looping " + movie.loop + ", duration " + movie.duration);
        }
    }

    // On the camera: steps it past the scene (which is then behind it) in frame 10 and back in
    // frame 30; the frame before it steps back runs at ten times the time scale, the frame after at
    // one again.
    public class CameraLooksAway : MonoBehaviour
    {
        Vector3 m_Home;

        void Start() { m_Home = transform.position; }

        void Update()
        {
            if (Time.frameCount == 10)
            {
                Vector3 past = m_Home;
                past.z = 50.0f;
                transform.position = past;
            }
            else if (Time.frameCount == 29)
                Time.timeScale = 10.0f;
            else if (Time.frameCount == 30)
            {
                transform.position = m_Home;
                Time.timeScale = 1.0f;
            }
        }
    }

    // A camera texture on a machine without cameras: lists none, is named for it, plays without a
    // capture, refuses pixel reads, and raises for a destroyed texture.
    public class WebCamProbe : MonoBehaviour
    {
        int m_Frames;
        WebCamTexture m_Texture;

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 1)
            {
                Debug.Log("WebCamProbe devices " + WebCamTexture.devices.Length);
                m_Texture = new WebCamTexture();
                Debug.Log("WebCamProbe named " + m_Texture.deviceName);
                m_Texture.Play();
                Debug.Log("WebCamProbe playing " + m_Texture.isPlaying + " updated " + m_Texture.didUpdateThisFrame);
                Color32[] shortArray = new Color32[m_Texture.width * m_Texture.height - 1];
                Debug.Log("WebCamProbe short array gives null " + (m_Texture.GetPixels32(shortArray) == null));
                Color32[] whole = m_Texture.GetPixels32();
                Debug.Log("WebCamProbe whole " + whole.Length + " pixel " + m_Texture.GetPixel(1, 1).a);
                m_Texture.requestedFPS = 29.97f;
                m_Texture.requestedWidth = 640;
                Debug.Log("WebCamProbe asked " + m_Texture.requestedWidth + " at " + (int)(m_Texture.requestedFPS * 100));
                m_Texture.Stop();
                m_Texture.deviceName = "";
                m_Texture.Play();
            }
            else if (m_Frames == 3)
            {
                Debug.Log("WebCamProbe later updated " + m_Texture.didUpdateThisFrame + " playing " + m_Texture.isPlaying);
                Object.DestroyImmediate(m_Texture);
            }
            else if (m_Frames == 4)
            {
                try
                {
                    m_Texture.Play();
                    Debug.Log("WebCamProbe destroyed texture played");
                }
                catch (System.NullReferenceException)
                {
                    Debug.Log("WebCamProbe destroyed texture raises");
                }
            }
        }
    }
}
