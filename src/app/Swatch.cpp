/*
 * Paints a flat fill with a faint outline and turns mouse events into signals. A click counts only
 * when the left button is both pressed and released inside.
 */
#include "app/Swatch.h"

#include <QMouseEvent>
#include <QPainter>

Swatch::Swatch(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);  // hover read-outs need moves without a button
    setCursor(Qt::PointingHandCursor);
}

void Swatch::setFill(QColor colour) {
    // Repaints only when the colour changes.
    if (colour == fill_) return;
    fill_ = colour;
    update();
}

void Swatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    p.setPen(QColor(0, 0, 0, 60));
    // Shrunk by one pixel so the outline's right and bottom edges fall inside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void Swatch::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
}

void Swatch::mouseReleaseEvent(QMouseEvent* e) {
    if (pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    pressed_ = false;
}

void Swatch::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit doubleClicked();
}

void Swatch::mouseMoveEvent(QMouseEvent*) { emit hovered(); }

void Swatch::leaveEvent(QEvent*) { emit left(); }
