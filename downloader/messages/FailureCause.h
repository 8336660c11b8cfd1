// Why a step of the update failed, for the person who runs it: one line on
// standard error per failed step, "ZintalDownloaderUtility: STEP: CAUSE".
// Standard output keeps its messages as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bsl/LoaderResult.h"

namespace vexo::downloader {

void ReportCause(const std::string& step, const std::string& cause);

// The lines reported so far in this process, "STEP: CAUSE" each, in their
// order: what the run's record keeps.
std::vector<std::string> ReportedCauses();

// What the run does beyond the lines of its flow and a person should know:
// "ZintalDownloaderUtility: NOTICE" on standard error, so that standard
// output keeps its bytes.
void ReportNotice(const std::string& notice);

// The cause is a loader session's result of its last call.
void ReportLoaderCause(const std::string& step, const vexo::bsl::LoaderResult& result);

// The cause is a VexoApi call's result.
void ReportLibraryCause(const std::string& step, std::int32_t code);

}  // namespace vexo::downloader
