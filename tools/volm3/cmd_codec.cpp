#include "commands.h"

namespace volm3 {
int RunCompose(const Arguments&) { return 0; }
int RunParse(const Arguments&) { return 0; }
}  // namespace volm3
