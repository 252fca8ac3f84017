#pragma once
// TavloVersion: a parsed engine version such as "5.5.0f3" (major.minor.revision, release type
// letter, patch), ordered field by field. Used to reject data written by too old an engine.
#include <cstdint>

class TavloVersion
{
public:
    enum ReleaseType : int32_t
    {
        kAlpha = 0,       // 'a'
        kBeta = 1,        // 'b'
        kFinal = 2,       // 'f', also the end of the text
        kPatch = 3,       // 'p'
        kExperimental = 4 // 'x', ends the parse
    };

    TavloVersion() = default;
    // Parses the text; a malformed text logs an error and keeps the fields read before it.
    explicit TavloVersion(const char* text);
    TavloVersion(int32_t major, int32_t minor, int32_t revision, int32_t releaseType, int32_t patch)
        : m_Major(major), m_Minor(minor), m_Revision(revision), m_ReleaseType(releaseType), m_Patch(patch)
    {
    }

    int32_t GetMajor() const { return m_Major; }
    int32_t GetMinor() const { return m_Minor; }
    int32_t GetRevision() const { return m_Revision; }
    int32_t GetReleaseType() const { return m_ReleaseType; }
    int32_t GetPatch() const { return m_Patch; }

    bool operator==(const TavloVersion& o) const;
    bool operator<(const TavloVersion& o) const;
    bool operator>(const TavloVersion& o) const { return o < *this; }

    // This engine's own version, and its text.
    static const TavloVersion kCurrentVersion;
    static const char* const kCurrentVersionText;

private:
    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Revision = 0;
    int32_t m_ReleaseType = 0;
    int32_t m_Patch = 0;
};
