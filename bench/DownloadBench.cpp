// The update's download of a 20 MB file from a loopback FTP server, through the program's FTP
// client (its plugin, one logged-in session), against libcurl used directly on one kept easy
// handle writing to a file that is synced to the disk and renamed when complete, as the client
// does.
#include "BenchSupport.h"

#include "platform/PluginFtpClient.h"
#include "support/FtpServer.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace velocitor {
namespace {

constexpr std::size_t DownloadBytes = 20u << 20;

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* fd) {
    const std::size_t bytes = size * count;
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::write(*static_cast<int*>(fd), data + done, bytes - done);
        if (n <= 0) {
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

void BM_Download(benchmark::State& state) {
    FtpServer server;
    server.Put("Velocitor423.exe", std::string(DownloadBytes, 'v'));
    Settings settings;
    server.Configure(settings);
    PluginFtpClient ftp(settings, VELOCITOR_PLUGIN_DIR, NoBlockedWait());
    if (!ftp.Connect().empty()) {
        state.SkipWithError("no FTP session");
        return;
    }
    TempDir dir;
    const std::string caseFile = dir.File("case.exe");
    const std::string floorFile = dir.File("floor.exe");

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    const std::string url =
        "ftp://" + server.Host() + ":" + std::to_string(server.Port()) + "/Velocitor423.exe";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, server.User().c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, server.Password().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    const auto size = [](const std::string& file) {
        std::error_code error;
        return std::filesystem::file_size(file, error);
    };
    RunPairs(
        state,
        [&] {
            const double start = Now();
            const bool ok = ftp.GetFile("Velocitor423.exe", caseFile).empty();
            const double time = Now() - start;
            return ok && size(caseFile) == DownloadBytes ? time : 0;
        },
        [&] {
            const double start = Now();
            const std::string part = floorFile + ".part";
            int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
            bool ok = fd >= 0 && curl_easy_perform(curl) == CURLE_OK;
            // On the disk before it takes the final name, as the client makes sure: an update
            // that a crash left half written must never stand under the program's name.
            ok = ok && ::fsync(fd) == 0;
            ok = ::close(fd) == 0 && ok;
            std::rename(part.c_str(), floorFile.c_str());
            const double time = Now() - start;
            return ok && size(floorFile) == DownloadBytes ? time : 0;
        });
    curl_easy_cleanup(curl);
    ftp.Disconnect();
}

BENCHMARK(BM_Download)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool pairs = [] {
    AddPair("Download, 20 MB over loopback FTP (libcurl)", "BM_Download", 1.5);
    return true;
}();

} // namespace
} // namespace velocitor
