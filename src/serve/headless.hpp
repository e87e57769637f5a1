// `kestrova [files...]` where no window can be opened: the files go to a
// running instance (the window or `kestrova serve`) when there is one;
// otherwise the application core runs without a page until SIGINT or SIGTERM.
#pragma once

#include <string>
#include <vector>

namespace serve {

// The process exit status: 0 after a handover or a clean stop, 1 when the
// start failed (the failure has been written to standard error).
int RunHeadless(const std::vector<std::string>& files);

}  // namespace serve
