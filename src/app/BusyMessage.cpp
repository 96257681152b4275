#include "app/BusyMessage.h"

#include <QCoreApplication>
#include <QLabel>

BusyMessage::BusyMessage(QLabel* label, const QString& text) : label_(label) {
    label_->setText(text);
    label_->show();
    label_->raise();
    // One pass over pending events so the message is drawn; the work that
    // follows does not yield.
    QCoreApplication::processEvents();
}

BusyMessage::~BusyMessage() { label_->hide(); }
