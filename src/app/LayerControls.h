// The layer controls laid over the right edge of the 3D view, as slicers'
// previews have them: a vertical slider that shows the layers up to the
// chosen one, a legend with the number of the layer under the slider and the
// colour each tool prints it in, and a check box ("Attenua") that dims the
// layers outside the range being edited.
//
// Controls, by objectName: "LayerSlider" (QSlider, bottom = layer 0),
// "LayerLegend" (QLabel), "CheckAttenua" (QCheckBox, ticked at start). The
// slider is disabled until a path is loaded; each load sets it to the last
// layer, which shows every layer.
#pragma once

#include "model/WorkingState.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <optional>

class PathView;
class QCheckBox;
class QLabel;
class QSlider;

class LayerControls : public QWidget {
    Q_OBJECT
public:
    // Becomes a child of `view` and keeps to its right edge; reads the loaded
    // path from `state`, which must outlive it.
    LayerControls(const pigmenta::WorkingState& state, PathView* view);

    QSlider* slider() const { return slider_; }
    QCheckBox* dimming() const { return dim_; }
    QLabel* legend() const { return legend_; }

    // The colour the legend shows for `tool` (0 or 1) on the slider's layer
    // (brought up to date once the events queued by a change have run):
    // the display colour of the first point of that tool on that layer, with
    // the pending edit previewed; none when the layer has no such point.
    std::optional<QColor> legendColour(int tool) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pathLoaded();
    void layerViewChanged();
    Q_SLOT void updateLegend();
    void place();

    const pigmenta::WorkingState& state_;
    PathView* view_;
    QLabel* legend_;
    QSlider* slider_;
    QCheckBox* dim_;
    std::array<std::optional<QColor>, 2> legendColours_;
};
