/*
 * Runs the espeak-ng program on a text, collects the WAVE bytes it prints through a pipe, and
 * decodes them into a mono clip. SpeakEspeak owns the child process and both pipe ends, and passes
 * the captured output to ParseWav once the child has exited with status 0. ParseWav walks the
 * chunks using the little-endian readers U16 and U32. Both report failure as an empty optional,
 * with the reason in error unless that pointer is null.
 */
#include "Speech.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern char** environ;

namespace zv::packs {

namespace {

// No bounds check here: the caller must know that at + 3 lies inside b. Going through unsigned
// char keeps bytes of 0x80 and above from sign-extending over the higher bits.
std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

std::optional<PcmClip> ParseWav(const std::string& b, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<PcmClip> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return fail("not a WAVE file");
    std::size_t at = 12;
    int channels = 0, rate = 0, bits = 0;
    while (at + 8 <= b.size()) {
        std::string id = b.substr(at, 4);
        std::size_t size = U32(b, at + 4);
        std::size_t body = at + 8;
        if (id == "fmt ") {
            if (body + 16 > b.size()) return fail("short fmt chunk");
            if (U16(b, body) != 1) return fail("not PCM");
            channels = U16(b, body + 2);
            rate = static_cast<int>(U32(b, body + 4));
            bits = U16(b, body + 14);
        } else if (id == "data") {
            // Until a fmt chunk has been read channels is 0, so a data chunk that comes first is
            // refused here. This also keeps the divisions by channels below away from zero.
            if (channels < 1 || bits != 16 || rate <= 0) return fail("unsupported WAVE format");
            // The stated size may run past the buffer, so it is cut to what is there. The loop
            // condition guarantees body <= b.size(), so the subtraction cannot wrap.
            std::size_t end = size > b.size() - body ? b.size() : body + size;
            // An incomplete last frame is dropped: 10 bytes of stereo give 10 / 4 = 2 frames.
            std::size_t frames = (end - body) / (2 * channels);
            PcmClip clip;
            clip.sampleRate = rate;
            clip.samples.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum +=
                        static_cast<std::int16_t>(U16(b, body + (i * channels + c) * 2)) / 32768.0f;
                clip.samples[i] = sum / channels;
            }
            return clip;
        }
        // RIFF pads chunks to an even length, so a chunk of 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    return fail("no data chunk");
}

std::optional<PcmClip> SpeakEspeak(const std::string& text, const Voice& voice,
                                   std::string* error) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        if (error) *error = "pipe failed";
        return std::nullopt;
    }
    std::string rate = std::to_string(voice.rate), pitch = std::to_string(voice.pitch);
    // The "--" ends the options, so a text that begins with a dash is still taken as text.
    std::vector<std::string> args = {"espeak-ng", "-b", "1",   "-v",       voice.name, "-s",
                                     rate,        "-p", pitch, "--stdout", "--",       text};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or the read loop would never see the end of the
    // output.
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        if (error) *error = std::string("cannot run espeak-ng: ") + std::strerror(rc);
        return std::nullopt;
    }
    std::string wav;
    char buf[65536];
    for (;;) {
        ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n > 0) {
            wav.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFd[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
    // exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "espeak-ng failed for voice " + voice.name;
        return std::nullopt;
    }
    return ParseWav(wav, error);
}

}  // namespace zv::packs
