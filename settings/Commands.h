// The commands of vexo-settings; each returns the program's exit code.
#pragma once

#include "CommandLine.h"

namespace vexosettings {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the keypad or the file failed
inline constexpr int kExitUsage = 2;

int RunShow(bool json);
int RunExport(const std::string& file);
int RunSet(const std::vector<SettingChange>& changes, bool store);
int RunStore();
int RunFactoryReset();
int RunImport(const std::string& file, bool force);

}  // namespace vexosettings
