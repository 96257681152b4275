// Moving the view: drag, wheel, animated pans, reset to the fitted pose, and the
// sensitivity pair with its starting value for each file.
#include "app/PathView.h"
#include "app/PopupComboBox.h"
#include "app/TForm1.h"
#include "model/ConversionError.h"
#include "model/Rounding.h"
#include "model/TextRoutines.h"
#include "plan/EditorRules.h"
#include "preview/DefaultSensitivity.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QVariantAnimation>

using namespace pigmenta;

void TForm1::Viewport3D1MouseDown(Qt::MouseButtons buttons, QPointF position) {
    // Only the left button counts as a drag; the rig records where the press began.
    state.rig.press(buttons & Qt::LeftButton, float(position.x()), float(position.y()));
}

void TForm1::Viewport3D1MouseMove(Qt::MouseButtons buttons, QPointF position) {
    // move reports whether the camera changed, and only then is the view told to redraw.
    if (state.rig.move(buttons & Qt::LeftButton, float(position.x()), float(position.y()))) Viewport3D1->cameraMoved();
}

void TForm1::Viewport3D1MouseWheel(int delta) {
    state.rig.wheel(delta);
    Viewport3D1->cameraMoved();
}

void TForm1::pan(bool alongX, float step, bool wait) {
    // Each axis has one animation, created on first use and then reused, so clicks on the same
    // axis share it.
    QVariantAnimation*& animation = alongX ? panX_ : panY_;
    float& position = alongX ? state.rig.cameraX : state.rig.cameraY;
    if (!animation) {
        animation = new QVariantAnimation(this);
        // Every pan lasts 200 ms at constant speed, however long the step.
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::Linear);
        // The lambda writes straight into state.rig.cameraX or cameraY through the captured
        // reference, and each new value redraws the view.
        connect(animation, &QVariantAnimation::valueChanged, this, [this, &position](const QVariant& v) {
            position = v.toFloat();
            Viewport3D1->cameraMoved();
        });
    }
    // A click during a running pan: the new end counts from where the camera
    // is now; the running pan jumps to its own end and the new one starts there.
    const float target = position + step;
    // Example: camera at 0, a +1 pan running and now at 0.4; a second +1 click gives target 1.4,
    // the camera jumps to the old end 1, and the new pan runs from 1 to 1.4.
    float from = position;
    if (animation->state() == QAbstractAnimation::Running) {
        from = animation->endValue().toFloat();
        animation->stop();
        position = from;
    }
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->start();
    // With wait, a local event loop runs until the animation stops, so the caller returns only
    // after the pan ends; events are still handled meanwhile.
    if (!wait) return;
    QEventLoop loop;
    connect(animation, &QAbstractAnimation::stateChanged, &loop, [&loop](QAbstractAnimation::State now) {
        if (now == QAbstractAnimation::Stopped) loop.quit();
    });
    loop.exec();
}

// Buttons 2 and 3 pan along X by one unit back and forth, 4 and 5 along Y.
void TForm1::Button2Click() { pan(true, -1, true); }
void TForm1::Button3Click() { pan(true, +1, true); }
void TForm1::Button4Click() { pan(false, -1, false); }
void TForm1::Button5Click() { pan(false, +1, true); }

PreviewSettings TForm1::previewSettings() const {
    PreviewSettings s;
    // The layer bars run upside down: the layer is maximum minus value, so with maximum 120 a bar
    // at 20 means layer 100.
    s.inizio = static_cast<std::int32_t>(roundToInt(bar_da->maximum() - bar_da->value()));
    s.fine = static_cast<std::int32_t>(roundToInt(bar_A->maximum() - bar_A->value()));
    s.gradiente = Check_gradiente->isChecked();
    s.comboColore = ComboColore->currentIndex();
    s.comboEstrusore = Combo_estrusore->currentIndex();
    s.coloreA = state.coloreA;
    s.coloreB = state.coloreB;
    s.sensibilita = bar_sensibilita->value();
    s.modello = state.modello;
    return s;
}

void TForm1::Button6Click() { Viewport3D1->fitCamera(); }

// The view has just fitted the print's box: the sensitivity takes the same box.
void TForm1::Viewport3D1Loaded() { bar_sensibilita->setValue(defaultSensitivity(state.list_punti, state.rig.fittedBox)); }

void TForm1::bar_sensibilitaChange() {
    // state.barra is set while one control updates the other; both handlers return early then, so
    // the bar and Edit1 do not feed each other in a loop.
    if (state.barra) return;
    {
        MuteGuard mute(state.barra);
        // The guard covers only the setText, so the Edit1 handler this triggers returns early and
        // requestRedraw below still runs once.
        Edit1->setText(QString::number(roundToInt(bar_sensibilita->value())));
    }
    requestRedraw();
}

void TForm1::Edit1ChangeTracking() {
    // An empty field is ignored so the user can clear it and type a new number.
    if (state.barra || Edit1->text().isEmpty()) return;
    const std::string text = Edit1->text().toStdString();
    // The typed value is clamped to 0..1000 before the bar is moved: "2500" becomes "1000", "-5"
    // becomes "0"; the second test reads the text again after any first clamp.
    if (StrToInt(text) > 1000) Edit1->setText(QStringLiteral("1000"));
    if (StrToInt(Edit1->text().toStdString()) < 0) Edit1->setText(QStringLiteral("0"));
    {
        MuteGuard mute(state.barra);
        bar_sensibilita->setValue(StrToInt(Edit1->text().toStdString()));
    }
    requestRedraw();
}
