// A fresh folder under /tmp as the current directory for one test, with the
// DOS name the program gives it (C: is the host's root).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace apptest {

struct TempCwd {
    void enterTemp() {
        char tmpl[] = "/tmp/txXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        dosDir = "C:\\TMP\\";
        for (char c : dir.substr(5)) dosDir += static_cast<char>(std::toupper(c));
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void leaveTemp() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::string dir, dosDir;
    std::filesystem::path old;
};

} // namespace apptest
