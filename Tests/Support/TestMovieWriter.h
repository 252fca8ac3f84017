#pragma once
// Ogg movies for the tests, made with libtheoraenc and libvorbisenc: a Theora stream of solid-colour
// frames (each frame one Y, Cb, Cr colour, or two: the top half and the bottom half) and, when
// asked, a Vorbis stream of a sine. Empty bytes when an encoder refuses the settings.
#include <cstdint>
#include <string>
#include <vector>

struct TestMovieFrame
{
    uint8_t top[3];    // Y, Cb, Cr of the picture's upper half
    uint8_t bottom[3]; // and of its lower half
};

struct TestMovieOptions
{
    int width = 64;
    int height = 48;
    int fps = 2;
    bool video = true;
    std::vector<TestMovieFrame> frames;
    // Luma detail added over each frame's colour, moving from frame to frame, up to this many levels
    // (0: flat colours); decoders then work as on filmed pictures.
    int detail = 0;
    // Vorbis: channels 0 for none; seconds of a sine of the frequency at half amplitude.
    int channels = 0;
    int rate = 44100;
    float seconds = 1.0f;
    float frequency = 440.0f;
    // "TAG=value" comments of the Theora and the Vorbis stream.
    std::vector<std::string> theoraComments;
    std::vector<std::string> vorbisComments;
};

// A frame of one colour in both halves.
TestMovieFrame SolidMovieFrame(uint8_t y, uint8_t cb, uint8_t cr);
std::vector<uint8_t> EncodeTestMovie(const TestMovieOptions& options);
