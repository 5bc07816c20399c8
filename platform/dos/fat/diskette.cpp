#include "platform/dos/fat/fat.h"

#include <unistd.h>

namespace platform::dos {

std::unique_ptr<Drive> makeDisketteDrive(const std::string& hostPath, bool createBlank) {
    std::string path = hostPath;
    // The formatter runs as a child that may start in another folder.
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    if (createBlank && ::access(path.c_str(), F_OK) != 0) fat::createBlankImage(path);
    return fat::makeFatDrive(fat::hostMedium(path), path);
}

} // namespace platform::dos
