// Download speed and memory against `curl -o`, both fetching the same files from the same
// loopback server. The server runs in a child process so its buffers do not count towards our
// resident memory.
//
//   zv_bench_net [--sizes=5,50] [--runs=5]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "platform/base/Log.h"
#include "platform/net/Download.h"

// Handed to posix_spawnp in RunCurl, so curl runs with the same environment as this process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fills the file with pseudo-random words in blocks of 65,536 x 8 bytes (512 KiB). The fixed seed
// makes the content the same on every run. The last block is cut to what is left: 5 << 20 bytes
// take exactly ten full blocks, and zero bytes leave an empty file.
void MakeFile(const fs::path& path, size_t bytes) {
    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> block(1 << 16);
    std::ofstream out(path, std::ios::binary);
    size_t left = bytes;
    while (left > 0) {
        for (auto& v : block) v = rng();
        const size_t n = std::min(left, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// The field is passed with its colon, as in "VmRSS:". The + 1 steps over the tab behind it, and
// atol stops at the unit. Returns -1 when no line starts with the field.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len + 1);
    }
    return -1;
}

// Resets the kernel's peak-RSS mark to the current RSS.
bool ResetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The text sits in the stream's buffer until the flush, so only here does a refusal by the
    // kernel show.
    return static_cast<bool>(out.flush());
}

// Both times stay -1 unless curl exits normally with status 0.
struct CurlRun {
    double wall = -1;   // including the process start
    double total = -1;  // curl's own transfer time (%{time_total})
};

// Runs curl as a child with its standard output on a pipe. The body goes to dest through -o, so
// the pipe carries only the -w text, which is parsed as the transfer time.
CurlRun RunCurl(const std::string& url, const std::string& dest) {
    fs::remove(dest);
    // The casts only satisfy the char* signature. The list must end with a null pointer, and url
    // and dest outlive the spawn, so the pointers into them stay valid.
    std::vector<char*> argv = {const_cast<char*>("curl"),      const_cast<char*>("-s"),
                               const_cast<char*>("-w"),        const_cast<char*>("%{time_total}"),
                               const_cast<char*>("-o"),        const_cast<char*>(dest.c_str()),
                               const_cast<char*>(url.c_str()), nullptr};
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end has to go, or the read loop below would never see the end of the
    // pipe.
    close(out[1]);
    if (err != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    CurlRun run;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        // Read after waitpid, so the wall time also covers curl's exit.
        run.wall = std::chrono::duration<double>(Clock::now() - start).count();
        run.total = std::atof(text.c_str());
    }
    return run;
}

// The growth can be -1 while seconds is valid: that happens when the peak mark could not be reset.
struct ZvRun {
    double seconds = -1;
    long rssGrowthKb = -1;
};

// Downloads inside this process. The peak is reset and the current RSS noted before the start, so
// the growth is the peak during the download minus the level before it: 20,000 kB before and a
// peak of 23,500 kB give 3,500.
ZvRun RunZv(const std::string& url, const std::string& dest, bool part) {
    fs::remove(dest);
    zv::DownloadOptions options;
    options.usePartFile = part;
    ZvRun run;
    const bool peakOk = ResetPeakRss();
    const long base = StatusKb("VmRSS:");
    const auto start = Clock::now();
    zv::Download d;
    d.Start(url, dest, options);
    d.Wait(std::chrono::minutes(5));
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (!d.Succeeded()) {
        std::fprintf(stderr, "download failed: %s\n", d.Status().errorText.c_str());
        return run;
    }
    run.seconds = secs;
    if (peakOk) run.rssGrowthKb = StatusKb("VmHWM:") - base;
    return run;
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values, so {1, 2,
// 3, 4} gives 3; an empty list gives -1.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizesMb = {5, 50};
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) {
            // The text after the seven characters of "--runs=" is parsed; zero, negative and
            // non-numeric values all become 1.
            runs = std::max(1, std::atoi(a.c_str() + 7));
        } else if (a.rfind("--sizes=", 0) == 0) {
            sizesMb.clear();
            for (const char* p = a.c_str() + 8; *p != '\0';) {
                sizesMb.push_back(std::strtoul(p, const_cast<char**>(&p), 10));
                if (*p == ',') ++p;
            }
        } else {
            std::fprintf(stderr, "usage: zv_bench_net [--sizes=5,50] [--runs=5]\n");
            return 2;
        }
    }
    zv::Log::SetStderr(false);

    const fs::path dir = fs::temp_directory_path() / ("zv-bench-net-" + std::to_string(getpid()));
    fs::create_directories(dir / "www");
    // Shifting by 20 turns the size into bytes, 5 into 5,242,880. The URLs below rebuild the same
    // file names.
    for (size_t mb : sizesMb) MakeFile(dir / "www" / (std::to_string(mb) + "MB.bin"), mb << 20);

    // Server child: reports its port through one pipe, stops when the other one closes.
    int portPipe[2];
    int lifePipe[2];
    if (pipe(portPipe) != 0 || pipe(lifePipe) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(portPipe[0]);
        close(lifePipe[1]);
        zv::test::TestHttpServer http;
        http.ServeFolder(dir / "www");
        int port = http.Start() ? http.Port() : -1;
        // The port travels as a raw int, and -1 tells the parent that the server failed to start.
        if (write(portPipe[1], &port, sizeof(port)) != sizeof(port)) _exit(1);
        char c;
        // Nothing is ever written to this pipe, so read blocks until its last write end closes.
        // The parent's exit closes it too, so an early return there also ends the server.
        while (read(lifePipe[0], &c, 1) > 0) {
        }
        http.Stop();
        _exit(0);
    }
    // Without this close, a child that died before writing its port would leave the read below
    // waiting forever.
    close(portPipe[1]);
    close(lifePipe[0]);
    int port = -1;
    if (read(portPipe[0], &port, sizeof(port)) != sizeof(port) || port <= 0) {
        std::fprintf(stderr, "test server did not start\n");
        return 1;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    // Cold: the first download of a process that has not touched libcurl yet, in a child
    // forked before this process starts any transfer.
    std::vector<long> coldKb;
    for (size_t mb : sizesMb) {
        int res[2];
        if (pipe(res) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            const ZvRun r =
                RunZv(base + std::to_string(mb) + "MB.bin", (dir / "cold.bin").string(), false);
            if (write(res[1], &r.rssGrowthKb, sizeof(long)) != sizeof(long)) _exit(1);
            _exit(0);
        }
        close(res[1]);
        long kb = -1;
        // A child that ended without a full result is recorded as -1, which keeps coldKb in step
        // with sizesMb.
        if (read(res[0], &kb, sizeof(kb)) != sizeof(kb)) kb = -1;
        close(res[0]);
        waitpid(child, nullptr, 0);
        coldKb.push_back(kb);
    }

    // Warm up: libcurl and TLS initialisation, first thread stack, file cache of the sources.
    RunZv(base + std::to_string(sizesMb.front()) + "MB.bin", (dir / "warm").string(), false);
    RunCurl(base + std::to_string(sizesMb.front()) + "MB.bin", (dir / "warm").string());

    std::printf("%d runs each, medians in seconds\n\n", runs);
    std::printf(
        "| size | curl -o wall | curl time_total | Download | Download / curl wall | "
        "Download / curl total | Download .part+fsync | RSS growth, first download | "
        "RSS growth, later (max) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < sizesMb.size(); ++i) {
        const size_t mb = sizesMb[i];
        const std::string url = base + std::to_string(mb) + "MB.bin";
        const std::string dest = (dir / "out.bin").string();
        std::vector<double> curlWall, curlTotal, plain, part;
        // One maximum over both Download modes and all rounds; starting at 0, it is not lowered by
        // a growth of -1.
        long rss = 0;
        for (int r = 0; r < runs; ++r) {
            const CurlRun c = RunCurl(url, dest);
            curlWall.push_back(c.wall);
            curlTotal.push_back(c.total);
            const ZvRun p = RunZv(url, dest, false);
            plain.push_back(p.seconds);
            rss = std::max(rss, p.rssGrowthKb);
            const ZvRun q = RunZv(url, dest, true);
            part.push_back(q.seconds);
            rss = std::max(rss, q.rssGrowthKb);
        }
        const double cw = Median(curlWall);
        const double ct = Median(curlTotal);
        const double z = Median(plain);
        // Ratios below 1 mean Download was faster: 0.030 s against 0.040 s prints 0.75. A curl
        // median that is not positive prints 0.00 instead of dividing.
        std::printf("| %zu MB | %.3f | %.3f | %.3f | %.2f | %.2f | %.3f | %ld KB | %ld KB |\n", mb,
                    cw, ct, z, cw > 0 ? z / cw : 0.0, ct > 0 ? z / ct : 0.0, Median(part),
                    coldKb[i], rss);
    }

    // Closing the pipe is what ends the server, so it must come before the wait. The folder is
    // removed last because the server serves from it.
    close(lifePipe[1]);
    waitpid(server, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}
