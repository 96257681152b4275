// A small filled rectangle that reports clicks, double clicks, hovering and
// leaving: the palette swatches and the two colour wells.
#pragma once

#include <QColor>
#include <QWidget>

class Swatch : public QWidget {
    Q_OBJECT
public:
    explicit Swatch(QWidget* parent = nullptr);

    void setFill(QColor colour);
    QColor fill() const { return fill_; }

signals:
    void clicked();
    void doubleClicked();
    void hovered();  // on every mouse move over it
    void left();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QColor fill_{139, 69, 19};  // brown until start-up paints it
    bool pressed_ = false;
};
