// Looking over a whole medium: whether its cluster chains can be trusted with
// a write or an erase, and what tells it from another medium.
#pragma once

#include "platform/dos/drive.h"
#include "platform/dos/fat/volume.h"

#include <cstdint>
#include <string>

namespace platform::dos::fat {

// 0 when the chain of every file and directory starts and stays inside the
// data area, ends in an end mark and shares no cluster with another chain or
// with itself, and no directory names two entries alike; ERR_UNKNOWN_MEDIA
// when one does not; else the error of a read.
// Clusters that no chain holds are no fault: they are only lost room.
Status checkChains(Volume& v);

// The identity of the medium the volume was loaded from. hostPath names the
// image file or device that holds it (empty: none to tell apart). 0 or the
// error of a read.
Status identifyMedium(Volume& v, const std::string& hostPath, MediumIdentity& id);
// For a medium that cannot be read: only what tells the host file or device
// that holds it from another.
void identifyHolder(const std::string& hostPath, MediumIdentity& id);

} // namespace platform::dos::fat
