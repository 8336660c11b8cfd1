#include "FailureCause.h"

#include <cstdio>
#include <mutex>

#include "common/LibraryResult.h"
#include "bsl/LoaderResult.h"

namespace vexo::downloader {

namespace {

std::mutex causesGuard;
std::vector<std::string> causes;  // under causesGuard

}  // namespace

void ReportCause(const std::string& step, const std::string& cause) {
    {
        const std::lock_guard<std::mutex> lock(causesGuard);
        causes.push_back(step + ": " + cause);
    }
    std::fprintf(stderr, "ZintalDownloaderUtility: %s: %s\n", step.c_str(), cause.c_str());
    std::fflush(stderr);
}

std::vector<std::string> ReportedCauses() {
    const std::lock_guard<std::mutex> lock(causesGuard);
    return causes;
}

void ReportNotice(const std::string& notice) {
    std::fprintf(stderr, "ZintalDownloaderUtility: %s\n", notice.c_str());
    std::fflush(stderr);
}

void ReportLoaderCause(const std::string& step, const vexo::bsl::LoaderResult& result) {
    ReportCause(step, Describe(result));
}

void ReportLibraryCause(const std::string& step, std::int32_t code) {
    ReportCause(step, vexo::DescribeLibraryFailure(code));
}

}  // namespace vexo::downloader
