#pragma once
// Texts of remote calls travel Huffman coded with a fixed code made for UTF-8 text (language 0, the
// only one): the number of coded bits as 32 bits (network byte order), then the codes of the bytes.
// A received text is decoded only within the bits that arrived and the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <string>

class BitstreamPacker;

class StringCompressor
{
public:
    static StringCompressor& Instance();

    // Writes at most maxCharsToWrite - 1 bytes of the text (cut there), up to its first zero byte.
    // False (nothing written) for a language other than 0 or no room at all.
    bool EncodeString(const char* input, int maxCharsToWrite, BitstreamPacker& out, int languageID = 0) const;
    // Reads one text into output, which holds maxCharsToWrite bytes, and ends it with a zero byte
    // (the text ends at its first zero byte). False when the stream does not hold a whole text that
    // fits: output is then empty; a stated length beyond the stream runs the reader out, as any
    // value cut short does, while a text too long for the output is read past.
    bool DecodeString(char* output, int maxCharsToWrite, BitstreamPacker& in, int languageID = 0) const;

    // The length in bits of a byte's code.
    int GetCodeLength(uint8_t byte) const { return m_Length[byte]; }

private:
    StringCompressor();

    uint32_t m_Code[256] = {};
    uint8_t m_Length[256] = {};
    // The decoding tree: node n's children are m_Child[n][0] and [1]; a leaf holds -1 - byte.
    int m_Child[255][2] = {};
};
