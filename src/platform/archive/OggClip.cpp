/*
 * Checks and decodes Ogg Vorbis data held in memory. The vorbisfile library reads it through
 * callbacks over a MemoryStream, and OggReader ties the library's handle to a scope. ProbeOgg
 * comes first: it enforces the limits and returns the OggInfo from which DecodeOgg sizes its
 * buffer. MakeOggClip wraps the result as a clip, decoding at once or handing over a function that
 * does it later.
 */
#include "platform/archive/OggClip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace zv {

namespace {

struct MemoryStream {
    // Borrowed: the vector must outlive the stream and stay unchanged while it is read.
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};

// Follows fread: it copies whole items and returns their number. With 10 bytes left and items of
// 4, it copies 8 bytes and returns 2.
size_t ReadCb(void* ptr, size_t size, size_t count, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    std::size_t left = s->bytes->size() - s->pos;
    std::size_t n = std::min(count, left / size);
    if (n == 0) return 0;  // an empty clip has no buffer to copy from
    std::memcpy(ptr, s->bytes->data() + s->pos, n * size);
    s->pos += n * size;
    return n;
}

// A target outside the data is refused before pos changes. That keeps pos at or below the size,
// which the subtraction in ReadCb relies on.
int SeekCb(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(s->pos);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(s->bytes->size());
    ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(s->bytes->size())) return -1;
    s->pos = static_cast<std::size_t>(target);
    return 0;
}

long TellCb(void* source) {
    return static_cast<long>(static_cast<MemoryStream*>(source)->pos);
}

// The close callback is null because the stream does not own its bytes.
const ov_callbacks kCallbacks = {ReadCb, SeekCb, nullptr, TellCb};

// RAII around an OggVorbis_File reading from memory.
class OggReader {
  public:
    explicit OggReader(const std::vector<std::uint8_t>& bytes) : stream_{&bytes} {
        opened_ = ov_open_callbacks(&stream_, &vf_, nullptr, 0, kCallbacks) == 0;
    }
    ~OggReader() {
        // vorbisfile cleans up after a failed open itself, so only an open handle is cleared.
        if (opened_) ov_clear(&vf_);
    }
    // vf_ keeps the address of stream_, so a copied reader would still read through the original.
    OggReader(const OggReader&) = delete;
    OggReader& operator=(const OggReader&) = delete;

    bool Opened() const { return opened_; }
    OggVorbis_File* File() { return &vf_; }

  private:
    MemoryStream stream_;
    OggVorbis_File vf_{};
    bool opened_ = false;
};

}  // namespace

std::optional<OggInfo> ProbeOgg(const std::vector<std::uint8_t>& bytes, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<OggInfo> {
        if (error) *error = why;
        return std::nullopt;
    };
    OggReader reader(bytes);
    if (!reader.Opened()) return fail("not an Ogg Vorbis stream");
    OggVorbis_File* vf = reader.File();
    // With a single logical stream, one sample rate and one channel count hold from start to end.
    if (ov_streams(vf) != 1) return fail("chained Ogg streams are not supported");
    vorbis_info* vi = ov_info(vf, 0);
    if (!vi || vi->channels < 1) return fail("no channels");
    if (vi->channels > kOggMaxChannels) return fail("more than 2 channels");
    if (vi->rate < 8000 || vi->rate > kOggMaxRate)
        return fail("sample rate outside 8000..48000 Hz");
    ogg_int64_t frames = ov_pcm_total(vf, -1);
    if (frames < 0) return fail("stream length unknown");
    if (frames > kOggMaxSeconds * vi->rate) {
        if (error) *error = "longer than " + std::to_string(kOggMaxSeconds) + " s";
        return std::nullopt;
    }
    // The extra second's worth of frames leaves room for very small clips: 1000 bytes at 44100 Hz
    // may claim up to 64 * 1000 + 44100 = 108100 frames.
    if (frames > kOggMaxFramesPerByte * static_cast<std::int64_t>(bytes.size()) + vi->rate)
        return fail("stream length does not match its size");
    return OggInfo{static_cast<int>(vi->rate), vi->channels, static_cast<std::int64_t>(frames)};
}

std::vector<float> DecodeOgg(const std::vector<std::uint8_t>& bytes, const OggInfo& info) {
    const std::size_t total = static_cast<std::size_t>(info.frames) * info.channels;
    // Filled with silence up front, so each early exit below still returns the full length.
    std::vector<float> out(total, 0.0f);
    OggReader reader(bytes);
    if (!reader.Opened()) return out;
    std::size_t frame = 0;
    int section = 0;
    int holes = 0;
    while (frame < static_cast<std::size_t>(info.frames)) {
        float** pcm = nullptr;
        // Asking for no more than the frames still missing keeps the writes inside `out`, whatever
        // the stream really holds.
        long want = static_cast<long>(std::min<std::size_t>(4096, info.frames - frame));
        long got = ov_read_float(reader.File(), &pcm, want, &section);
        // Up to 63 gaps are skipped; the 64th falls through to the break, as do errors and the end
        // of the stream.
        if (got == OV_HOLE && ++holes < 64) continue;  // a gap in the data: read on
        if (got <= 0) break;
        // The smaller count bounds both the decoder's channel array and the output; an output
        // channel without a source stays silent.
        int ch = std::min(info.channels, ov_info(reader.File(), -1)->channels);
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < ch; ++c)
                out[(frame + i) * info.channels + c] = std::clamp(pcm[c][i], -1.0f, 1.0f);
        frame += static_cast<std::size_t>(got);
    }
    return out;
}

AudioClipPtr MakeOggClip(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                         const OggInfo& info, bool decodeNow) {
    if (decodeNow)
        return std::make_shared<const AudioClip>(std::move(name), info.sampleRate, info.channels,
                                                 DecodeOgg(*bytes, info));
    // The lambda shares ownership of the bytes, so they live as long as the clip may need to
    // decode them. The frame count is passed along because no samples exist yet to derive it from.
    return std::make_shared<const AudioClip>(
        std::move(name), info.sampleRate, info.channels, info.frames,
        [bytes = std::move(bytes), info] { return DecodeOgg(*bytes, info); });
}

}  // namespace zv
