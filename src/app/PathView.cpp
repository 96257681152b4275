#include "app/PathView.h"

#include "preview/Mat4.h"
#include "preview/MotionDetail.h"
#include "preview/Scene.h"
#include "preview/SegmentColouring.h"
#include "preview/Shading.h"
#include "model/SplitWork.h"
#include "preview/ViewFit.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QVector3D>
#include <QWheelEvent>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>

namespace {

// A hidden segment is drawn with the others (a frame at rest draws the
// segments as they lie) but its alpha 0 puts both ends outside the clip
// volume, so nothing of it is rasterised.
// The shade: (nearest depth, farthest depth, brightness at the farthest);
// the same rule as depthShade (Shading.h), with the eye depth taken from w.
const char* const kVertexShaderCore = R"(#version 330 core
in vec3 position;
in vec4 colour;
uniform mat4 mvp;
uniform vec3 shade;
out vec4 vColour;
void main() {
    vec4 p = mvp * vec4(position, 1.0);
    float t = shade.y > shade.x ? clamp((p.w - shade.x) / (shade.y - shade.x), 0.0, 1.0) : 0.0;
    vColour = vec4(colour.rgb * (1.0 + t * (shade.z - 1.0)), colour.a);
    gl_Position = colour.a == 0.0 ? vec4(2.0, 2.0, 2.0, 1.0) : p;
}
)";

const char* const kFragmentShaderCore = R"(#version 330 core
in vec4 vColour;
out vec4 fragColour;
void main() {
    fragColour = vColour;
}
)";

// The same for compatibility and ES 2 contexts.
const char* const kVertexShaderLegacy = R"(attribute highp vec3 position;
attribute lowp vec4 colour;
uniform highp mat4 mvp;
uniform highp vec3 shade;
varying lowp vec4 vColour;
void main() {
    highp vec4 p = mvp * vec4(position, 1.0);
    highp float t = shade.y > shade.x ? clamp((p.w - shade.x) / (shade.y - shade.x), 0.0, 1.0) : 0.0;
    vColour = vec4(colour.rgb * (1.0 + t * (shade.z - 1.0)), colour.a);
    gl_Position = colour.a == 0.0 ? vec4(2.0, 2.0, 2.0, 1.0) : p;
}
)";

const char* const kFragmentShaderLegacy = R"(varying lowp vec4 vColour;
void main() {
    gl_FragColor = vColour;
}
)";

// Gives `buffer` (bound) a store of `bytes` bytes written by fill(void*).
// Where the GL maps buffers, fill writes the store in place: a large path
// then needs no copy of its own and no second pass over it.
template <class Fill>
void fillBuffer(QOpenGLBuffer& buffer, std::size_t bytes, Fill&& fill) {
    buffer.allocate(static_cast<int>(bytes));
    if (bytes == 0) return;
    if (void* store = buffer.map(QOpenGLBuffer::WriteOnly)) {
        fill(store);
        // False when the store was lost meanwhile (a display mode change):
        // it is written again below.
        if (buffer.unmap()) return;
    }
    const auto scratch = std::make_unique_for_overwrite<std::byte[]>(bytes);
    fill(scratch.get());
    buffer.allocate(scratch.get(), static_cast<int>(bytes));
}

// The vertices of one batch of a frame at rest: whole segments.
constexpr int kBatchVertices = 1 << 17;
static_assert(kBatchVertices % 2 == 0);

QMatrix4x4 toQt(const pigmenta::Mat4& m) {
    // QMatrix4x4's float constructor takes rows; ours is stored by columns.
    return QMatrix4x4(m.data()).transposed();
}

}  // namespace

PathView::PathView(pigmenta::WorkingState& state, QWidget* parent) : QOpenGLWidget(parent), state_(state) {
    setMinimumSize(16, 16);
    rest_ = new QTimer(this);
    rest_->setSingleShot(true);
    rest_->setInterval(kRestMs);
    connect(rest_, &QTimer::timeout, this, [this] {
        moving_ = false;
        update();
    });
}

void PathView::cameraMoved() {
    moving_ = true;
    rest_->start();
    update();
}

PathView::~PathView() {
    // Here, while the whole view still exists: the context's own end comes
    // later, in the base class's destructor.
    releaseGL();
}

void PathView::setSettingsProvider(std::function<pigmenta::PreviewSettings()> provider) {
    provider_ = std::move(provider);
}

void PathView::pathLoaded() {
    pathDirty_ = true;
    coloursDirty_ = true;
    // The print itself, without the places the nozzle only jumps to.
    state_.rig.fit(pigmenta::printBox(state_.list_punti), height() > 0 ? double(width()) / height() : 1.0);
    update();
    emit loaded();
    emit coloursChanged();
}

void PathView::requestRedraw() {
    coloursDirty_ = true;
    update();
    emit coloursChanged();
}

void PathView::setLayerView(std::int32_t lastLayer, bool dim) {
    lastLayer_ = lastLayer;
    dim_ = dim;
    requestRedraw();
}

void PathView::fitCamera() {
    state_.rig.refit(height() > 0 ? double(width()) / height() : 1.0);
    // The fitted pose is a place to rest at: drawn whole at once.
    rest_->stop();
    moving_ = false;
    update();
}

pigmenta::PreviewSettings PathView::previewSettings() const {
    pigmenta::PreviewSettings s;
    if (provider_) {
        s = provider_();
    } else {
        s.inizio = 0;
        s.fine = -1;
        s.coloreA = state_.coloreA;
        s.coloreB = state_.coloreB;
        s.modello = state_.modello;
    }
    s.ultimoLayer = lastLayer_;
    s.attenua = dim_;
    return s;
}

float PathView::cameraX() const { return state_.rig.cameraX; }

void PathView::setCameraX(float x) {
    state_.rig.cameraX = x;
    cameraMoved();
}

float PathView::cameraY() const { return state_.rig.cameraY; }

void PathView::setCameraY(float y) {
    state_.rig.cameraY = y;
    cameraMoved();
}

void PathView::initializeGL() {
    // A new context (first show, or the widget moved to another window):
    // everything is uploaded again.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PathView::releaseGL, Qt::UniqueConnection);
    initializeOpenGLFunctions();

    const bool core = context()->format().profile() == QSurfaceFormat::CoreProfile;
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, core ? kVertexShaderCore : kVertexShaderLegacy);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                      core ? kFragmentShaderCore : kFragmentShaderLegacy);
    program_->bindAttributeLocation("position", 0);
    program_->bindAttributeLocation("colour", 1);
    if (!program_->link()) qWarning("PathView: shader program failed: %s", qPrintable(program_->log()));
    positionAttribute_ = 0;
    colourAttribute_ = 1;
    mvpUniform_ = program_->uniformLocation("mvp");
    shadeUniform_ = program_->uniformLocation("shade");

    // The background: a quad over the whole view, darker at the top.
    backgroundVao_.create();
    const float corners[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const std::uint32_t bottom = pigmenta::toVertexColour(pigmenta::kBackgroundBottom, pigmenta::kBackgroundBottom,
                                                          pigmenta::kBackgroundBottom, 255);
    const std::uint32_t top = pigmenta::toVertexColour(pigmenta::kBackgroundTop, pigmenta::kBackgroundTop,
                                                       pigmenta::kBackgroundTop, 255);
    const std::uint32_t cornerColours[] = {bottom, bottom, top, top};
    backgroundPositions_.create();
    backgroundPositions_.bind();
    backgroundPositions_.allocate(corners, sizeof corners);
    backgroundColours_.create();
    backgroundColours_.bind();
    backgroundColours_.allocate(cornerColours, sizeof cornerColours);
    backgroundColours_.release();

    gridVao_.create();
    pathVao_.create();

    const pigmenta::GridLines grid = pigmenta::gridLines();
    gridPositions_.create();
    gridPositions_.bind();
    gridPositions_.allocate(grid.positions.data(), static_cast<int>(grid.positions.size() * sizeof(float)));
    gridColours_.create();
    gridColours_.bind();
    gridColours_.allocate(grid.colours.data(), static_cast<int>(grid.colours.size() * sizeof(std::uint32_t)));
    gridColours_.release();
    gridVertices_ = static_cast<int>(grid.colours.size());

    pathPositions_.create();
    pathPositions_.setUsagePattern(QOpenGLBuffer::StaticDraw);
    pathColours_.create();
    pathColours_.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    pathIndices_.create();
    pathIndices_.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    pathVertexCount_ = 0;
    pathDirty_ = true;
    coloursDirty_ = true;
}

void PathView::releaseGL() {
    if (program_ == nullptr) return;
    makeCurrent();
    backgroundPositions_.destroy();
    backgroundColours_.destroy();
    backgroundVao_.destroy();
    gridPositions_.destroy();
    gridColours_.destroy();
    pathPositions_.destroy();
    pathColours_.destroy();
    pathIndices_.destroy();
    gridVao_.destroy();
    pathVao_.destroy();
    program_.reset();
    pathVertexCount_ = 0;
    doneCurrent();
    QObject::disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &PathView::releaseGL);
}

void PathView::uploadPath() {
    const pigmenta::PointList& points = state_.list_punti;
    pathDirty_ = false;
    coloursDirty_ = true;
    pathPoints_ = points.size();
    // GL counts bytes in an int, and a segment takes 24 bytes of positions: a
    // path beyond that is not drawn rather than failing in the middle of a paint.
    if (points.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 24)) {
        qWarning("PathView: %zu points are too many to draw", points.size());
        segmentEnds_.clear();
    } else {
        segmentEnds_ = pigmenta::drawableSegments(points);
    }

    // segmentPositions writes every float: no zero-filling first, which for
    // a large print costs as much as the positions themselves.
    const std::size_t floats = 6 * segmentEnds_.size();
    pathPositions_.bind();
    fillBuffer(pathPositions_, floats * sizeof(float), [&](void* store) {
        pigmenta::segmentPositions(points, segmentEnds_, std::span<float>(static_cast<float*>(store), floats));
    });
    pathPositions_.release();

    // Written in full by the passes that fill them: no zero-filling first.
    segmentLayers_ = std::make_unique_for_overwrite<std::int32_t[]>(segmentEnds_.size());
    segmentColours_ = std::make_unique_for_overwrite<std::uint32_t[]>(segmentEnds_.size());
    pigmenta::splitWork(segmentEnds_.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) segmentLayers_[i] = points[segmentEnds_[i] - 1].Layer;
    });
}

void PathView::colourPath() {
    const pigmenta::PreviewSettings s = previewSettings();
    const std::size_t segments = segmentEnds_.size();
    const std::span<std::uint32_t> colours(segmentColours_.get(), segments);
    pigmenta::colourSegments(state_.list_punti, state_.colori, segmentEnds_, s, colours);
    // Both ends of a line carry its colour.
    pathColours_.bind();
    fillBuffer(pathColours_, 2 * segments * sizeof(std::uint32_t), [&](void* store) {
        auto* const vertexColours = static_cast<std::uint32_t*>(store);
        pigmenta::splitWork(segments, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) vertexColours[2 * i] = vertexColours[2 * i + 1] = colours[i];
        });
    });
    pathColours_.release();
    pathVertexCount_ = static_cast<int>(2 * pigmenta::drawnEnd(colours));
    // Listed at the first frame of a move, not for a load or an edit.
    motionDirty_ = true;
    coloursDirty_ = false;
}

void PathView::listMotion() {
    const std::size_t segments = segmentEnds_.size();
    motionListed_ = pigmenta::listMotionVertices(std::span<const std::uint32_t>(segmentColours_.get(), segments),
                                                 std::span<const std::int32_t>(segmentLayers_.get(), segments),
                                                 pigmenta::kMotionSegments, motionVertices_);
    if (motionListed_) {
        QOpenGLVertexArrayObject::Binder binder(&pathVao_);
        pathIndices_.bind();
        pathIndices_.allocate(motionVertices_.data(), static_cast<int>(motionVertices_.size() * sizeof(std::uint32_t)));
    }
    motionDirty_ = false;
}

void PathView::bindLines(QOpenGLVertexArrayObject& vao, QOpenGLBuffer& positions, QOpenGLBuffer& colours) {
    vao.bind();
    positions.bind();
    program_->enableAttributeArray(positionAttribute_);
    program_->setAttributeBuffer(positionAttribute_, GL_FLOAT, 0, 3, 0);
    colours.bind();
    program_->enableAttributeArray(colourAttribute_);
    glVertexAttribPointer(static_cast<GLuint>(colourAttribute_), 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
    colours.release();
}

void PathView::paintGL() {
    if (program_ == nullptr) return;
    // A path replaced without pathLoaded would leave stale positions behind.
    if (state_.list_punti.size() != pathPoints_) pathDirty_ = true;
    if (pathDirty_) uploadPath();
    if (coloursDirty_) colourPath();
    if (moving_ && motionDirty_) listMotion();

    glClearColor(pigmenta::kBackgroundTop / 255.0f, pigmenta::kBackgroundTop / 255.0f,
                 pigmenta::kBackgroundTop / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const qreal ratio = devicePixelRatio();
    const int w = static_cast<int>(width() * ratio), h = static_cast<int>(height() * ratio);
    const pigmenta::Mat4 viewProjection =
        pigmenta::projectionMatrix(h > 0 ? double(w) / h : 1.0) * state_.rig.viewMatrix();

    program_->bind();
    // The background and the grid lie under everything, unshaded: no depth
    // test, no depth written. The background is opaque: no blending, which
    // would read back every pixel of the view.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    program_->setUniformValue(shadeUniform_, QVector3D(0, 0, 1));
    program_->setUniformValue(mvpUniform_, QMatrix4x4());
    bindLines(backgroundVao_, backgroundPositions_, backgroundColours_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    backgroundVao_.release();

    glEnable(GL_BLEND);
    // Blend the colour only: the widget's own alpha stays opaque.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    program_->setUniformValue(mvpUniform_, toQt(viewProjection * pigmenta::gridNodeMatrix()));
    bindLines(gridVao_, gridPositions_, gridColours_);
    glDrawArrays(GL_LINES, 0, gridVertices_);
    gridVao_.release();

    if (pathVertexCount_ > 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        float nearest = 0, farthest = 0;
        state_.rig.modelDepths(nearest, farthest);
        program_->setUniformValue(shadeUniform_, QVector3D(nearest, farthest, pigmenta::kFarShade));
        // Every line drawn is opaque (hidden ones fall outside the view).
        glDisable(GL_BLEND);
        program_->setUniformValue(mvpUniform_, toQt(viewProjection * pigmenta::pathNodeMatrix()));
        bindLines(pathVao_, pathPositions_, pathColours_);
        if (moving_ && motionListed_) {
            // Without a vertex array object the index buffer is not remembered.
            if (!pathVao_.isCreated()) pathIndices_.bind();
            glDrawElements(GL_LINES, static_cast<int>(motionVertices_.size()), GL_UNSIGNED_INT, nullptr);
            if (!pathVao_.isCreated()) pathIndices_.release();
        } else {
            // A software GL (llvmpipe) rasterises what has been flushed on
            // threads of its own while this one sets up the next batch; drawn
            // at once, the whole path would be set up before any of it is
            // rasterised. To a GPU a flush costs next to nothing.
            for (int at = 0; at < pathVertexCount_; at += kBatchVertices) {
                const int count = std::min(kBatchVertices, pathVertexCount_ - at);
                glDrawArrays(GL_LINES, at, count);
                if (at + count < pathVertexCount_) glFlush();
            }
        }
        pathVao_.release();
    }
    program_->release();
}

void PathView::mousePressEvent(QMouseEvent* event) { emit mousePressed(event->position(), event->buttons()); }

void PathView::mouseMoveEvent(QMouseEvent* event) { emit mouseMoved(event->position(), event->buttons()); }

void PathView::wheelEvent(QWheelEvent* event) { emit wheelTurned(event->angleDelta().y()); }
