#pragma once
// Qt's own warnings (a missing XDG_RUNTIME_DIR) go to the opt-in log. The
// platform plugins' warnings (qt.qpa.*, "could not connect to display")
// and a fatal message go to stderr always, a critical message until the
// window shows: they say why the program cannot start.

void RouteQtMessagesToLog();

/// The window is up: from now on a critical message goes to the log.
void QtMessagesAfterWindowShown();
