// The 3D view of the tool path (placeholder until the path drawing lands).
#pragma once

#include "model/WorkingState.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

class PathView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    PathView(pigmenta::WorkingState& state, QWidget* parent = nullptr);

    // A new path was loaded: its positions go to the GPU at the next paint.
    void pathLoaded() { update(); }
    // Recolour the path at the next paint and draw again.
    void requestRedraw() { update(); }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    pigmenta::WorkingState& state_;
};
