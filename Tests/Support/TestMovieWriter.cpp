/*
 * Encodes a short Ogg movie in memory, appending finished pages to one byte vector that is
 * returned whole. Each codec hands its packets to its own Ogg stream, and that stream's pages are
 * then copied to the output. Headers of both streams go first, then all video pages, then all
 * audio pages, so the two are not interleaved by time. The packet helpers differ in whether they
 * force out a partly filled page, which decides where pages break.
 */
#include "Tests/Support/TestMovieWriter.h"

#include <algorithm>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>

namespace
{
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Forces out whatever packets are queued, even if they fill only part of a page, so the next
// packet begins a new page. With nothing queued it appends nothing.
void Flush(std::vector<uint8_t>& out, ogg_stream_state& stream)
{
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) > 0)
        AppendPage(out, page);
}

// Takes only the pages the stream considers ready; the remaining packets stay queued until a later
// call or a Flush.
void PageOut(std::vector<uint8_t>& out, ogg_stream_state& stream)
{
    ogg_page page;
    while (ogg_stream_pageout(&stream, &page) > 0)
        AppendPage(out, page);
}

// Owns the libvorbis state. The structs start uninitialised, so the destructor touches them only
// once started is set, and then clears them in the reverse order of their setup.
struct VorbisEncoder
{
    vorbis_info info;
    vorbis_comment comments;
    vorbis_dsp_state state;
    vorbis_block block;
    ogg_stream_state stream;
    bool started = false;

    ~VorbisEncoder()
    {
        if (!started)
            return;
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&state);
        vorbis_comment_clear(&comments);
        vorbis_info_clear(&info);
    }
};
} // namespace

TestMovieFrame SolidMovieFrame(uint8_t y, uint8_t cb, uint8_t cr)
{
    return TestMovieFrame{{y, cb, cr}, {y, cb, cr}};
}

std::vector<uint8_t> EncodeTestMovie(const TestMovieOptions& options)
{
    std::vector<uint8_t> out;
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 x 16 macroblocks, so the frame is rounded up while the picture keeps
    // the asked size: a width of 50 gives (50 + 15) & ~15 = 64.
    info.frame_width = uint32_t((options.width + 15) & ~15);
    info.frame_height = uint32_t((options.height + 15) & ~15);
    info.pic_width = uint32_t(options.width);
    info.pic_height = uint32_t(options.height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = uint32_t(options.fps);
    info.fps_denominator = 1;
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.quality = 63;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = options.video ? th_encode_alloc(&info) : nullptr;
    if (options.video && encoder == nullptr)
        return out;
    ogg_stream_state video;
    ogg_stream_init(&video, 1);
    th_comment theoraComments;
    th_comment_init(&theoraComments);
    for (const std::string& c : options.theoraComments)
        th_comment_add(&theoraComments, const_cast<char*>(c.c_str()));

    VorbisEncoder audio;
    ogg_packet header[3];
    if (options.channels > 0)
    {
        vorbis_info_init(&audio.info);
        if (vorbis_encode_init_vbr(&audio.info, options.channels, options.rate, 0.4f) != 0)
        {
            // The destructor skips its clean-up while started is false, so the info is cleared by
            // hand here.
            vorbis_info_clear(&audio.info);
            th_comment_clear(&theoraComments);
            ogg_stream_clear(&video);
            if (encoder != nullptr)
                th_encode_free(encoder);
            return out;
        }
        vorbis_comment_init(&audio.comments);
        for (const std::string& c : options.vorbisComments)
            vorbis_comment_add(&audio.comments, c.c_str());
        vorbis_analysis_init(&audio.state, &audio.info);
        vorbis_block_init(&audio.state, &audio.block);
        // The serial number must differ from the video stream's 1, as readers tell the streams'
        // pages apart by it.
        ogg_stream_init(&audio.stream, 2);
        audio.started = true;
        vorbis_analysis_headerout(&audio.state, &audio.comments, &header[0], &header[1], &header[2]);
    }

    // Every stream's first header alone on its beginning page, then the other headers.
    ogg_packet packet;
    bool first = true;
    // Ogg wants the beginning pages of all streams ahead of any other page, so the later Theora
    // headers stay queued until the first Vorbis header is out.
    while (encoder != nullptr && th_encode_flushheader(encoder, &theoraComments, &packet) > 0)
    {
        ogg_stream_packetin(&video, &packet);
        if (first)
            Flush(out, video);
        first = false;
    }
    if (audio.started)
    {
        ogg_stream_packetin(&audio.stream, &header[0]);
        Flush(out, audio.stream);
        ogg_stream_packetin(&audio.stream, &header[1]);
        ogg_stream_packetin(&audio.stream, &header[2]);
    }
    // Ends the headers on a page of their own, so that media data starts on a fresh page.
    Flush(out, video);
    if (audio.started)
        Flush(out, audio.stream);

    if (encoder != nullptr)
    {
        const int w = int(info.frame_width), h = int(info.frame_height);
        // 4:2:0 chroma is halved both ways: a 64 x 48 frame takes 3072 luma bytes and 768 for each
        // chroma plane.
        std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(size_t(w * h)), std::vector<uint8_t>(size_t(w * h / 4)),
                                          std::vector<uint8_t>(size_t(w * h / 4))};
        for (size_t f = 0; f < options.frames.size(); ++f)
        {
            const TestMovieFrame& frame = options.frames[f];
            for (int p = 0; p < 3; ++p)
            {
                const int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
                // The encoder's rows run top-down; the upper half of the picture first.
                for (int row = 0; row < ph; ++row)
                    memset(planes[p].data() + size_t(row * pw), row < ph / 2 ? frame.top[p] : frame.bottom[p],
                           size_t(pw));
            }
            if (options.detail > 0)
                for (int row = 0; row < h; ++row)
                    for (int x = 0; x < w; ++x)
                    {
                        uint8_t& luma = planes[0][size_t(row * w + x)];
                        // 8 x 8 blocks drifting right and down, with a gradient inside each.
                        const int fx = x + 2 * int(f), fy = row + int(f);
                        // The remainder keeps the addition within 0 to detail. With detail 10,
                        // frame 0, x 8 and row 0, it is (1 ^ 0) * 37 % 11 = 4.
                        const int pattern = (((fx >> 3) ^ (fy >> 3)) * 37 + (fx & 7) + (fy & 7)) % (options.detail + 1);
                        luma = uint8_t(std::min(255, luma + pattern));
                    }
            th_ycbcr_buffer buffer;
            for (int p = 0; p < 3; ++p)
            {
                buffer[p].width = p == 0 ? w : w / 2;
                buffer[p].height = p == 0 ? h : h / 2;
                buffer[p].stride = buffer[p].width;
                buffer[p].data = planes[p].data();
            }
            th_encode_ycbcr_in(encoder, buffer);
            // Tells the encoder to mark the final packet as the end of the stream.
            const int last = f + 1 == options.frames.size() ? 1 : 0;
            while (th_encode_packetout(encoder, last, &packet) > 0)
                ogg_stream_packetin(&video, &packet);
            PageOut(out, video);
        }
        Flush(out, video);
        th_encode_free(encoder);
    }
    th_comment_clear(&theoraComments);
    ogg_stream_clear(&video);

    if (audio.started)
    {
        const long frames = long(options.seconds * float(options.rate));
        float** buffer = vorbis_analysis_buffer(&audio.state, int(frames));
        for (long i = 0; i < frames; ++i)
        {
            const float v = 0.5f * std::sin(2.0f * float(M_PI) * options.frequency * float(i) / float(options.rate));
            for (int c = 0; c < options.channels; ++c)
                buffer[c][i] = v;
        }
        vorbis_analysis_wrote(&audio.state, int(frames));
        // A count of zero declares the end of the input, which lets the loop below drain the last
        // blocks.
        vorbis_analysis_wrote(&audio.state, 0);
        while (vorbis_analysis_blockout(&audio.state, &audio.block) == 1)
        {
            vorbis_analysis(&audio.block, nullptr);
            vorbis_bitrate_addblock(&audio.block);
            while (vorbis_bitrate_flushpacket(&audio.state, &packet) == 1)
                ogg_stream_packetin(&audio.stream, &packet);
        }
        Flush(out, audio.stream);
    }
    return out;
}
