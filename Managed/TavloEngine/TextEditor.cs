using System;

namespace TavloEngine
{
    // The editing state of the text field that holds keyboard focus: the text, the cursor and the
    // other end of the selection (equal when nothing is selected), as indices between characters.
    // Indices count UTF-16 units, but a character past the basic plane (a surrogate pair) is one
    // character to the editor: the cursor steps over it and a delete removes it whole, and no index
    // rests between its two units. Copy, cut and paste go through GUIUtility.systemCopyBuffer.
    public class TextEditor
    {
        const int kShift = 1, kControl = 2, kCommand = 8;

        public string text = "";
        public int cursorIndex;
        public int selectIndex;
        public int controlID;
        // How far the text is moved left so that the cursor stays inside the field.
        public Vector2 scrollOffset;

        public bool hasSelection { get { return cursorIndex != selectIndex; } }
        int SelectionStart { get { return Math.Min(cursorIndex, selectIndex); } }
        int SelectionEnd { get { return Math.Max(cursorIndex, selectIndex); } }
        public string SelectedText { get { Clamp(); return text.Substring(SelectionStart, SelectionEnd - SelectionStart); } }

        // Indices kept inside the text, which a script may have shortened or changed since the last
        // event, and off the middle of a surrogate pair.
        public void Clamp()
        {
            if (text == null)
                text = "";
            cursorIndex = CharacterStart(cursorIndex);
            selectIndex = CharacterStart(selectIndex);
        }

        // True when the units at index - 1 and index are the two halves of one character.
        bool SplitsPair(int index)
        {
            return index > 0 && index < text.Length && char.IsHighSurrogate(text[index - 1]) &&
                   char.IsLowSurrogate(text[index]);
        }

        // The index inside the text, moved back to the start of the character it falls in.
        public int CharacterStart(int index)
        {
            index = Math.Max(0, Math.Min(index, text.Length));
            return SplitsPair(index) ? index - 1 : index;
        }

        // The index one character before and after the given one (a pair counts as one).
        int PreviousCharacter(int index)
        {
            return index >= 2 && SplitsPair(index - 1) ? index - 2 : index - 1;
        }
        int NextCharacter(int index)
        {
            return SplitsPair(index + 1) ? index + 2 : index + 1;
        }

        public void SelectAll()
        {
            selectIndex = 0;
            cursorIndex = text.Length;
        }

        // Moves the cursor; without select the selection collapses there.
        void MoveTo(int index, bool select)
        {
            cursorIndex = Math.Max(0, Math.Min(index, text.Length));
            if (!select)
                selectIndex = cursorIndex;
        }

        public void MoveLeft(bool select)
        {
            if (hasSelection && !select)
                MoveTo(SelectionStart, false);
            else
                MoveTo(PreviousCharacter(cursorIndex), select);
        }

        public void MoveRight(bool select)
        {
            if (hasSelection && !select)
                MoveTo(SelectionEnd, false);
            else
                MoveTo(NextCharacter(cursorIndex), select);
        }

        public void MoveTextStart(bool select) { MoveTo(0, select); }
        public void MoveTextEnd(bool select) { MoveTo(text.Length, select); }

        public bool DeleteSelection()
        {
            if (!hasSelection)
                return false;
            int start = SelectionStart;
            text = text.Remove(start, SelectionEnd - start);
            cursorIndex = selectIndex = start;
            return true;
        }

        // The selection replaced by what fits of the given text under maxLength (0: no limit).
        public bool ReplaceSelection(string replacement, int maxLength)
        {
            if (replacement == null)
                replacement = "";
            int kept = text.Length - (SelectionEnd - SelectionStart);
            if (maxLength > 0 && kept + replacement.Length > maxLength)
            {
                // Cut between characters, never between the halves of a pair.
                int fits = Math.Max(0, maxLength - kept);
                if (fits > 0 && char.IsHighSurrogate(replacement[fits - 1]) && char.IsLowSurrogate(replacement[fits]))
                    --fits;
                replacement = replacement.Substring(0, fits);
            }
            if (replacement.Length == 0 && !hasSelection)
                return false;
            DeleteSelection();
            text = text.Insert(cursorIndex, replacement);
            cursorIndex = selectIndex = cursorIndex + replacement.Length;
            return true;
        }

        public bool Backspace()
        {
            if (DeleteSelection())
                return true;
            if (cursorIndex == 0)
                return false;
            int start = PreviousCharacter(cursorIndex);
            text = text.Remove(start, cursorIndex - start);
            cursorIndex = selectIndex = start;
            return true;
        }

        public bool Delete()
        {
            if (DeleteSelection())
                return true;
            if (cursorIndex >= text.Length)
                return false;
            text = text.Remove(cursorIndex, NextCharacter(cursorIndex) - cursorIndex);
            return true;
        }

        // Where the player has no clipboard (no window, or none the platform offers) the copy buffer
        // reads back empty: the fields then share a buffer of their own, for this run.
        static string s_LocalCopy;
        static bool s_SystemCopyWorks = true;

        public void Copy()
        {
            if (!hasSelection)
                return;
            string copied = SelectedText;
            GUIUtility.systemCopyBuffer = copied;
            s_SystemCopyWorks = GUIUtility.systemCopyBuffer == copied;
            s_LocalCopy = copied;
        }

        public bool Cut()
        {
            if (!hasSelection)
                return false;
            Copy();
            return DeleteSelection();
        }

        // Pasted text is one line: line breaks and other control characters are left out.
        public bool Paste(int maxLength)
        {
            string pasted = s_SystemCopyWorks ? GUIUtility.systemCopyBuffer : s_LocalCopy;
            if (pasted == null)
                return false;
            System.Text.StringBuilder line = new System.Text.StringBuilder(pasted.Length);
            foreach (char c in pasted)
                if (c >= ' ' && c != (char)127)
                    line.Append(c);
            return ReplaceSelection(line.ToString(), maxLength);
        }

        // A character past the basic plane is typed as two events, its high unit then its low one:
        // the high unit waits for its low one and both go in together, or neither when they do not
        // fit, so that the text never holds half a character. A low unit without its high one is
        // left out.
        char m_PendingHigh;

        bool Type(char c, int maxLength)
        {
            char high = m_PendingHigh;
            m_PendingHigh = '\0';
            if (char.IsHighSurrogate(c))
            {
                m_PendingHigh = c;
                return false;
            }
            if (char.IsLowSurrogate(c))
            {
                if (high == '\0')
                    return false;
                int kept = text.Length - (SelectionEnd - SelectionStart);
                if (maxLength > 0 && kept + 2 > maxLength)
                    return false;
                return ReplaceSelection(new string(new char[] { high, c }), maxLength);
            }
            return ReplaceSelection(c.ToString(), maxLength);
        }

        // A key pressed while the field has focus; true when it was the editor's (the event is then
        // used), and changed tells whether the text changed.
        public bool HandleKey(Event e, int maxLength, out bool changed)
        {
            changed = false;
            Clamp();
            // Any other key between the two units of a pair drops the waiting one.
            if (!char.IsSurrogate(e.character))
                m_PendingHigh = '\0';
            int modifiers = e.modifiers;
            bool select = (modifiers & kShift) != 0;
            if ((modifiers & (kControl | kCommand)) != 0)
            {
                switch (e.keyCode)
                {
                case KeyCode.A: SelectAll(); return true;
                case KeyCode.C: Copy(); return true;
                case KeyCode.X: changed = Cut(); return true;
                case KeyCode.V: changed = Paste(maxLength); return true;
                }
            }
            switch (e.keyCode)
            {
            case KeyCode.LeftArrow: MoveLeft(select); return true;
            case KeyCode.RightArrow: MoveRight(select); return true;
            case KeyCode.Home: case KeyCode.UpArrow: MoveTextStart(select); return true;
            case KeyCode.End: case KeyCode.DownArrow: MoveTextEnd(select); return true;
            case KeyCode.Backspace: changed = Backspace(); return true;
            case KeyCode.Delete: changed = Delete(); return true;
            }
            char c = e.character;
            if (c >= ' ' && c != (char)127 && (modifiers & (kControl | kCommand)) == 0)
            {
                changed = Type(c, maxLength);
                return true;
            }
            return false;
        }
    }
}
