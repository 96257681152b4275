// Moving the view and setting the sensitivity through the real widgets.
#include "app/PathView.h"
#include "app/TForm1.h"
#include "support/WindowTestSupport.h"

#include <QAbstractAnimation>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

// Drives every animation of the application while it lives: time moves only
// when advance() is called.
class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }

    // Animations started since the last call are taken on first: Qt starts
    // them from the event loop, in two posted steps.
    void advance(qint64 ms) {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        now_ += ms;
        QAnimationDriver::advance();
    }
    qint64 elapsed() const override { return now_; }

protected:
    void start() override {
        now_ = 0;
        QAnimationDriver::start();
    }

private:
    qint64 now_ = 0;
};

class Navigation : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TestWindow> window;
    TForm1* form = nullptr;

private slots:
    void init() {
        window = std::make_unique<testsupport::TestWindow>();
        form = &window->form;
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup() { window.reset(); }

    void dragTurnsAndTilts() {
        QWidget* view = form->Viewport3D1;
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), view->mapToGlobal(QPointF(130, 90)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QCOMPARE(form->state.rig.innerRotationX, 5.0f);
        QCOMPARE(form->state.rig.outerRotationY, 300.0f);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(130, 90));
        // Moves without the left button change nothing.
        QMouseEvent free(QEvent::MouseMove, QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &free);
        QCOMPARE(form->state.rig.outerRotationY, 300.0f);
        // A right-button press stores no anchors.
        QTest::mousePress(view, Qt::RightButton, {}, QPoint(0, 0));
        QCOMPARE(form->state.rig.turnAnchor, 270.0f - 100.0f);
    }

    void wheelNotchesZoomByATenthWithinBounds() {
        QWidget* view = form->Viewport3D1;
        auto notches = [view](int n, int delta) {
            for (int i = 0; i < n; ++i) {
                QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(view, &wheel);
            }
        };
        notches(3, 120);  // nearer: 20 * 0.9^3
        QVERIFY(std::abs(form->state.rig.cameraZ + 14.58f) < 1e-3f);
        notches(40, 120);  // never through the target
        QCOMPARE(form->state.rig.cameraZ, -form->state.rig.minDistance());
        notches(80, -120);
        QCOMPARE(form->state.rig.cameraZ, -form->state.rig.maxDistance());
    }

    void pansAnimateAndResetReturnsToTheFittedPose() {
        QTest::mouseClick(form->Button2, Qt::LeftButton);  // waits for its animation
        QCOMPARE(form->state.rig.cameraX, -1.0f);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QCOMPARE(form->state.rig.cameraX, -2.0f);
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        QCOMPARE(form->state.rig.cameraY, 1.0f);
        QTest::mouseClick(form->Button4, Qt::LeftButton);  // returns at once
        QVERIFY(form->state.rig.cameraY > 0.0f);
        QTRY_COMPARE(form->state.rig.cameraY, 0.0f);
        form->state.rig.innerRotationX = 40;
        form->state.rig.cameraZ = -3;
        // Reset: the pose fitted to the model (none loaded: distance 20 about
        // the origin), with the model centred again, so the pans go too.
        QTest::mouseClick(form->Button6, Qt::LeftButton);
        QCOMPARE(form->state.rig.cameraX, 0.0f);
        QCOMPARE(form->state.rig.cameraY, 0.0f);
        QCOMPARE(form->state.rig.innerRotationX, pigmenta::kFitTilt);
        QCOMPARE(form->state.rig.outerRotationY, pigmenta::kFitTurn);
        QCOMPARE(form->state.rig.innerRotationZ, 0.0f);
        QCOMPARE(form->state.rig.cameraZ, -20.0f);
    }

    void aClickDuringAPanCountsFromWhereTheCameraIs() {
        // The pans run on a clock the test moves, not on the wall clock: the
        // second click lands a quarter into the first pan however slow the
        // machine (or a sanitizer build) is.
        ManualAnimationClock clock;
        QTest::mouseClick(form->Button4, Qt::LeftButton);  // up: Y 0 -> -1 over 200 ms, returns at once
        clock.advance(50);
        const float atClick = form->state.rig.cameraY;
        QCOMPARE(atClick, -0.25f);
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QCOMPARE(form->state.rig.cameraY, -1.0f);  // jumped to the first pan's end
        clock.advance(100);
        QVERIFY(form->state.rig.cameraY < -1.0f && form->state.rig.cameraY > atClick - 1);
        clock.advance(200);
        QCOMPARE(form->state.rig.cameraY, atClick - 1);
    }

    void sensitivityPair() {
        struct Case {
            QString typed;
            QString text;
            int bar;
        };
        const Case cases[] = {
            {QStringLiteral("5000"), QStringLiteral("1000"), 1000},
            {QStringLiteral("-3"), QStringLiteral("0"), 0},
            {QStringLiteral("37"), QStringLiteral("37"), 37},
            {QString(), QString(), 37},  // emptying changes nothing
        };
        for (const Case& c : cases) {
            form->Edit1->setText(c.typed);
            QCOMPARE(form->Edit1->text(), c.text);
            QCOMPARE(form->bar_sensibilita->value(), c.bar);
        }
        QVERIFY(window->errors.isEmpty());
        form->Edit1->setText(QStringLiteral("1.5"));
        QCOMPARE(window->errors, QStringList{QStringLiteral("'1.5' is not a valid integer value")});
        QCOMPARE(form->Edit1->text(), QStringLiteral("1.5"));
        QCOMPARE(form->bar_sensibilita->value(), 37);
        form->bar_sensibilita->setValue(250);
        QCOMPARE(form->Edit1->text(), QStringLiteral("250"));
    }
};

QTEST_MAIN(Navigation)
#include "test_navigation.moc"
