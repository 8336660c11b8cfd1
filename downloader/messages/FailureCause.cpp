/*
 * Writes the cause of a failed step to standard error and flushes it at once. The loader and
 * library variants turn their result into text and pass it to ReportCause.
 */
#include "FailureCause.h"

#include <cstdio>

#include "LibraryResult.h"
#include "LoaderResult.h"

namespace vexo::downloader {

void ReportCause(const std::string& step, const std::string& cause) {
    std::fprintf(stderr, "ZintalDownloaderUtility: %s: %s\n", step.c_str(), cause.c_str());
    std::fflush(stderr);
}

void ReportLoaderCause(const std::string& step) { ReportCause(step, Describe(vexo::bsl::LastLoaderResult())); }

void ReportLibraryCause(const std::string& step, std::int32_t code) {
    ReportCause(step, vexo::DescribeLibraryFailure(code));
}

}  // namespace vexo::downloader
