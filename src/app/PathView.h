// The 3D view of the tool path (Viewport3D1): the floor grid and the path as
// coloured lines over a cornflower-blue background, seen through the camera
// rig held in the working state.
//
// Positions go to the GPU once per load (pathLoaded); the colouring pass runs
// once per redraw request (requestRedraw) and uploads the colours and the list
// of segments drawn; a camera move only draws again (update). Both uploads
// happen at the next paint. Mouse presses, moves and wheel turns are passed on
// as signals for the main window's handlers, which change the rig and call
// update(); the wheel event is taken as handled. Child widgets (the arrow
// buttons, the busy label) may be placed inside the view and show over it.
#pragma once

#include "model/WorkingState.h"
#include "preview/PreviewSettings.h"

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PathView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
    // The camera's sideways and vertical position, for the arrow buttons' pan
    // animations; each write redraws.
    Q_PROPERTY(float cameraX READ cameraX WRITE setCameraX)
    Q_PROPERTY(float cameraY READ cameraY WRITE setCameraY)

public:
    // Reads state.rig for the camera and state.list_punti for the path; the
    // state must outlive the view.
    explicit PathView(pigmenta::WorkingState& state, QWidget* parent = nullptr);
    ~PathView() override;

    // Reads the editor and view controls; called once per colouring pass,
    // from inside a paint, so it must not throw. Without one, nothing is
    // previewed: the points' own colours at sensitivity 10 in the state's
    // palette model.
    void setSettingsProvider(std::function<pigmenta::PreviewSettings()> provider);

    // A new path is in state.list_punti: its positions are uploaded at the
    // next paint, followed by a colouring pass.
    void pathLoaded();

    // Something the colours or the length filter depend on has changed: the
    // next paint runs the colouring pass once and uploads its colours.
    void requestRedraw();

    float cameraX() const;
    void setCameraX(float x);
    float cameraY() const;
    void setCameraY(float y);

signals:
    // Position in the view's pixels and the buttons held, the pressed one included.
    void mousePressed(QPointF position, Qt::MouseButtons buttons);
    void mouseMoved(QPointF position, Qt::MouseButtons buttons);
    // Vertical wheel delta, 120 per notch, positive away from the user.
    void wheelTurned(int delta);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void releaseGL();
    void uploadPath();
    void colourPath();
    void bindLines(QOpenGLVertexArrayObject& vao, QOpenGLBuffer& positions, QOpenGLBuffer& colours);

    pigmenta::WorkingState& state_;
    std::function<pigmenta::PreviewSettings()> provider_;

    // Since the last load: the end index of every segment, and the size of
    // the path they were taken from.
    std::vector<std::uint32_t> segmentEnds_;
    std::size_t pathPoints_ = 0;
    // Scratch of the colouring pass, kept between passes.
    std::vector<std::uint32_t> segmentColours_;
    std::vector<std::uint32_t> vertexColours_;
    std::vector<std::uint32_t> drawnVertices_;  // both vertices of every segment drawn

    bool pathDirty_ = true;
    bool coloursDirty_ = true;

    std::unique_ptr<QOpenGLShaderProgram> program_;
    int mvpUniform_ = -1;
    int positionAttribute_ = -1;
    int colourAttribute_ = -1;
    QOpenGLVertexArrayObject gridVao_;
    QOpenGLBuffer gridPositions_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer gridColours_{QOpenGLBuffer::VertexBuffer};
    int gridVertices_ = 0;
    QOpenGLVertexArrayObject pathVao_;
    QOpenGLBuffer pathPositions_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer pathColours_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer pathIndices_{QOpenGLBuffer::IndexBuffer};
    int pathIndexCount_ = 0;
};
