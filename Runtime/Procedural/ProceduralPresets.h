#pragma once
// Preset text of procedural inputs, read line by line: attribute searches never leave their line.
#include <string>
#include <vector>

// The comma-separated values of attribute="..." in line (an empty value between two commas counts);
// the count found, 0 when the attribute is missing or not followed by =".
int ProceduralPreset_parseValues(std::vector<std::string>& values, const std::string& attribute,
                                 const std::string& line);
