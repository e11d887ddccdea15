#pragma once
// A run of Qt without a display, the same for the window tests and the screenshot programs.

namespace offscreen {

// Call before the application object exists: selects the offscreen platform, gives the
// dialogs a scratch configuration folder for their placement (removed when the program
// ends), and drops the complaint the platform makes for every window about size hints.
void PrepareRun();

} // namespace offscreen
