#pragma once
// The widget border of the code page: control texts are cp1251 bytes on
// our side and QString on Qt's.

#include <QString>
#include <string>
#include <string_view>

class QLineEdit;

QString ToQt(std::string_view cp1251);
std::string FromQt(const QString& text);

/// A Russian text written in UTF-8 in the source, as the widget shows it
/// once it has been held as cp1251 like every other text.
QString Ru(const char* utf8);

/// Lets into an edit box only what cp1251 can hold, so that no character
/// silently becomes "?": an edit (a key, a paste, a drop) that brings in a
/// character cp1251 lacks is refused whole; line breaks and other control
/// characters that an edit brings in are dropped. Either way the box beeps
/// once. The box also takes texts of any length.
void GuardTextBox(QLineEdit* box);

/// Sets a box to a text the program holds (control characters and all).
void SetBoxText(QLineEdit* box, std::string_view cp1251);
