#pragma once
// Qt's own warnings (a missing XDG_RUNTIME_DIR, a compositor that refuses
// to raise a window) go to the opt-in log, not to stderr. A fatal message
// is still printed before Qt ends the program.

void RouteQtMessagesToLog();
