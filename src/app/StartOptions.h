// What the window takes from its command line, and the language of its texts.
//   pigmenta [FILE.gcode] [--plan PLAN.json] [--lang it|en]
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

struct StartOptions {
    QString gcode;     // a G-code file to load at start, or empty
    QString plan;      // a plan to open after it, or empty
    QString language;  // "it", "en" or empty (follow the system)
    QString error;     // not empty when the arguments are wrong: nothing else is set then
};

// Reads the arguments (`arguments` starts with the program's name). Qt's own
// one-dash options (-platform offscreen, -style fusion, ...) are skipped.
StartOptions parseStartOptions(const QStringList& arguments);

enum class Language { Italian, English };

// "it" and "en" choose; otherwise the system locale does: Italian for an
// Italian locale and for the C/POSIX locale, English for every other one.
Language chooseLanguage(const QString& option, const QLocale& system);

// Makes `language` the language of the texts created from now on. Italian is
// the language of the source texts; English comes from the translation built
// into the program. False when that translation cannot be loaded.
bool installLanguage(Language language);
