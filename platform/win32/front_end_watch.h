// Whether the front end's window that a run reports to has gone.
#ifndef ORVANE_PLATFORM_WIN32_FRONT_END_WATCH_H
#define ORVANE_PLATFORM_WIN32_FRONT_END_WATCH_H

namespace platform {

// True once a notification found the window it had reached before gone:
// the run then stops as on a break.
bool frontEndWindowGone();

}  // namespace platform

#endif
