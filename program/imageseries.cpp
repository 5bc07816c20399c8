// A numbered series of images as the destination: one image made for each
// copy, at the size the format parameters give, and taken away again when its
// copy does not finish.
#include "program/copyengine.h"

#include "alerts/alerts0.h"
#include "platform/dos/dos.h"
#include "platform/rtl/console.h"
#include "program/settings.h"
#include "sysio/keyassgn.h"

namespace TORNELIX {

using namespace platform;

namespace {

constexpr std::int32_t CONDEFAULTBYTES = 1474560;

} // namespace

std::int32_t LFORMATBYTES() {
    const String parms = upper(SFORMATCOMPARMS);
    for (std::size_t at = 1; at <= parms.length();) {
        while (at <= parms.length() && parms.ch(at) == ' ') ++at;
        std::size_t end = at;
        while (end <= parms.length() && parms.ch(end) != ' ') ++end;
        std::string_view word = parms.sv().substr(at - 1, end - at);
        if (word.substr(0, 3) == "/F:")
            if (const std::uint32_t bytes = dos::formatSizeBytes(word.substr(3)))
                return static_cast<std::int32_t>(bytes);
        at = end;
    }
    return CONDEFAULTBYTES;
}

bool FSERIESDEST() {
    bool series = false;
    return dos::isImageSeries(BDESTDRIVE(), series) == 0 && series;
}

bool NEWSERIESIMAGE() {
    std::uint16_t err =
        dos::newSeriesImage(BDESTDRIVE(), static_cast<std::uint32_t>(LFORMATBYTES()), SIMAGENAME);
    switch (err) {
    case 0: FSERIESIMAGEOPEN = true; return true;
    case dos::ERR_DISK_FULL: ALERTS0::SHOWALERT(2, ALERTS0::ALERT8_NOTWRITTEN); break;
    case dos::ERR_NO_MORE_FILES:
        ALERTS0::SAPPALERTSTR = SIMAGENAME;
        ALERTS0::SHOWALERT(2, ALERTS0::ALERT25_SERIESFULL);
        break;
    default: showIoError(err); break;
    }
    return false;
}

void DROPSERIESIMAGE() {
    FSERIESIMAGEOPEN = false;
    // nothing of it is wanted: a failure to remove it leaves a blank image
    (void)dos::removeSeriesImage(BDESTDRIVE());
}

bool FSTOPBETWEENIMAGES() {
    return SYSIO::FSTOPKEYTYPED();
}

} // namespace TORNELIX
