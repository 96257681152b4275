// A drop-down list that tells when its item list closes.
#pragma once

#include <QComboBox>

class PopupComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void hidePopup() override {
        QComboBox::hidePopup();
        emit popupClosed();
    }

signals:
    void popupClosed();
};
