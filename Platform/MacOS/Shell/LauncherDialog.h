#pragma once
// The launcher dialog's portable half: the model behind "Vindral.nib" (the resolution list, the
// windowed and Option-key boxes, the quality cells, the input table's rows and cells) with its
// actions, and the key and joystick-axis capture behind "KeyConfig.nib". The Cocoa layer mirrors
// the model's control state into its controls and forwards their actions here; the windows, their
// modal runs and the display under the dialog come through the platform seam. Main thread.
#include <string>
#include <vector>

#include "Runtime/Player/ScreenManager.h"

class InputAxis;

// The dialog (the owner of "Vindral.nib").
class Vindral
{
public:
    // The two tables, told apart by their tags.
    enum
    {
        kResolutionTable = 0,
        kInputTable = 1
    };
    struct QualityCell
    {
        std::string name;
        int tag = 0;
    };

    Vindral() = default;

    // The controls filled from the screen manager, the quality settings and the user defaults.
    void AwakeFromNib();

    // The tables' data source and the input table's delegate. A column is editable or not, and
    // has an identifier or not (the alternative keys' column has one).
    int NumberOfRowsInTableView(int tableTag) const;
    std::string ObjectValue(int tableTag, int row, bool editableColumn, bool columnHasIdentifier) const;
    // Captures and stores a binding for an editable input cell; always false, so the table never
    // opens its own editor.
    bool ShouldEditTableColumn(int tableTag, int row, bool editableColumn, bool columnHasIdentifier);
    // The input or resolution table's key press: Return (13) or Enter (3) plays; false when the key
    // is the table's own.
    bool TableKeyDown(int firstCharacter);

    // The actions. Save stores the choice; Play saves and ends the modal run; SaveAndQuit and Quit
    // end the process with status 1, as does closing the window without Play.
    void Save();
    void Play();
    void SaveAndQuit();
    void Quit();
    void WindowWillClose();

    // Control state, as the Cocoa layer shows it and the user changes it.
    int selectedResolutionRow = -1;
    bool windowed = false;
    bool optionKey = false;
    int selectedQualityTag = 0;
    std::vector<QualityCell> qualityCells;
    // More than six levels: the matrix sizes its cells to fit its bounds.
    bool qualityCellsSizedToFit = false;

    const ScreenManager::Resolutions& GetResolutionList() const { return m_ResolutionList; }
    bool GetPlayPressed() const { return m_PlayPressed; }

private:
    ScreenManager::Resolutions m_ResolutionList;
    bool m_PlayPressed = false;
};

// The input table's rows: every key-or-button and joystick axis of the input manager in order, a
// positive row and, when a negative button is set, a negative row right after it. Null past the
// last row.
InputAxis* GetRowAxis(int row, bool& negativeRow);
int CountInputRows();

// The capture window's prompt for a key or a joystick axis.
std::string KeyConfigPrompt(const std::string& controlName, bool isJoystick);
// Waits for every key and button to be released, then for one to be pressed; its key code.
int GetConfigureButton(const std::string& label);
// Waits for a joystick axis to move past 0.3 from where it rested; false when escape or the left
// mouse button cancels.
bool GetConfigureJoyAxis(const std::string& label, int* joystick, int* axis);
