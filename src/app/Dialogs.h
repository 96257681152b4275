// The dialogs the window opens. Each is a replaceable function so that tests
// can answer a dialog without a person.
#pragma once

#include "gcode/OutputSettings.h"

#include <QString>
#include <functional>

class QWidget;

struct Dialogs {
    // The file to open, or an empty text when the user cancels.
    std::function<QString(QWidget* parent)> openGcode;
    // The file to write, or an empty text when the user cancels.
    std::function<QString(QWidget* parent)> saveGcode;
    // The plan file to open or to write (.json), or an empty text on cancel.
    std::function<QString(QWidget* parent)> openPlan;
    std::function<QString(QWidget* parent)> savePlan;
    // Shows an error's message; the window stays usable.
    std::function<void(QWidget* parent, const QString& message)> showError;
    // Shows a warning after a command that still went through.
    std::function<void(QWidget* parent, const QString& message)> showWarning;
    // Asks whether to go on although unsaved changes would be lost: true to go on.
    std::function<bool(QWidget* parent, const QString& question)> confirmDiscard;
    // Shows a text with a title (help, about).
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showInfo;
    // Lets the user edit the output settings; false when cancelled (then
    // `settings` is unchanged).
    std::function<bool(QWidget* parent, pigmenta::OutputSettings& settings)> editOutput;

    // The platform's own dialogs.
    static Dialogs standard();
};
