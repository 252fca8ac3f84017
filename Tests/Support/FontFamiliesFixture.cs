// Scripts of the font families game: a label that shows the text after the '|' of its object's
// name in a dynamic font of the family before it, and says the advances the font gives its R and g
// at the label's size and style (that of the tag the text opens with).
using TavloEngine;

namespace PlayerScripts
{
    public class FamilyLabel : MonoBehaviour
    {
        CanvasLabel m_Label;

        void Start()
        {
            int bar = name.IndexOf('|');
            string family = name.Substring(0, bar);
            string text = name.Substring(bar + 1);
            Font font = Font.CreateDynamicFontFromOSFont(family, 24);
            m_Label = new CanvasLabel(GetComponent<CanvasRenderer>(), font, 24);
            m_Label.richText = true;
            m_Label.text = text;
            FontStyle style = text.StartsWith("<b>") ? FontStyle.Bold
                              : text.StartsWith("<i>") ? FontStyle.Italic : FontStyle.Normal;
            font.RequestCharactersInTexture("Rg", 24, style);
            CharacterInfo r;
            CharacterInfo g;
            bool hasR = font.GetCharacterInfo('R', out r, 24, style);
            bool hasG = font.GetCharacterInfo('g', out g, 24, style);
            Debug.Log("FamilyLabel " + name + " advances R " + (hasR ? r.width.ToString() : "none") + " g " +
                      (hasG ? g.width.ToString() : "none"));
        }
    }
}
