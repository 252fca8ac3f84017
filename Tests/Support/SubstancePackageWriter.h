#pragma once
// Builds procedural packages in the kit's format and substance archives in the player's stored
// form, for the kit's, the procedural system's and the fuzz harnesses' tests.
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Substance/SubstancePackage.h"

// Appends to a graph and returns the index of what it added.
uint32_t AddSubstanceInput(SubstancePackageGraph& graph, uint32_t uid, uint32_t kind, const std::string& identifier,
                           float x = 0, float y = 0, float z = 0, float w = 0);
uint32_t AddSubstanceNode(SubstancePackageGraph& graph, uint32_t kind, std::vector<float> params,
                          uint32_t a = kSubstanceNoNode, uint32_t b = kSubstanceNoNode,
                          uint32_t input = kSubstanceNoInput);
uint32_t AddSubstanceOutput(SubstancePackageGraph& graph, uint32_t uid, uint32_t node,
                            uint32_t format = kSubstancePixelRGBA8, uint32_t mipmaps = 1, uint32_t usage = 0);

// A graph whose "$outputsize" input (log2 width and height) comes first, with the given UIDs from uid.
SubstancePackageGraph MakeSizedSubstanceGraph(uint32_t uid, const std::string& label, int log2Size);

// One graph (uid 1): a checker of `cells` cells between the colour input "colour" (uid 10, default
// opaque white) and opaque black, output uid 20.
SubstancePackage MakeCheckerSubstancePackage(int log2Size, int cells);
// One graph using every node kind, with a colour, a seed, an opacity and an image input; one output
// per node kind (uids 100 + kind).
SubstancePackage MakeEveryNodeSubstancePackage(int log2Size);

std::vector<uint8_t> SubstancePackageBytes(const SubstancePackage& package);

// The stored form of a SubstanceArchive: its name, then "m_PackageData" as a count and the bytes,
// aligned to 4. storedCount replaces the count when not negative (for damaged archives).
std::vector<uint8_t> WriteSubstanceArchiveStoredForm(const std::string& name, const std::vector<uint8_t>& package,
                                                     int64_t storedCount = -1);
