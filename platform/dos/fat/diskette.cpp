/*
 * Turns a host path into a drive. The path is made absolute, one that names nothing is tried as a
 * numbered series of images, and whatever is left becomes a drive on that single file or device.
 * One entry point can write a blank image first; the other leaves that to a later makeMissingImage
 * call.
 */
#include "platform/dos/fat/fat.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform::dos {

namespace {
// The formatter runs as a child that may start in another folder.
std::string absolute(const std::string& hostPath) {
    std::string path = hostPath;
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    return path;
}
} // namespace

std::unique_ptr<Drive> makeDisketteDrive(const std::string& hostPath, bool createBlank,
                                         std::string* why) {
    std::string path = absolute(hostPath);
    if (createBlank && ::access(path.c_str(), F_OK) != 0) {
        // Cleared so that a failure that sets no errno gets the fixed text, not the message of an
        // older error.
        errno = 0;
        if (fat::createBlankImage(path) && why) {
            int err = errno;
            *why = err ? std::strerror(err) : "it cannot be written";
        }
    }
    // a name with # that names no file is a series of images
    if (::access(path.c_str(), F_OK) != 0)
        if (auto series = fat::imageSeries(path)) return fat::makeFatDrive(std::move(series), path);
    return fat::makeFatDrive(fat::hostMedium(path), path);
}

std::unique_ptr<Drive> makeNamedImageDrive(const std::string& hostPath) {
    std::string path = absolute(hostPath);
    if (::access(path.c_str(), F_OK) != 0)
        if (auto series = fat::imageSeries(path)) return fat::makeFatDrive(std::move(series), path);
    return fat::makeFatDrive(fat::hostMedium(path), path, nullptr, true);
}

} // namespace platform::dos
