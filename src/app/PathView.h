// The 3D view of the tool path (Viewport3D1): the floor grid and the path as
// coloured lines over a neutral grey gradient, seen through the camera rig
// held in the working state. Each line keeps its planned colour, darkened
// with its distance from the camera (never shifted in hue), so that the
// layers read as a surface.
//
// Positions go to the GPU once per load (pathLoaded); the colouring pass runs
// once per redraw request (requestRedraw) and uploads the colours; a camera
// move only draws again (cameraMoved), the shading being worked out on the
// GPU. Both uploads happen at the next paint. While the camera moves, a frame
// draws only the segments of every k-th layer (listMotionVertices, about
// kMotionSegments of them); once it has rested for kRestMs the whole path is
// drawn again. Mouse presses, moves and wheel turns are passed on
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
#include <QTimer>

#include <cstdint>
#include <functional>
#include <limits>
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
    // Releases the GL resources with the view's own context current.
    ~PathView() override;

    // Reads the editor and view controls; called once per colouring pass,
    // from inside a paint, so it must not throw. Without one, nothing is
    // previewed: the points' own colours at sensitivity 10 in the state's
    // palette model.
    void setSettingsProvider(std::function<pigmenta::PreviewSettings()> provider);

    // A new path is in state.list_punti: the camera is fitted to it (one walk
    // over the path), its positions are uploaded at the next paint, followed
    // by a colouring pass; then `loaded` is emitted.
    void pathLoaded();

    // Something the colours or the length filter depend on has changed: the
    // next paint runs the colouring pass once and uploads its colours;
    // `coloursChanged` is emitted.
    void requestRedraw();

    // The layer slider and the dimming check box: segments of layers above
    // `lastLayer` are hidden, and with `dim` the layers outside the range
    // being edited are dimmed. Requests a redraw.
    void setLayerView(std::int32_t lastLayer, bool dim);

    // What the next colouring pass uses: the provider's settings (or the
    // defaults described at setSettingsProvider) with the layer view.
    pigmenta::PreviewSettings previewSettings() const;

    // The camera back to the pose fitted to the loaded path, for this view's
    // current shape.
    void fitCamera();

    // The camera has moved: draw again, lighter until it rests.
    void cameraMoved();
    // True from a camera move until the camera has rested for kRestMs.
    bool moving() const { return moving_; }
    static constexpr int kRestMs = 250;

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
    // After pathLoaded has fitted the camera.
    void loaded();
    // After requestRedraw (and pathLoaded).
    void coloursChanged();

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Frees every GL resource of the view with its context current, and stops
    // listening for that context's end; safe to call more than once.
    void releaseGL();
    void uploadPath();
    void colourPath();
    void listMotion();
    void bindLines(QOpenGLVertexArrayObject& vao, QOpenGLBuffer& positions, QOpenGLBuffer& colours);

    pigmenta::WorkingState& state_;
    std::function<pigmenta::PreviewSettings()> provider_;
    std::int32_t lastLayer_ = std::numeric_limits<std::int32_t>::max();
    bool dim_ = false;

    // Since the last load: the end index of every segment, and the size of
    // the path they were taken from.
    std::vector<std::uint32_t> segmentEnds_;
    std::unique_ptr<std::int32_t[]> segmentLayers_;  // the layer of each, for lighter frames
    std::size_t pathPoints_ = 0;
    // The colour of each segment, from the last colouring pass.
    std::unique_ptr<std::uint32_t[]> segmentColours_;
    // What a frame during a camera move draws, when it is not what a frame at
    // rest draws.
    std::vector<std::uint32_t> motionVertices_;
    bool motionListed_ = false;
    bool motionDirty_ = true;  // the colours changed since motionVertices_ was listed

    bool pathDirty_ = true;
    bool coloursDirty_ = true;

    std::unique_ptr<QOpenGLShaderProgram> program_;
    int mvpUniform_ = -1;
    int shadeUniform_ = -1;
    int positionAttribute_ = -1;
    int colourAttribute_ = -1;
    QOpenGLVertexArrayObject gridVao_;
    QOpenGLBuffer gridPositions_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer gridColours_{QOpenGLBuffer::VertexBuffer};
    int gridVertices_ = 0;
    QOpenGLVertexArrayObject backgroundVao_;
    QOpenGLBuffer backgroundPositions_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer backgroundColours_{QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject pathVao_;
    QOpenGLBuffer pathPositions_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer pathColours_{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer pathIndices_{QOpenGLBuffer::IndexBuffer};
    int pathVertexCount_ = 0;  // drawn by a frame at rest, from the first
    bool moving_ = false;
    QTimer* rest_ = nullptr;
};
