// Must not compile: a status dropped unread, through a virtual call, which
// GCC lets pass when only the function is [[nodiscard]].
#include "platform/dos/drive.h"

void dropped(platform::dos::File& f) {
    f.commit();
}
