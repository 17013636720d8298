#pragma once

#include <filesystem>

namespace corvane::test {

// A fresh private folder (mkdtemp, 0700) under the system's temporary folder, removed with everything in it
// when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path &child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

} // namespace corvane::test
