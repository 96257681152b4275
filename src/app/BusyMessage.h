// The busy message over the 3D view while a long operation runs: shown and
// painted before the work starts, hidden when the work ends, also when it
// ends on an error (a stale message would mislead).
#pragma once

#include <QString>

class QLabel;

class BusyMessage {
public:
    BusyMessage(QLabel* label, const QString& text);
    ~BusyMessage();
    BusyMessage(const BusyMessage&) = delete;
    BusyMessage& operator=(const BusyMessage&) = delete;

private:
    QLabel* label_;
};
