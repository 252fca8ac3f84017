#pragma once
// Typed preferences (int, float, string under byte-string keys) and their XML file form, shared by
// the player preferences ("prefs") and the machine-wide ones ("global.prefs"). The text is written
// here; TinyXML parses it. No lock: one thread uses a store at a time.
#include <map>
#include <string>

class TiXmlDocument;

enum PrefKind
{
    kPrefInvalid = 0,
    kPrefInt = 1,
    kPrefFloat = 2,
    kPrefString = 3
};

struct PrefValue
{
    PrefKind kind = kPrefInvalid;
    std::string stringValue;
    int intValue = 0;
    float floatValue = 0.0f;
};

class XmlPreferenceStore
{
public:
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    // The stored value when the key holds that kind, else the default.
    int GetInt(const std::string& key, int defaultValue) const;
    float GetFloat(const std::string& key, float defaultValue) const;
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    bool HasKey(const std::string& key) const;
    // Dirty only when something was removed.
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Set by every change and never cleared; loading leaves it alone.
    bool IsDirty() const { return m_Dirty; }

    // The whole file text: root start tag, one tab-indented line per entry in byte-wise key
    // order, the end tag without a line feed.
    std::string WriteXml() const;
    // Merges the "pref" children of the document's root (later ones win); false without a root.
    bool ReadXml(const TiXmlDocument& document);
    // Writes a sibling file and renames it over the path, so a crash leaves the old or the new
    // file, never a torn one. False when the file could not be written.
    bool SaveToFile(const std::string& path) const;
    // False when the file is missing, not a regular file (said once per path) or not well-formed;
    // the store is then unchanged.
    bool LoadFromFile(const std::string& path);
    bool LoadFromText(const std::string& text);

    const std::map<std::string, PrefValue>& GetEntries() const { return m_Entries; }

private:
    std::map<std::string, PrefValue> m_Entries;
    bool m_Dirty = false;
};

// Standard Base64 (with '=' padding, no line breaks) and its decoding, which stops at the first
// '=' or character outside the alphabet and keeps the whole bytes of a final partial group.
void Base64Encode(const char* data, size_t size, std::string& out);
std::string Base64Decode(const char* text, size_t length);
// Attribute text: every '&', '<', '>', '"', '\'' as its entity, bytes below 0x20 as "&#xHH;".
void AppendEscapedAttribute(const std::string& text, std::string& out);
