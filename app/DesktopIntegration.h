#pragma once
// What a desktop program is expected to do at start: answer --help and
// --version, speak the user's language in Qt's own texts, and name its
// icon and desktop entry.

#include <QCoreApplication>
#include <QString>

/// The name of the installed desktop entry without ".desktop"; Wayland
/// compositors find the entry (and so the icon) through it.
QString DesktopFileName();

/// Handles the command line before any window exists (no display is needed
/// for it): --help and --version print and end the program with status 0,
/// an unknown option with status 1; an argument returns 1, no arguments -1
/// (the program is to start).
int HandleCommandLine(int argc, char** argv);

class QTranslator;

/// Installs Qt's own translations for the system locale (standard buttons,
/// Qt's dialogs); the program's texts are not translated. Returns the
/// installed translator (owned by `app`), nullptr when the locale has none
/// or they are not installed.
QTranslator* LoadQtTranslations(QCoreApplication& app);

/// The desktop file name and the window icon: the theme's "sortelka", else
/// the icons built into the program.
void SetDesktopIdentity();

/// Both of the above, for the program's start.
void FollowDesktopConventions(QCoreApplication& app);
