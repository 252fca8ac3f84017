#include "Runtime/Core/Utilities/TavloVersion.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdint>
#include <cstdio>

const char* const TavloVersion::kCurrentVersionText = "5.5.0xp1Linux";
const TavloVersion TavloVersion::kCurrentVersion(TavloVersion::kCurrentVersionText);

namespace
{
struct VersionParser
{
    const char* p;

    void Fail(const char* expected)
    {
        char message[160];
        snprintf(message, sizeof(message), "Invalid version provided - %s or end of string expected, got %c", expected,
                 *p);
        ErrorString(message);
    }

    // One or more digits, saturating at INT32_MAX; no digit at the end of the text gives 0.
    bool Number(int32_t& out)
    {
        if (*p == '\0')
        {
            out = 0;
            return true;
        }
        if (*p < '0' || *p > '9')
        {
            Fail("number digit(0 - 9)");
            return false;
        }
        int64_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            value = value * 10 + (*p - '0');
            if (value > INT32_MAX)
                value = INT32_MAX;
        }
        out = int32_t(value);
        return true;
    }

    // "." followed by a number; the end of the text gives 0.
    bool Component(int32_t& out)
    {
        if (*p == '\0')
        {
            out = 0;
            return true;
        }
        if (*p != '.')
        {
            Fail("separator (.)");
            return false;
        }
        ++p;
        return Number(out);
    }
};
} // namespace

TavloVersion::TavloVersion(const char* text)
{
    if (text == nullptr)
        return;
    VersionParser parser{text};
    if (!parser.Number(m_Major) || !parser.Component(m_Minor) || !parser.Component(m_Revision))
        return;

    switch (*parser.p)
    {
    case '\0':
        m_ReleaseType = kFinal;
        return;
    case 'a':
    case 'A':
        m_ReleaseType = kAlpha;
        break;
    case 'b':
    case 'B':
        m_ReleaseType = kBeta;
        break;
    case 'f':
    case 'F':
        m_ReleaseType = kFinal;
        break;
    case 'p':
    case 'P':
        m_ReleaseType = kPatch;
        break;
    case 'x':
    case 'X':
        m_ReleaseType = kExperimental;
        return;
    default:
        parser.Fail("release type(a|b|f|p|x)");
        return;
    }
    ++parser.p;
    parser.Number(m_Patch);
}

bool TavloVersion::operator==(const TavloVersion& o) const
{
    return m_Major == o.m_Major && m_Minor == o.m_Minor && m_Revision == o.m_Revision &&
           m_ReleaseType == o.m_ReleaseType && m_Patch == o.m_Patch;
}

bool TavloVersion::operator<(const TavloVersion& o) const
{
    if (m_Major != o.m_Major)
        return m_Major < o.m_Major;
    if (m_Minor != o.m_Minor)
        return m_Minor < o.m_Minor;
    if (m_Revision != o.m_Revision)
        return m_Revision < o.m_Revision;
    if (m_ReleaseType != o.m_ReleaseType)
        return m_ReleaseType < o.m_ReleaseType;
    return m_Patch < o.m_Patch;
}
