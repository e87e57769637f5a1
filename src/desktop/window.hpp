// The desktop shell: one GTK window hosting the page in a WebKit web view,
// its menu bar, the single-instance lock, printing and the update dialog.
//
// Threads: GTK and WebKit are used on the main thread only. `startup` runs
// on a thread of its own while the page loads; each bound call runs on a
// worker thread and is answered on the main thread.
#pragma once

#include <string>
#include <vector>

namespace desktop {

// True when a display can be opened (this initialises GTK when it can).
bool DisplayAvailable();

// `kestrova [files...]` with a display: hands the files to a running
// instance and returns 0, or opens the window and runs until it closes
// (status 0; 1 when the start failed and its dialog was dismissed).
// Files given here go to the application unfiltered, one at a time, as
// files the desktop asked to open.
int Main(const std::vector<std::string>& files);

}  // namespace desktop
