// Finding a control of the window by its name, without regard to case.
#pragma once

#include <QString>

class QWidget;

// The first widget under `root` whose objectName equals `name` ignoring case,
// or nullptr.
QWidget* findControl(const QWidget* root, const QString& name);
