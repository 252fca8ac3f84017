#pragma once
// Seeds of the procedural package harness: packages of the tests' package writer covering every
// node kind, a checker with its colour input, a two-graph package, every output format and a
// derived-output-free linked size.
#include <string>

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SubstancePackageWriter.h"

namespace fuzz
{
inline void WriteSubstancePackageSeeds(const std::string& folder)
{
    WriteSeed(folder, "every-node", SubstancePackageBytes(MakeEveryNodeSubstancePackage(5)));
    WriteSeed(folder, "checker", SubstancePackageBytes(MakeCheckerSubstancePackage(5, 8)));

    SubstancePackage two = MakeCheckerSubstancePackage(5, 2);
    SubstancePackageGraph noise = MakeSizedSubstanceGraph(2, "noise", 5);
    const uint32_t seed = AddSubstanceInput(noise, 30, kSubstanceInputInteger, "$randomseed", 3);
    const uint32_t node =
        AddSubstanceNode(noise, kSubstanceNodeNoise, {0, 8, 2}, kSubstanceNoNode, kSubstanceNoNode, seed);
    AddSubstanceOutput(noise, 40, node, kSubstancePixelDXT5, 0);
    AddSubstanceOutput(noise, 41, node, kSubstancePixelDXT1, 3);
    AddSubstanceOutput(noise, 42, node, kSubstancePixelPVRTC4, 1);
    AddSubstanceOutput(noise, 43, node, kSubstancePixelETC1, 1);
    two.graphs.push_back(noise);
    WriteSeed(folder, "two-graphs-every-format", SubstancePackageBytes(two));

    // A graph without a size input (the harness gives it one) and one whose levels divide by zero.
    SubstancePackage plain;
    SubstancePackageGraph graph;
    graph.uid = 7;
    const uint32_t gradient = AddSubstanceNode(graph, kSubstanceNodeLinearGradient, {0, 0, 0, 1, 1, 1, 1, 1});
    const uint32_t flat = AddSubstanceNode(graph, kSubstanceNodeLevels, {0.5f, 0.5f, 1, 0}, gradient);
    AddSubstanceOutput(graph, 8, flat);
    plain.graphs.push_back(graph);
    WriteSeed(folder, "no-size-zero-levels", SubstancePackageBytes(plain));
}
} // namespace fuzz
