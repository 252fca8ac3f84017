/*
 * Assembles procedural texture graphs for tests and serialises a named package into an archive
 * record. A graph is built bottom up: adding an input or node returns its index, which later nodes
 * and outputs use to refer to it, so whatever is referred to has to be added first. The two
 * ready-made packages follow this path.
 */
#include "Tests/Support/SubstancePackageWriter.h"

#include <cstring>

// The four defaults are stored as raw float bytes whatever the kind, so integer inputs hold floats
// too. The returned index is what AddSubstanceNode takes as its input argument.
uint32_t AddSubstanceInput(SubstancePackageGraph& graph, uint32_t uid, uint32_t kind, const std::string& identifier,
                           float x, float y, float z, float w)
{
    SubstancePackageInput input;
    input.uid = uid;
    input.kind = kind;
    input.identifier = identifier;
    const float values[4] = {x, y, z, w};
    std::memcpy(input.defaultValue, values, sizeof(values));
    graph.inputs.push_back(input);
    return uint32_t(graph.inputs.size() - 1);
}

// Parameters past the eighth are dropped, and with fewer than eight the rest keep the node's
// initial values. a and b are the indexes of source nodes, and input is the index of a graph
// input.
uint32_t AddSubstanceNode(SubstancePackageGraph& graph, uint32_t kind, std::vector<float> params, uint32_t a,
                          uint32_t b, uint32_t input)
{
    SubstancePackageNode node;
    node.kind = kind;
    node.a = a;
    node.b = b;
    node.input = input;
    for (size_t i = 0; i < params.size() && i < 8; ++i)
        node.params[i] = params[i];
    graph.nodes.push_back(node);
    return uint32_t(graph.nodes.size() - 1);
}

// node is an index returned by AddSubstanceNode, not a uid.
uint32_t AddSubstanceOutput(SubstancePackageGraph& graph, uint32_t uid, uint32_t node, uint32_t format,
                            uint32_t mipmaps, uint32_t usage)
{
    SubstancePackageOutput output;
    output.uid = uid;
    output.node = node;
    output.format = format;
    output.mipmaps = mipmaps;
    output.usage = usage;
    graph.outputs.push_back(output);
    return uint32_t(graph.outputs.size() - 1);
}

// The size input is added first, so it has index 0 and the caller's own inputs start at 1. Its uid
// is offset by 1000, giving 1001 and 1002 for the packages below, clear of the small uids they
// use.
SubstancePackageGraph MakeSizedSubstanceGraph(uint32_t uid, const std::string& label, int log2Size)
{
    SubstancePackageGraph graph;
    graph.uid = uid;
    graph.label = label;
    AddSubstanceInput(graph, uid + 1000, kSubstanceInputInteger2, "$outputsize", float(log2Size), float(log2Size));
    return graph;
}

// The light cells take their colour from the "colour" input, and the dark ones are a fixed opaque
// black. The nodes get indexes 0, 1 and 2.
SubstancePackage MakeCheckerSubstancePackage(int log2Size, int cells)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "checker", log2Size);
    const uint32_t colour = AddSubstanceInput(graph, 10, kSubstanceInputFloat4, "colour", 1, 1, 1, 1);
    const uint32_t light =
        AddSubstanceNode(graph, kSubstanceNodeUniform, {1, 1, 1, 1}, kSubstanceNoNode, kSubstanceNoNode, colour);
    const uint32_t dark = AddSubstanceNode(graph, kSubstanceNodeUniform, {0, 0, 0, 1});
    const uint32_t checker = AddSubstanceNode(graph, kSubstanceNodeChecker, {float(cells)}, light, dark);
    AddSubstanceOutput(graph, 20, checker);
    package.graphs.push_back(graph);
    return package;
}

// Chains the nodes so that later ones consume earlier ones, then exposes each as an output of its
// own, so intermediate results can be looked at too.
SubstancePackage MakeEveryNodeSubstancePackage(int log2Size)
{
    SubstancePackage package;
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(2, "every node", log2Size);
    const uint32_t colour = AddSubstanceInput(graph, 11, kSubstanceInputFloat4, "colour", 0.2f, 0.4f, 0.6f, 1);
    const uint32_t seed = AddSubstanceInput(graph, 12, kSubstanceInputInteger, "$randomseed", 7);
    const uint32_t opacity = AddSubstanceInput(graph, 13, kSubstanceInputFloat2, "opacity", 0.5f, 2);
    const uint32_t picture = AddSubstanceInput(graph, 14, kSubstanceInputImage, "picture");
    const uint32_t uniform =
        AddSubstanceNode(graph, kSubstanceNodeUniform, {}, kSubstanceNoNode, kSubstanceNoNode, colour);
    const uint32_t gradient = AddSubstanceNode(graph, kSubstanceNodeLinearGradient, {0, 0, 0, 1, 1, 1, 1, 1});
    const uint32_t checker = AddSubstanceNode(graph, kSubstanceNodeChecker, {4}, uniform, gradient);
    const uint32_t noise =
        AddSubstanceNode(graph, kSubstanceNodeNoise, {0, 3, 4}, kSubstanceNoNode, kSubstanceNoNode, seed);
    const uint32_t blend = AddSubstanceNode(graph, kSubstanceNodeBlend, {0.5f, 2}, checker, noise, opacity);
    const uint32_t levels = AddSubstanceNode(graph, kSubstanceNodeLevels, {0.25f, 0.75f, 0, 1}, blend);
    const uint32_t shuffle = AddSubstanceNode(graph, kSubstanceNodeShuffle, {2, 1, 4, 7}, levels, noise);
    const uint32_t image =
        AddSubstanceNode(graph, kSubstanceNodeImage, {}, kSubstanceNoNode, kSubstanceNoNode, picture);
    // Needs at least kSubstanceNodeKindCount entries, because the loop below indexes it up to that
    // count; a new kind needs a node here as well.
    const uint32_t nodes[] = {uniform, gradient, checker, noise, blend, levels, shuffle, image};
    // Output uids run from 100 in array order. The noise output, 103, is the only DXT1 one, and
    // the gradient output, 101, is the only one with a mipmaps value of 0.
    for (uint32_t kind = 0; kind < kSubstanceNodeKindCount; ++kind)
        AddSubstanceOutput(graph, 100 + kind, nodes[kind], kind == 3 ? kSubstancePixelDXT1 : kSubstancePixelRGBA8,
                           kind == 1 ? 0 : 1);
    package.graphs.push_back(graph);
    return package;
}

std::vector<uint8_t> SubstancePackageBytes(const SubstancePackage& package)
{
    return WriteSubstancePackage(package);
}

namespace
{
// Shifting the bytes out gives little-endian order on any host.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
// Pads by the size of the whole buffer, adding up to three zeros and none when it is already a
// multiple of four.
void Align4(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}
} // namespace

// For the name "abc" and a package of 5 bytes, the name ends at 7 and is padded to 8, the count
// ends at 12, and the package ends at 17 and is padded to 20.
std::vector<uint8_t> WriteSubstanceArchiveStoredForm(const std::string& name, const std::vector<uint8_t>& package,
                                                     int64_t storedCount)
{
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Align4(out);
    // A negative storedCount writes the true size. Any other value, 0 included, is written in its
    // place while the package bytes stay the same, so a test can make a record whose count
    // disagrees with its data.
    PutU32(out, storedCount < 0 ? uint32_t(package.size()) : uint32_t(storedCount));
    out.insert(out.end(), package.begin(), package.end());
    Align4(out);
    return out;
}
