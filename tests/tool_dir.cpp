// Test programs are built away from tornelix and its helpers: Z: takes
// FORMAT.COM and COMMAND.COM from the build tree's output folder.
#include "platform/dos/fat/fat.h"

namespace {
const bool g_toolDirectorySet = [] {
    platform::dos::fat::setToolDirectory(TORNELIX_TOOL_DIR);
    return true;
}();
} // namespace
