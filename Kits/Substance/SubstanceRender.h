#pragma once
// The kit's pixel work: one graph node rendered to float RGBA at a size, and float images packed
// to the output pixel formats with their mip chains. Any thread; no state of its own.
#include <cstdint>
#include <functional>
#include <vector>

#include "Kits/Substance/SubstancePackage.h"

// Float RGBA, rows top first.
struct SubstanceFloatImage
{
    int width = 0, height = 0;
    std::vector<float> pixels;
};

// The image input of a node in the layout it asks for (SubstanceImageLayout), or null (reads as clear
// black); released after the node is done.
typedef std::function<const SubstanceTextureInput*(uint32_t graphInput, uint32_t layout)> SubstanceImageSource;

// Bytes a pixel of an image layout takes; 0 for a layout the kit does not read.
int SubstanceImageLayoutBytes(uint32_t layout);

// The most memory the images of one render may hold at once.
constexpr size_t kSubstanceMaxWorkingBytes = size_t(512) << 20;

// Renders node `root` of graph with the given input values (four per graph input) at width x height.
// Nodes that root does not reach are skipped, and each intermediate image is dropped after its last
// use. An empty image (width 0) when the images alive at once would pass kSubstanceMaxWorkingBytes.
// Each node is rendered in up to `threads` bands of rows at once, the calling thread taking one (and
// any whose thread the system refuses), with the same bits whatever the count; threadsUsed (when not
// null) takes the most threads that rendered one node. images is called on the calling thread only.
SubstanceFloatImage RenderSubstanceNode(const SubstancePackageGraph& graph, const std::vector<float>& inputValues,
                                        uint32_t root, int width, int height, const SubstanceImageSource& images,
                                        int threads = 1, int* threadsUsed = nullptr);

// The byte a channel value stores: 0 for NaN, else the value clamped to [0, 1] and rounded.
uint8_t SubstanceChannelToByte(float value);

// The levels of a chain from width x height down (mipmaps 0 = full chain, else at most that many).
int SubstanceMipCount(int width, int height, uint32_t mipmaps);
// Bytes of one level of a format; 0 for a format the kit cannot write.
size_t SubstanceLevelBytes(uint32_t format, int width, int height);
// Writes the chain of an RGBA8 level 0 (width x height x 4 bytes) in format into destination, which
// holds the sum of the levels' bytes. False for a format the kit cannot write (PVRTC, ETC1).
bool WriteSubstanceChain(uint32_t format, int width, int height, int mipCount, const std::vector<uint8_t>& level0,
                         uint8_t* destination);
