// Moving the view: drag, wheel, animated pans, reset, and the sensitivity pair.
#include "app/PathView.h"
#include "app/TForm1.h"
#include "model/ConversionError.h"
#include "model/Rounding.h"
#include "model/TextRoutines.h"
#include "plan/EditorRules.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QVariantAnimation>

using namespace pigmenta;

void TForm1::Viewport3D1MouseDown(Qt::MouseButtons buttons, QPointF position) {
    if (!(buttons & Qt::LeftButton)) return;
    auto& rig = state.rig;
    rig.ang_rot = rig.innerRotationX + static_cast<float>(position.y());
    rig.turnAnchor = rig.outerRotationY - static_cast<float>(position.x());
}

void TForm1::Viewport3D1MouseMove(Qt::MouseButtons buttons, QPointF position) {
    if (!(buttons & Qt::LeftButton)) return;
    auto& rig = state.rig;
    rig.innerRotationX = rig.ang_rot - static_cast<float>(position.y());
    rig.outerRotationY = rig.turnAnchor + static_cast<float>(position.x());
    Viewport3D1->update();
}

void TForm1::Viewport3D1MouseWheel(int delta) {
    state.rig.cameraZ = static_cast<float>(state.rig.cameraZ + delta / 120.0);
    Viewport3D1->update();
}

void TForm1::pan(bool alongX, float step, bool wait) {
    QVariantAnimation*& animation = alongX ? panX_ : panY_;
    float& position = alongX ? state.rig.cameraX : state.rig.cameraY;
    if (!animation) {
        animation = new QVariantAnimation(this);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::Linear);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, &position](const QVariant& v) {
            position = v.toFloat();
            Viewport3D1->update();
        });
    }
    // A click during a running pan: the new end counts from where the camera
    // is now; the running pan jumps to its own end and the new one starts there.
    const float target = position + step;
    float from = position;
    if (animation->state() == QAbstractAnimation::Running) {
        from = animation->endValue().toFloat();
        animation->stop();
        position = from;
    }
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->start();
    if (!wait) return;
    QEventLoop loop;
    connect(animation, &QAbstractAnimation::stateChanged, &loop, [&loop](QAbstractAnimation::State now) {
        if (now == QAbstractAnimation::Stopped) loop.quit();
    });
    loop.exec();
}

void TForm1::Button2Click() { pan(true, -1, true); }
void TForm1::Button3Click() { pan(true, +1, true); }
void TForm1::Button4Click() { pan(false, -1, false); }
void TForm1::Button5Click() { pan(false, +1, true); }

void TForm1::Button6Click() {
    state.rig.setStandardPose();
    Viewport3D1->update();
}

void TForm1::bar_sensibilitaChange() {
    if (state.barra) return;
    {
        MuteGuard mute(state.barra);
        Edit1->setText(QString::number(roundToInt(bar_sensibilita->value())));
    }
    requestRedraw();
}

void TForm1::Edit1ChangeTracking() {
    if (state.barra || Edit1->text().isEmpty()) return;
    const std::string text = Edit1->text().toStdString();
    if (StrToInt(text) > 1000) Edit1->setText(QStringLiteral("1000"));
    if (StrToInt(Edit1->text().toStdString()) < 0) Edit1->setText(QStringLiteral("0"));
    {
        MuteGuard mute(state.barra);
        bar_sensibilita->setValue(StrToInt(Edit1->text().toStdString()));
    }
    requestRedraw();
}
