/*
 * Writes a material's inputs as a short XML-like preset text and applies such a text back to the
 * inputs. GetPreset puts each input on a line of its own; SetPreset depends on that layout,
 * because it walks the text line by line and looks for an input's attributes on one line. Both
 * directions take the number of components from PresetComponentCount, so a value is read back with
 * the count it was written with. Accepted values go through SetSubstanceVector one input at a
 * time, and RebuildTextures runs once after the last line.
 */
#include "Runtime/Procedural/ProceduralPresets.h"

#include <cstdlib>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Procedural/ProceduralMaterial.h"

namespace
{
// A type without numeric components gives 0: GetPreset then writes an empty value for it, and
// SetPreset skips its line.
int PresetComponentCount(int internalType)
{
    switch (internalType)
    {
    case kSubstanceInputFloat:
    case kSubstanceInputInteger:
        return 1;
    case kSubstanceInputFloat2:
    case kSubstanceInputInteger2:
        return 2;
    case kSubstanceInputFloat3:
    case kSubstanceInputInteger3:
        return 3;
    case kSubstanceInputFloat4:
    case kSubstanceInputInteger4:
        return 4;
    default:
        return 0;
    }
}

std::string PresetValues(const SubstanceInput& input)
{
    const int count = PresetComponentCount(input.internalType);
    const bool integer = IsSubstanceIntegerInput(uint32_t(input.internalType));
    const float scalars[4] = {input.value.x, input.value.y, input.value.z, input.value.w};
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text += ",";
        // Truncation of a value outside int's range or NaN is undefined; such values write 0.
        const float v = scalars[i];
        // 2147483520 is the largest float below 2^31; the next float up is 2^31 itself, which an
        // int cannot hold.
        text += integer ? Format("%d", v > -2147483520.0f && v < 2147483520.0f ? int(v) : 0) : Format("%f", v);
    }
    return text;
}
} // namespace

int ProceduralPreset_parseValues(std::vector<std::string>& values, const std::string& attribute,
                                 const std::string& line)
{
    values.clear();
    const size_t found = line.find(attribute);
    if (attribute.empty() || found == std::string::npos)
        return 0;
    const std::string rest = line.substr(found + attribute.size());
    if (rest.size() < 3 || rest[0] != '=' || rest[1] != '"')
        return 0;
    std::string current;
    // An empty value at the end is dropped: "1,,2" gives three values, "1," gives one and "" gives
    // none. Without a closing quote the values run to the end of the line.
    for (size_t i = 2; i < rest.size() && rest[i] != '"'; ++i)
    {
        if (rest[i] == ',')
        {
            values.push_back(current);
            current.clear();
        }
        else
            current += rest[i];
    }
    if (!current.empty())
        values.push_back(current);
    return int(values.size());
}

std::string ProceduralMaterial::GetPreset() const
{
    std::string text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    text += std::string(" <sbspreset pkgurl=\"pkg://") + GetName() + "/" + GetName() +
            "\" description=\"Exported from Tavlo\" label=\"tavlo\">\n";
    for (const SubstanceInput& input : m_Inputs)
        text += " <presetinput identifier=\"" + input.name + "\" uid=\"" + Format("%u", input.internalGraphUID) +
                "\" type=\"" + Format("%d", input.internalType) + "\" value=\"" + PresetValues(input) + "\"/>\n";
    text += " </sbspreset>\n</sbspresets>\n";
    return text;
}

// True only says that the first line carries the expected format version. A line that is skipped
// below leaves its input unchanged and is not reported.
bool ProceduralMaterial::SetPreset(const std::string& preset)
{
    size_t lineEnd = preset.find('\n');
    std::string line = preset.substr(0, lineEnd);
    if (line.find("formatversion=\"1.0\"") == std::string::npos)
        return false;
    std::vector<std::string> values;
    // The first closing tag ends the walk, so a second preset in the same text is not read.
    while (lineEnd != std::string::npos && line.find("/sbspreset") == std::string::npos)
    {
        const size_t start = lineEnd + 1;
        lineEnd = preset.find('\n', start);
        line = preset.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        if (line.find("presetinput") == std::string::npos)
            continue;
        // An identifier with a comma in it parses to several values, and its line is skipped.
        if (ProceduralPreset_parseValues(values, "identifier", line) != 1)
            continue;
        // Copied out because values is cleared and refilled by the parses of type and value below.
        const std::string identifier = values[0];
        const SubstanceInput* input = nullptr;
        for (const SubstanceInput& candidate : m_Inputs)
            if (candidate.name == identifier)
            {
                input = &candidate;
                break;
            }
        // Labels are tried only after every name has failed, so an input's name wins over another
        // input's equal label.
        if (input == nullptr)
            for (const SubstanceInput& candidate : m_Inputs)
                if (candidate.label == identifier)
                {
                    input = &candidate;
                    break;
                }
        if (input == nullptr || identifier == "$normalformat" || identifier == "$outputsize")
            continue;
        if (ProceduralPreset_parseValues(values, "type", line) != 1)
            continue;
        const int type = std::atoi(values[0].c_str());
        if (type == kSubstanceInputImage || type != input->internalType)
            continue;
        const int count = PresetComponentCount(type);
        if (count == 0 || ProceduralPreset_parseValues(values, "value", line) != count)
            continue;
        // Starts from the current value so that components the type does not have keep theirs: a
        // two-component input replaces x and y and passes z and w back unchanged.
        float scalars[4] = {input->value.x, input->value.y, input->value.z, input->value.w};
        for (int i = 0; i < count; ++i)
            scalars[i] = float(std::atof(values[size_t(i)].c_str()));
        SetSubstanceVector(input->name, Vector4f(scalars[0], scalars[1], scalars[2], scalars[3]));
    }
    RebuildTextures();
    return true;
}
