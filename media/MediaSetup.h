#pragma once
// What the program entry does for the media layer around creating the
// QApplication.

namespace media {

/// Before the QApplication exists: shares OpenGL contexts between windows
/// (Qt::AA_ShareOpenGLContexts), so that an OpenGL video pane keeps its
/// renderer when it moves into its full-screen window. Without it the panes
/// draw in software. Also quietens the audio libraries that the engine loads
/// (before any thread exists that could read the environment).
void PrepareApplication();

/// Right after the QApplication exists: sets LC_NUMERIC to "C", which mpv
/// requires (Qt sets the user's locale). MpvGraph also does this before it
/// creates an engine.
void ApplicationCreated();

/// PipeWire and ALSA print on stderr by themselves (no daemon's client
/// configuration, no sound card), past the engine's log. Their messages go
/// to the opt-in log instead: ALSA's through its error handler, PipeWire's
/// are turned off through its own PIPEWIRE_DEBUG unless the user set it.
void QuietenAudioLibraries();

}  // namespace media
