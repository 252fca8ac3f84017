#include "Runtime/LegacyNetwork/StringCompressor.h"

#include <cstring>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"

namespace
{
// How often each byte is expected in a game's texts: letters by their frequency in English text,
// the space above all, other printable characters and the bytes of longer UTF-8 characters below.
void ExpectedWeights(uint32_t weights[256])
{
    for (int c = 0; c < 256; ++c)
        weights[c] = c >= 0x80 ? 4 : 1;
    for (int c = 0x21; c < 0x7F; ++c)
        weights[c] = 12;
    for (int c = '0'; c <= '9'; ++c)
        weights[c] = 30;
    for (int c = 'A'; c <= 'Z'; ++c)
        weights[c] = 24;
    const char* byFrequency = "etaoinshrdlcumwfgypbvkjxqz";
    for (int i = 0; byFrequency[i] != 0; ++i)
        weights[uint8_t(byFrequency[i])] = uint32_t(520 - 19 * i);
    weights[' '] = 700;
    weights['.'] = weights[','] = 60;
}
} // namespace

StringCompressor& StringCompressor::Instance()
{
    static StringCompressor compressor;
    return compressor;
}

StringCompressor::StringCompressor()
{
    uint32_t weights[256];
    ExpectedWeights(weights);
    // Nodes 0..255 are the bytes, 256.. the joined ones; the two lightest join first, the lower
    // index first among equals, so every build makes the same code.
    struct Node
    {
        uint64_t weight;
        int left, right;
    };
    std::vector<Node> nodes;
    for (int c = 0; c < 256; ++c)
        nodes.push_back({weights[c], -1, -1});
    std::vector<bool> used(511, false);
    const auto lightest = [&]
    {
        int best = -1;
        for (int n = 0; n < int(nodes.size()); ++n)
            if (!used[size_t(n)] && (best < 0 || nodes[size_t(n)].weight < nodes[size_t(best)].weight))
                best = n;
        used[size_t(best)] = true;
        return best;
    };
    for (int joined = 0; joined < 255; ++joined)
    {
        const int a = lightest();
        const int b = lightest();
        nodes.push_back({nodes[size_t(a)].weight + nodes[size_t(b)].weight, a, b});
    }
    // The root is the last node; tree node t is nodes[256 + t].
    const auto treeIndex = [](int node) { return node < 256 ? -1 - node : node - 256; };
    for (int t = 0; t < 255; ++t)
    {
        m_Child[t][0] = treeIndex(nodes[size_t(256 + t)].left);
        m_Child[t][1] = treeIndex(nodes[size_t(256 + t)].right);
    }
    struct Walk
    {
        int node;
        uint32_t code;
        uint8_t length;
    };
    std::vector<Walk> stack = {{254, 0, 0}};
    while (!stack.empty())
    {
        const Walk at = stack.back();
        stack.pop_back();
        for (int bit = 0; bit < 2; ++bit)
        {
            const int child = m_Child[at.node][bit];
            const Walk next{child, (at.code << 1) | uint32_t(bit), uint8_t(at.length + 1)};
            if (child < 0)
            {
                m_Code[-1 - child] = next.code;
                m_Length[-1 - child] = next.length;
            }
            else
                stack.push_back(next);
        }
    }
}

bool StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitstreamPacker& out, int languageID) const
{
    if (languageID != 0 || maxCharsToWrite <= 0 || !out.IsWriting())
        return false;
    size_t length = input != nullptr ? strlen(input) : 0;
    if (length > size_t(maxCharsToWrite - 1))
        length = size_t(maxCharsToWrite - 1);
    uint32_t bits = 0;
    for (size_t i = 0; i < length; ++i)
        bits += m_Length[uint8_t(input[i])];
    out.Serialize(bits);
    for (size_t i = 0; i < length; ++i)
        out.WriteBits(m_Code[uint8_t(input[i])], m_Length[uint8_t(input[i])]);
    return true;
}

bool StringCompressor::DecodeString(char* output, int maxCharsToWrite, BitstreamPacker& in, int languageID) const
{
    if (output == nullptr || maxCharsToWrite <= 0)
        return false;
    output[0] = 0;
    if (languageID != 0 || !in.IsReading())
        return false;
    uint32_t bits = 0;
    in.Serialize(bits);
    // The stated length is the peer's: it must lie within what arrived before a bit is decoded.
    if (in.HasReadPastEnd())
        return false;
    if (bits > in.GetRemainingBits())
    {
        // A block shorter than its text: the reader runs out, as it does for any value cut short.
        uint32_t rest = 0;
        while (in.GetRemainingBits() >= 32)
            in.ReadBits(rest, 32);
        in.ReadBits(rest, 32);
        return false;
    }
    size_t written = 0;
    bool ended = false;
    bool tooLong = false;
    int node = 254;
    for (uint32_t i = 0; i < bits; ++i)
    {
        uint32_t bit = 0;
        in.ReadBits(bit, 1);
        const int child = m_Child[node][bit];
        if (child >= 0)
        {
            node = child;
            continue;
        }
        node = 254;
        const char byte = char(-1 - child);
        if (byte == 0)
            ended = true;
        if (ended || tooLong)
            continue;
        // Read on to the text's end, so that what follows it is read from its place.
        if (written + 1 >= size_t(maxCharsToWrite))
            tooLong = true;
        else
            output[written++] = byte;
    }
    output[written] = 0;
    // The bits must end on a whole code.
    if (node != 254 || tooLong)
    {
        output[0] = 0;
        return false;
    }
    return true;
}
