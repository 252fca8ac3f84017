// A game that remembers how often it ran (under a key with an at-sign) and saves it, and sets a
// hardware cursor of 8 x 4 pixels whose highest row is red and the rest blue, its hot spot 3 right
// of and 1 below the top left.
using TavloEngine;

namespace PlayerScripts
{
    public class PrefsAndCursorProbe : MonoBehaviour
    {
        void Start()
        {
            int runs = PlayerPrefs.GetInt("runs@count", 0);
            Debug.Log("PrefsAndCursorProbe runs " + runs + " last [" + PlayerPrefs.GetString("last", "none") + "]");
            PlayerPrefs.SetInt("runs@count", runs + 1);
            PlayerPrefs.SetString("last", "run " + (runs + 1));
            PlayerPrefs.Save();

            Texture2D texture = new Texture2D(8, 4, TextureFormat.ARGB32, false);
            Color[] colors = new Color[8 * 4];
            for (int i = 0; i < colors.Length; ++i)
                colors[i] = i >= 8 * 3 ? new Color { r = 1, g = 0, b = 0, a = 1 } : new Color { r = 0, g = 0, b = 1, a = 1 };
            texture.SetPixels(colors);
            texture.Apply();
            Cursor.SetCursor(texture, new Vector2 { x = 3, y = 1 }, CursorMode.Auto);
        }
    }
}
