using System;

namespace TavloEngine
{
    // The editing state of the text field that holds keyboard focus: the text, the cursor and the
    // other end of the selection (equal when nothing is selected), as indices between characters.
    // Copy, cut and paste go through GUIUtility.systemCopyBuffer.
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

        // Indices kept inside the text, which a script may have shortened since the last event.
        public void Clamp()
        {
            if (text == null)
                text = "";
            cursorIndex = Math.Max(0, Math.Min(cursorIndex, text.Length));
            selectIndex = Math.Max(0, Math.Min(selectIndex, text.Length));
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
                MoveTo(cursorIndex - 1, select);
        }

        public void MoveRight(bool select)
        {
            if (hasSelection && !select)
                MoveTo(SelectionEnd, false);
            else
                MoveTo(cursorIndex + 1, select);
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
                replacement = replacement.Substring(0, Math.Max(0, maxLength - kept));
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
            text = text.Remove(cursorIndex - 1, 1);
            cursorIndex = selectIndex = cursorIndex - 1;
            return true;
        }

        public bool Delete()
        {
            if (DeleteSelection())
                return true;
            if (cursorIndex >= text.Length)
                return false;
            text = text.Remove(cursorIndex, 1);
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

        // A key pressed while the field has focus; true when it was the editor's (the event is then
        // used), and changed tells whether the text changed.
        public bool HandleKey(Event e, int maxLength, out bool changed)
        {
            changed = false;
            Clamp();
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
                changed = ReplaceSelection(c.ToString(), maxLength);
                return true;
            }
            return false;
        }
    }
}
