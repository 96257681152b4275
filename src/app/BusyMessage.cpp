#include "app/BusyMessage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>

BusyMessage::BusyMessage(QLabel* label, const QString& text) : label_(label) {
    label_->setText(text);
    label_->show();
    label_->raise();
    // One pass over pending events so the message is drawn; the work that
    // follows does not yield. Clicks wait until the operation is over rather
    // than starting another one inside it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyMessage::~BusyMessage() { label_->hide(); }
