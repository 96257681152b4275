// The dialogs the window opens. Each is a replaceable function so that tests
// can answer a dialog without a person.
#pragma once

#include <QString>
#include <functional>

class QWidget;

struct Dialogs {
    // The file to open, or an empty text when the user cancels.
    std::function<QString(QWidget* parent)> openGcode;
    // The file to write, or an empty text when the user cancels.
    std::function<QString(QWidget* parent)> saveGcode;
    // Shows an error's message; the window stays usable.
    std::function<void(QWidget* parent, const QString& message)> showError;

    // The platform's own dialogs.
    static Dialogs standard();
};
