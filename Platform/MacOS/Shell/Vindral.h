#pragma once
// The launcher dialog's start-up half: whether it is shown, the user defaults it falls back on and
// the stored input bindings, which apply at every start. The dialog's model, its key capture and
// actions are LauncherDialog.h's; its windows are the platform's. Main thread.

// The window title's suffix after the product name.
extern const char* const kWindowTitleAppend;

// Registers the launcher's defaults, applies the stored bindings and shows the dialog when the
// player settings, the Option key or "show-screen-selector" ask for it. True: start-up goes on
// (a dialog that quits ends the process itself).
bool DisplayVindralIfNecessary();
// The input bindings stored by the dialog, made the input manager's axes' own.
void LoadUserConfiguredInput();
