#pragma once
// The Linux shell's handles on the player preferences beyond the engine's PlayerPrefs calls.
class XmlPreferenceStore;

// The process-wide store behind PlayerPrefs.
XmlPreferenceStore& GetPlayerPrefsStore();
// The player's first synchronisation: loads the stored preferences, keeping any value set before
// it (which then wins) instead of overwriting the file with only those values.
void SyncPlayerPrefsKeepingEarlyValues();
