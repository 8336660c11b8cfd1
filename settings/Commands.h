// The commands of vexo-settings; each returns the program's exit code.
#pragma once

#include "CommandLine.h"

namespace vexo::settings {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the keypad or the file failed
inline constexpr int kExitUsage = 2;

int RunList(bool json);
int RunShow(const vexo::KeypadChoice& keypad, bool json);
int RunExport(const vexo::KeypadChoice& keypad, const std::string& file);
int RunSet(const vexo::KeypadChoice& keypad, const std::vector<SettingChange>& changes, bool store);
int RunStore(const vexo::KeypadChoice& keypad);
int RunFactoryReset(const vexo::KeypadChoice& keypad);
int RunImport(const vexo::KeypadChoice& keypad, const std::string& file, bool force);
// import of the chosen keypad's newest backup by the downloader.
int RunImportBackup(const vexo::KeypadChoice& keypad, bool force);

}  // namespace vexo::settings
