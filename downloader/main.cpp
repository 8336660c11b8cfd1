// ZintalDownloaderUtility: replaces the firmware of a Vexo keypad and keeps its
// settings. Exit code 1 on success, 0 on failure.
#include <new>

#include "console/Console.h"
#include "options/DownloaderOptions.h"
#include "common/StandardOutput.h"
#include "StartUp.h"

int main(int argc, char* argv[]) {
    vexo::UseStandardOutputAsIs();
    try {
        return vexo::downloader::RunDownloader(argc, argv);
    } catch (const std::bad_alloc&) {
        vexo::Print("Out of memory: the run was stopped. Close other programs and try again.\r\n");
        return vexo::downloader::kDownloaderFailed;
    }
}
