// zivrel-track [--deck FILE] [--detect-only] [--hold SECONDS] [--fov DEGREES]
//              [--max-frames N] [--show N]... [--y4m FILE] SOURCE
// SOURCE: a video file, an image folder (name order), a webcam index, or "virtual".
// --y4m also writes the frames read to a Y4M clip, which a browser plays as a fake camera.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/base/Log.h"
#include "platform/tracker/CameraSource.h"
#include "platform/tracker/CardDatabase.h"
#include "platform/tracker/ImageTracker.h"
#include "platform/tracker/VirtualCamera.h"

namespace {

// The caller picks the stream: --help prints to stdout and exits with 0, a wrong command line
// prints to stderr and exits with 2.
void Usage(FILE* to) {
    std::fputs(
        "usage: zivrel-track [--deck FILE] [--detect-only] [--hold SECONDS] [--fov DEGREES]\n"
        "                    [--max-frames N] [--show CARD]... [--y4m FILE] SOURCE\n"
        "SOURCE: video file, image folder, webcam index, or 'virtual'\n",
        to);
}

// Builds one line of JSON per frame; without cards it reads {"frame": 3, "ms": 4.20, "cards": []}.
// Separators are written before each item except the first, so no trailing comma can appear.
std::string FrameJson(std::int64_t frame, double ms, const std::vector<zv::TrackedCard>& cards) {
    std::string s;
    char buf[128];
    std::snprintf(buf, sizeof buf, "{\"frame\": %lld, \"ms\": %.2f, \"cards\": [",
                  static_cast<long long>(frame), ms);
    s += buf;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& c = cards[i];
        std::snprintf(buf, sizeof buf, "%s{\"number\": %d, \"name\": \"%s\", \"status\": \"%s\", ",
                      i ? ", " : "", c.number, c.name.c_str(), zv::TrackingStatusName(c.status));
        s += buf;
        s += "\"corners\": [";
        for (int k = 0; k < 4; ++k) {
            std::snprintf(buf, sizeof buf, "%s[%.1f, %.1f]", k ? ", " : "", c.corners[k].x,
                          c.corners[k].y);
            s += buf;
        }
        s += "]}";
    }
    s += "]}";
    return s;
}

// One frame of a Y4M clip (4:2:0, as Chromium's fake camera reads them); the header comes first.
bool WriteY4mFrame(std::ofstream& out, const cv::Mat& bgr, double fps) {
    // The header is written only while the file is still empty. It fixes the size for the whole
    // clip, as the frames after it carry none, so later frames must have the same size. The rate
    // is rounded to a whole number: 29.97 + 0.5 is cut to 30.
    if (out.tellp() == 0)
        out << "YUV4MPEG2 W" << bgr.cols << " H" << bgr.rows << " F" << static_cast<int>(fps + 0.5)
            << ":1 Ip A1:1 C420jpeg\n";
    cv::Mat i420;
    // OpenCV needs an even width and height for this conversion. The result is one continuous
    // plane block of 1.5 bytes per pixel, so 640x480 gives 460800 bytes.
    cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
    out << "FRAME\n";
    out.write(reinterpret_cast<const char*>(i420.data),
              static_cast<std::streamsize>(i420.total() * i420.elemSize()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string deck, source;
    zv::TrackerSettings settings;
    // 0 means that no field of view was given, and a negative maxFrames means no limit.
    double fov = 0;
    long long maxFrames = -1;
    std::vector<std::string> show;
    std::string y4m;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A missing value ends the program right here with status 2, since a lambda cannot return
        // from main.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(stderr);
                std::exit(2);
            }
            return argv[++i];
        };
        // Anything that is not an option is the source, including a lone "-"; when several are
        // given, the last one counts.
        if (a == "--deck")
            deck = next();
        else if (a == "--detect-only")
            settings.detectOnly = true;
        else if (a == "--hold")
            settings.extendedHoldSeconds = std::atof(next().c_str());
        else if (a == "--fov")
            fov = std::atof(next().c_str());
        else if (a == "--max-frames")
            maxFrames = std::atoll(next().c_str());
        else if (a == "--show")
            show.push_back(next());
        else if (a == "--y4m")
            y4m = next();
        else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            Usage(stderr);
            return 2;
        } else
            source = a;
    }
    if (source.empty()) {
        Usage(stderr);
        return 2;
    }
    zv::Log::SetStderr(true);

    zv::CardDatabase db;
    if (!(deck.empty() ? db.LoadBuiltIn() : db.Load(deck))) {
        std::fprintf(stderr, "zivrel-track: cannot load the card database %s\n",
                     deck.empty() ? "deck/deck.db" : deck.c_str());
        return 1;
    }
    auto camera = zv::MakeCameraSource(source);
    if (source == "virtual") {
        // The cast is unchecked and relies on MakeCameraSource returning a VirtualCamera for
        // exactly this name.
        auto* v = static_cast<zv::VirtualCamera*>(camera.get());
        if (show.empty()) show.push_back("target1_01");
        // Several cards side by side rather than on top of each other.
        for (std::size_t i = 0; i < show.size(); ++i) {
            if (!v->ShowCard(show[i])) {
                std::fprintf(stderr, "zivrel-track: no card %s\n", show[i].c_str());
                return 2;
            }
            if (show.size() > 1) {
                zv::CardPlacement p;
                // Spreads the cards evenly from -0.6 to 0.6: three land at -0.6, 0 and 0.6. The
                // check for more than one card also keeps the divisor from being 0.
                p.x = -0.6 + 1.2 * static_cast<double>(i) / (show.size() - 1);
                // The cards share an area of 0.5, so two of them ask for 0.25 each.
                p.distance = v->DistanceForArea(show[i], 0.5 / show.size());
                v->PlaceCard(show[i], p);
            }
        }
        // Without --max-frames a virtual run stops after 30 frames, while other sources go on
        // until Read fails.
        if (maxFrames < 0) maxFrames = 30;
    }
    if (!camera->Open() || !camera->Start()) {
        std::fprintf(stderr, "zivrel-track: cannot open %s\n", source.c_str());
        return 1;
    }
    zv::CameraIntrinsics k = camera->Intrinsics();
    // A field of view from the command line replaces the camera's own intrinsics but keeps the
    // image size.
    if (fov > 0) k = zv::CameraIntrinsics::FromHorizontalFov(k.width, k.height, fov);

    std::ofstream clip;
    if (!y4m.empty()) {
        clip.open(y4m, std::ios::binary | std::ios::trunc);
        if (!clip) {
            std::fprintf(stderr, "zivrel-track: cannot write %s\n", y4m.c_str());
            return 1;
        }
    }
    // The database is moved into the tracker, so db must not be used after this line.
    zv::ImageTracker tracker(std::move(db), settings);
    tracker.SetCamera(k);
    zv::CameraFrame frame;
    std::int64_t count = 0;
    // The limit is tested before Read, so no frame is taken from the camera beyond it, and
    // --max-frames 0 reads none.
    while ((maxFrames < 0 || count < maxFrames) && camera->Read(frame)) {
        // Frames can differ in size from what the camera announced. The tracker then gets
        // intrinsics for the real size, with 60 degrees when no --fov was given. k itself stays
        // unchanged, so this repeats for each such frame.
        if (frame.image.cols != k.width || frame.image.rows != k.height)
            tracker.SetCamera(zv::CameraIntrinsics::FromHorizontalFov(
                frame.image.cols, frame.image.rows, fov > 0 ? fov : 60.0));
        // The clip gets the frame before the tracker sees it.
        if (clip.is_open() && !WriteY4mFrame(clip, frame.image, camera->FrameRate())) {
            std::fprintf(stderr, "zivrel-track: cannot write %s\n", y4m.c_str());
            return 1;
        }
        const auto& cards = tracker.Process(frame.image, frame.timeSeconds);
        std::printf("%s\n",
                    FrameJson(frame.index, tracker.LastStats().milliseconds, cards).c_str());
        // Piped output is normally buffered in blocks; flushing lets a reader have each line as
        // soon as its frame is done.
        std::fflush(stdout);
        ++count;
    }
    camera->Stop();
    camera->Deinit();
    return 0;
}
