// A directory drive: a host directory shown as a DOS disk. Each directory is
// read into an index (DOS name to entry, and a listing order that stays put
// while entries come and go) that is read again when the directory changes.
#pragma once

#include "platform/dos/drive.h"

#include <string>

namespace platform::dos {

class DirectoryDrive : public Drive {
  public:
    virtual const std::string& hostRoot() const = 0;
    // The host path a DOS path names; a missing last component gets the name a
    // new file would get. False when a directory on the way is missing.
    virtual bool hostPath(const DosPath& path, std::string& host) = 0;
    // The DOS path of an absolute host path below the root; false when it is
    // outside the drive or not visible.
    virtual bool dosPath(const std::string& host, DosPath& path) = 0;
};

// A file the command line named before it existed keeps the name as typed when
// a DOS call creates it, where that name is the same 8.3 name in other letters'
// case ("run1.tsv" rather than RUN1.TSV).
void rememberTypedName(const std::string& hostFile);

} // namespace platform::dos
