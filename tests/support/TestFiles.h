#pragma once

#include <string>

namespace vexotest {

// A fresh, empty folder for the running test, removed by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string File(const std::string& name) const { return folder + "/" + name; }

private:
    std::string folder;
};

std::string ReadWholeFile(const std::string& path);

}  // namespace vexotest
