/*
 * Builds the layer overlay on a PathView and keeps it in step with the view. The slider and the
 * check box feed setLayerView. A load resets the slider's range from the state's layer count. Each
 * coloursChanged refreshes the legend later, through a queued call. The widget reads the shared
 * working state but never writes to it, and an event filter on the view's resizes keeps the
 * overlay on the view's right edge.
 */
#include "app/LayerControls.h"

#include "app/PathView.h"
#include "colour/DisplayColour.h"
#include "preview/SegmentColouring.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <limits>

namespace {
// The overlay's width in pixels, and its gap from the view's top, bottom and right edges.
constexpr int kWidth = 86;
constexpr int kMargin = 4;
}  // namespace

LayerControls::LayerControls(const pigmenta::WorkingState& state, PathView* view)
    : QWidget(view), state_(state), view_(view) {
    setObjectName(QStringLiteral("LayerControls"));
    legend_ = new QLabel(this);
    legend_->setObjectName(QStringLiteral("LayerLegend"));
    legend_->setTextFormat(Qt::RichText);
    legend_->setAlignment(Qt::AlignCenter);
    slider_ = new QSlider(Qt::Vertical, this);
    slider_->setObjectName(QStringLiteral("LayerSlider"));
    // The range stays 0 to 0 and the slider stays disabled until pathLoaded runs; while it is
    // disabled the legend shows "Layer –".
    slider_->setRange(0, 0);
    slider_->setEnabled(false);
    slider_->setToolTip(tr("Layer mostrati"));
    dim_ = new QCheckBox(tr("Attenua"), this);
    dim_->setObjectName(QStringLiteral("CheckAttenua"));
    dim_->setChecked(true);
    dim_->setToolTip(tr("Attenua i layer fuori dall'intervallo"));
    // Light text on a dark strip: readable over any part of the view.
    setStyleSheet(QStringLiteral("QLabel, QCheckBox { color: white; background: rgba(40, 40, 40, 170);"
                                 " border-radius: 3px; padding: 2px; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(legend_);
    column->addWidget(slider_, 1, Qt::AlignHCenter);
    column->addWidget(dim_);

    connect(slider_, &QSlider::valueChanged, this, [this] { layerViewChanged(); });
    connect(dim_, &QCheckBox::toggled, this, [this] { layerViewChanged(); });
    connect(view_, &PathView::loaded, this, [this] { pathLoaded(); });
    // Queued: several requests in one handler make one update, and none
    // arrives once the window is being taken down.
    connect(view_, &PathView::coloursChanged, this, &LayerControls::updateLegend, Qt::QueuedConnection);
    // Resizes of the view reach eventFilter, which calls place so the overlay follows the new
    // width and height.
    view_->installEventFilter(this);
    place();
    updateLegend();
}

bool LayerControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void LayerControls::place() {
    // For an 800×600 view the overlay lands at x = 800 − 86 − 4 = 710, y = 4, with size 86×592;
    // the height is clamped at 0 for views under 8 pixels tall.
    setGeometry(view_->width() - kWidth - kMargin, kMargin, kWidth, std::max(0, view_->height() - 2 * kMargin));
}

void LayerControls::pathLoaded() {
    // The top slider value is the layer count minus one, clamped at 0 so that a path with no
    // layers still gives a valid 0-to-0 range.
    const int last = std::max(0, state_.cont_layer - 1);
    {
        // Blocks valueChanged while the range and value are reset, so layerViewChanged runs once,
        // below, rather than once per setter.
        const QSignalBlocker quiet(slider_);
        slider_->setRange(0, last);
        slider_->setValue(last);
    }
    slider_->setEnabled(!state_.list_punti.empty());
    layerViewChanged();
}

void LayerControls::layerViewChanged() {
    // At the top every layer shows, those past the last numbered one too.
    const std::int32_t lastShown =
        slider_->value() >= slider_->maximum() ? std::numeric_limits<std::int32_t>::max() : slider_->value();
    view_->setLayerView(lastShown, dim_->isChecked());
}

std::optional<QColor> LayerControls::legendColour(int tool) const {
    // Any other tool number returns no colour instead of reading outside the two-entry array.
    return tool == 0 || tool == 1 ? legendColours_[static_cast<std::size_t>(tool)] : std::nullopt;
}

void LayerControls::updateLegend() {
    // Cleared first, so a disabled slider or a layer with no index entry leaves no stale colours
    // behind.
    legendColours_ = {};
    const pigmenta::PointList& points = state_.list_punti;
    const int layer = slider_->value();
    if (!slider_->isEnabled()) {
        legend_->setText(QStringLiteral("Layer –"));
        return;
    }
    // The layer's points start at its index entry and run while the layer lasts.
    if (layer >= 0 && static_cast<std::size_t>(layer) < state_.posizione_layer.size()) {
        const pigmenta::PreviewSettings s = view_->previewSettings();
        // The loop starts at the layer's index entry (a negative entry counts as 0) and stops at
        // the first point of another layer or at the end of the list.
        for (auto i = static_cast<std::size_t>(std::max(0, state_.posizione_layer[static_cast<std::size_t>(layer)]));
             i < points.size() && points[i].Layer == layer; ++i) {
            const pigmenta::Punto& p = points[i];
            // Points of tools above 1 are ignored, and only the first point of each tool sets that
            // tool's colour.
            if (p.estrusore > 1 || legendColours_[p.estrusore]) continue;
            pigmenta::coloreMYC scratch;
            legendColours_[p.estrusore] =
                QColor::fromRgba(pigmenta::MYCToAlphaColor(pigmenta::previewMix(p, state_.colori.of(p, i), s, scratch), s.modello));
            if (legendColours_[0] && legendColours_[1]) break;
        }
    }
    QString text = QStringLiteral("Layer %1").arg(layer);
    for (int tool = 0; tool < 2; ++tool)
        if (legendColours_[static_cast<std::size_t>(tool)])
            text += QStringLiteral("<br><span style='color:%1; font-size:16px'>&#9632;</span> E%2")
                        .arg(legendColours_[static_cast<std::size_t>(tool)]->name())
                        .arg(tool);
    legend_->setText(text);
}
