#pragma once
// The kit's package and linked-data format, version 1, little endian:
//
//   magic "TSBP" (package) or "TSBL" (linked), u32 version
//   u32 graph count, graphs:
//     u32 uid, u32 label length, label bytes
//     u32 input count, inputs: u32 uid, u32 kind (SubstanceInputKind), u32 identifier length,
//       identifier bytes, f32 default[4], f32 minimum, f32 maximum
//     u32 node count, nodes: u32 kind (SubstanceNodeKind), u32 node a, u32 node b, u32 input, f32 params[8]
//     u32 output count, outputs: u32 uid, u32 usage, u32 pixel format, u32 mipmaps, u32 node
//   u32 derived-output count, derived: u32 uid, u32 pixel format, u32 mipmaps,
//     4 x (u32 source output uid, u32 channel, f32 level min, f32 level max), u32 levels used
//   u32 selected count, u32 uids (linked data: the outputs a handle offers, with the derived outputs
//   that take channels from them; 0 = all)
//   u32 constant count, constants: u32 input uid, i32 value[4]
//
// A node's a and b name earlier nodes of its graph (kNoNode for none), so graphs have no cycles; its
// input names one of its graph's inputs (kNoInput for none) whose values replace the first params
// (one to four, after the input's kind).
// The reader checks every count against what remains and every index against its table before it
// returns a package, so the renderer and the linker trust what it returns.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Substance/Substance.h"

constexpr uint32_t kSubstanceFormatVersion = 1;
constexpr uint32_t kSubstanceNoNode = 0xFFFFFFFFu;
constexpr uint32_t kSubstanceNoInput = 0xFFFFFFFFu;
constexpr uint32_t kSubstanceMaxGraphs = 256;
constexpr uint32_t kSubstanceMaxInputs = 1024;
constexpr uint32_t kSubstanceMaxNodes = 4096;
constexpr uint32_t kSubstanceMaxOutputs = 1024;
constexpr uint32_t kSubstanceMaxText = 1024;
// Output sizes are 2^n with n from "$outputsize" clamped to this (2048 x 2048 at most).
constexpr int kSubstanceMaxSizeLog2 = 11;
constexpr int kSubstanceDefaultSizeLog2 = 8;

enum SubstanceNodeKind : uint32_t
{
    // params[0..3]: the colour.
    kSubstanceNodeUniform = 0,
    // params[0..3] at the left column to params[4..7] at the right one.
    kSubstanceNodeLinearGradient = 1,
    // params[0] cells across and down; cell (0, 0) (top left) shows a, the next ones b, alternating.
    // Missing a or b reads as opaque black or opaque white.
    kSubstanceNodeChecker = 2,
    // Grey value noise: params[0] seed, params[1] octaves (1 to 8), params[2] cells of the first
    // octave; each octave doubles the cells and halves the weight.
    kSubstanceNodeNoise = 3,
    // a blended with b: params[0] opacity of b, params[1] mode (SubstanceBlendMode).
    kSubstanceNodeBlend = 4,
    // a through levels: params[0], params[1] input low and high, params[2], params[3] output low and high.
    kSubstanceNodeLevels = 5,
    // Channel c of the result is channel params[c] of a (0 to 3) or of b (4 to 7).
    kSubstanceNodeShuffle = 6,
    // The image input named by the node's input, sampled nearest; none reads as clear black. params[0]
    // is the layout the node asks its image in (SubstanceImageLayout; 0, RGBA 8-bit, by default).
    kSubstanceNodeImage = 7,
    kSubstanceNodeKindCount = 8
};

// The layouts an image node asks its input in: bit 0x10 is 16 bits a channel, bits 0x0C the channels
// (0 RGBA, 8 RGB, 12 grey). A layout without alpha reads as opaque.
enum SubstanceImageLayout : uint32_t
{
    kSubstanceImageRGBA8 = 0,
    kSubstanceImageRGB8 = 8,
    kSubstanceImageGrey8 = 12,
    kSubstanceImageRGBA16 = 16,
    kSubstanceImageRGB16 = 24,
    kSubstanceImageGrey16 = 28
};

enum SubstanceBlendMode
{
    kSubstanceBlendCopy = 0,
    kSubstanceBlendMultiply = 1,
    kSubstanceBlendAdd = 2,
    kSubstanceBlendSubtract = 3,
    kSubstanceBlendMax = 4,
    kSubstanceBlendMin = 5,
    kSubstanceBlendModeCount = 6
};

struct SubstancePackageInput
{
    uint32_t uid = 0;
    uint32_t kind = kSubstanceInputFloat;
    std::string identifier;
    float defaultValue[4] = {0, 0, 0, 0};
    float minimum = 0.0f, maximum = 1.0f;
};

struct SubstancePackageNode
{
    uint32_t kind = kSubstanceNodeUniform;
    uint32_t a = kSubstanceNoNode, b = kSubstanceNoNode;
    uint32_t input = kSubstanceNoInput;
    float params[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

struct SubstancePackageOutput
{
    uint32_t uid = 0;
    uint32_t usage = 0;
    uint32_t format = kSubstancePixelRGBA8;
    uint32_t mipmaps = 1;
    uint32_t node = 0;
};

struct SubstancePackageGraph
{
    uint32_t uid = 0;
    std::string label;
    std::vector<SubstancePackageInput> inputs;
    std::vector<SubstancePackageNode> nodes;
    std::vector<SubstancePackageOutput> outputs;
};

struct SubstanceDerivedOutput
{
    uint32_t uid = 0;
    uint32_t format = kSubstancePixelRGBA8;
    uint32_t mipmaps = 1;
    SubstanceChannelShuffle shuffle{};
};

struct SubstanceConstant
{
    uint32_t uid = 0;
    int32_t value[4] = {0, 0, 0, 0};
};

struct SubstancePackage
{
    bool linked = false;
    std::vector<SubstancePackageGraph> graphs;
    std::vector<SubstanceDerivedOutput> derived;
    std::vector<uint32_t> selected;
    std::vector<SubstanceConstant> constants;
};

// kSubstanceOk and the package, or an error code (kSubstanceErrorInvalidData, kSubstanceErrorVersion)
// and nothing: a package is returned whole or not at all.
uint32_t ReadSubstancePackage(const void* data, size_t size, SubstancePackage& package);
std::vector<uint8_t> WriteSubstancePackage(const SubstancePackage& package);
bool IsKnownSubstancePixelFormat(uint32_t format);
