#pragma once
// Whether a procedural input should be shown: its visibleIf text is an expression over the current
// input values (numbers, true and false, input references with .x to .w, arithmetic, comparisons,
// logic, groups). Parsed anew at each call; every error is logged and answers visible. Main thread.
#include <string>

class ProceduralMaterial;

bool IsProceduralInputVisible(const ProceduralMaterial* material, const std::string& name);
