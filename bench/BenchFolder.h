// A benchmark's scratch folder: made in the temporary folder, the current
// folder and the programs' state folder (XDG_STATE_HOME) while it lives,
// removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

class BenchFolder {
public:
    // name: the start of the folder's name.
    explicit BenchFolder(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
        setenv("XDG_STATE_HOME", (path / "state").c_str(), 1);
    }
    ~BenchFolder() {
        if (path.empty()) return;
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    bool made() const { return !path.empty(); }
    const std::filesystem::path& folder() const { return path; }

private:
    std::filesystem::path path;
    std::filesystem::path previous;
};
