/*
 * Encodes interleaved float samples into an Ogg Vorbis stream in memory, and turns a name into a
 * stream serial. EncodeVorbis feeds blocks of frames to the libvorbis analysis, moves finished
 * packets into the Ogg stream and appends the pages that come out to the result. The headers must
 * go through first, and the end of the input must be signalled so that the last packets come out.
 */
#include "VorbisEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace zv::packs {

int SerialFor(const std::string& name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // Clearing the top bit keeps the serial from being negative.
    return static_cast<int>(h & 0x7fffffff);
}

std::vector<std::uint8_t> EncodeVorbis(const std::vector<float>& samples, int sampleRate,
                                       int channels, float quality, int serial) {
    std::vector<std::uint8_t> out;
    if (channels < 1 || sampleRate <= 0) return out;

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, sampleRate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "zivrel-packs");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    auto append = [&out](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };

    // The three header packets are flushed to pages of their own, because Vorbis in Ogg needs the
    // audio to begin on a fresh page.
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) append(og);

    const long frames = static_cast<long>(samples.size() / channels);
    long pos = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next round has n = 0 and signals the end.
        long n = std::min<long>(1024, frames - pos);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buf[c][i] = samples[(pos + i) * channels + c];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);  // end of stream
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    append(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        // If no page carried the end mark after the last input, what is left is flushed and the
        // loop ends here instead of signalling the end again.
        if (n <= 0 && !eos) {
            while (ogg_stream_flush(&os, &og) != 0) append(og);
            eos = true;
        }
    }

    // Torn down in reverse order of setup: the block and the analysis state refer to vi, so it
    // goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace zv::packs
