#pragma once
// What the program entry does for the media layer around creating the
// QApplication.

namespace media {

/// Before the QApplication exists: shares OpenGL contexts between windows
/// (Qt::AA_ShareOpenGLContexts), so that an OpenGL video pane keeps its
/// renderer when it moves into its full-screen window. Without it the panes
/// draw in software.
void PrepareApplication();

/// Right after the QApplication exists: sets LC_NUMERIC to "C", which mpv
/// requires (Qt sets the user's locale). MpvGraph also does this before it
/// creates an engine.
void ApplicationCreated();

}  // namespace media
