#include "app/PathView.h"

PathView::PathView(pigmenta::WorkingState& state, QWidget* parent)
    : QOpenGLWidget(parent), state_(state) {}

void PathView::initializeGL() { initializeOpenGLFunctions(); }

void PathView::paintGL() {
    glClearColor(100 / 255.0f, 149 / 255.0f, 237 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}
