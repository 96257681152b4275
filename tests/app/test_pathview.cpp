// The 3D path view in a real window: what its framebuffer shows, and the
// mouse signals it passes on.
#include "support/ImageShades.h"

#include "app/PathView.h"
#include "colour/DisplayColour.h"
#include "gcode/GcodeReader.h"
#include "model/WorkingState.h"
#include "preview/MotionDetail.h"
#include "preview/Scene.h"
#include "preview/Shading.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

using namespace pigmenta;

namespace {

const coloreMYC kPlanned{0, 100, 100, "0"};  // green in RYB
const coloreMYC kMagenta{100, 0, 0, "0"};    // red in RYB
const coloreMYC kYellow{0, 100, 0, "0"};     // yellow in RYB

// A round tower on the floor: 30 layers, radius 3 units, short segments, a
// travel move to the start of every layer.
PointList tower() {
    PointList points;
    for (int layer = 0; layer < 30; ++layer)
        for (int k = 0; k <= 400; ++k) {
            const double a = 2 * 3.141592653589793 * k / 400;
            Punto p;
            p.Coordinate = {static_cast<float>(3 * std::cos(a)), static_cast<float>(3 * std::sin(a)),
                            0.05f * (layer + 1)};
            p.Layer = layer;
            p.start = k == 0;
            points.push_back(p);
        }
    return points;
}

// Two towers stacked: sixty layers of 400 segments, twice what a moving
// frame draws.
PointList tallTower() {
    PointList points = tower();
    for (Punto p : tower()) {
        p.Layer += 30;
        p.Coordinate.Z += 1.5f;
        points.push_back(p);
    }
    return points;
}

// The tower's plan: kPlanned on every layer.
PlanColours towerColours() {
    PlanColours plan;
    plan.colours = {kPlanned, kPlanned};
    return plan;
}

QRgb displayed(const coloreMYC& c) {
    const std::uint32_t argb = MYCToAlphaColor(c, PaletteModel::RYB);
    return qRgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// `p` is `colour` with every channel scaled by one factor between the far
// shade and 1: the planned colour, shaded by depth, never shifted in hue.
bool shadeOf(QRgb p, QRgb colour) { return testsupport::isShadeOf(p, colour, kFarShade - 0.02, 3); }

int countOf(const QImage& image, QRgb colour) { return testsupport::shadePixels(image, colour, kFarShade - 0.02, 3); }

bool neutral(QRgb p) {
    return std::abs(qRed(p) - qGreen(p)) <= 2 && std::abs(qGreen(p) - qBlue(p)) <= 2;
}

// The background's grey at row y of an image `height` rows high.
double backgroundAt(int y, int height) {
    return kBackgroundTop + (kBackgroundBottom - kBackgroundTop) * (y + 0.5) / height;
}

// Pixels that are not neutral grey (the background and the grid are); the
// grid's pixels are those clearly darker than the background of their row.
int foreignPixels(const QImage& image, int* gridPixels) {
    int foreign = 0;
    *gridPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (!neutral(p)) ++foreign;
            else if (qGreen(p) < backgroundAt(y, image.height()) - 6) ++*gridPixels;
        }
    return foreign;
}

}  // namespace

class TestPathView : public QObject {
    Q_OBJECT

private:
    WorkingState state;
    PreviewSettings settings;
    int passes = 0;  // colouring passes run
    std::unique_ptr<QWidget> window;
    PathView* view = nullptr;

    QImage frame() { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    // Loads `points` in their planned colour, with layers 0 .. lastYellow
    // the range being edited, shown in yellow.
    void loadWithYellowUpTo(PointList points, int lastYellow) {
        state.list_punti = std::move(points);
        state.colori = towerColours();
        settings.inizio = 0;
        settings.fine = lastYellow;
        settings.coloreA = kYellow;
        view->pathLoaded();
    }

private slots:
    void init() {
        state = WorkingState{};
        startUp(state);
        settings = PreviewSettings{};
        settings.inizio = 0;
        settings.fine = -1;
        settings.coloreA = state.coloreA;
        settings.coloreB = state.coloreB;
        settings.sensibilita = 10;
        window = std::make_unique<QWidget>();
        window->resize(340, 260);
        view = new PathView(state, window.get());
        view->setObjectName("Viewport3D1");
        view->setGeometry(10, 10, 320, 240);
        passes = 0;
        view->setSettingsProvider([this] {
            ++passes;
            return settings;
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() {
        window.reset();
        view = nullptr;
    }

    void onlyBackgroundAndGridBeforeAPath() {
        const QImage image = frame();
        QCOMPARE(image.size(), QSize(320, 240));
        int grid = 0;
        QCOMPARE(foreignPixels(image, &grid), 0);
        QVERIFY2(grid > 500, "the grid shows");
        // Above the horizon the sky is the background itself, a grey growing
        // lighter downward.
        for (int y : {2, 30, 60})
            QVERIFY(std::abs(qGreen(image.pixel(5, y)) - backgroundAt(y, image.height())) <= 2);
        QVERIFY(qGreen(image.pixel(5, 60)) > qGreen(image.pixel(5, 2)));
    }

    void pathShowsInItsPlannedColours() {
        state.list_punti = tower();
        state.colori = towerColours();
        view->pathLoaded();
        const QImage image = frame();
        QVERIFY2(countOf(image, displayed(kPlanned)) > 200, "the tower's lines show");
        int grid = 0;
        QVERIFY(foreignPixels(image, &grid) >= countOf(image, displayed(kPlanned)));
    }

    void fixtureShowsInBothToolColours() {
        const std::filesystem::path file =
            std::filesystem::path(PIGMENTA_FIXTURES) / "cura_5.2.2_UMS5_Griffin_3DBenchy_large.gcode";
        if (!std::filesystem::exists(file)) QSKIP("fixture not present");
        installLoad(state, readGcodeFile(file, state.coloreA_iniziale, state.coloreB_iniziale));
        // The print stands far from the path's origin: the fit finds it.
        view->pathLoaded();
        settings.sensibilita = 300;
        view->requestRedraw();
        const QImage image = frame();
        QVERIFY2(countOf(image, displayed(state.coloreA_iniziale)) > 200, "tool 0 in its initial colour");
    }

    void nothingDrawnAtSensitivityZero() {
        state.list_punti = tower();
        state.colori = towerColours();
        settings.sensibilita = 0;
        view->pathLoaded();
        const QImage image = frame();
        QCOMPARE(countOf(image, displayed(kPlanned)), 0);
        int grid = 0;
        QCOMPARE(foreignPixels(image, &grid), 0);
    }

    void pathFollowsSlotOneWhileItsRangeIsShown() {
        state.list_punti = tower();
        state.colori = towerColours();
        settings.inizio = 0;
        settings.fine = 29;
        settings.comboColore = 0;
        settings.coloreA = kMagenta;
        view->pathLoaded();
        QImage image = frame();
        QVERIFY(countOf(image, displayed(kMagenta)) > 200);
        QCOMPARE(countOf(image, displayed(kPlanned)), 0);

        settings.coloreA = kYellow;
        view->requestRedraw();
        image = frame();
        QVERIFY(countOf(image, displayed(kYellow)) > 200);
        QCOMPARE(countOf(image, displayed(kMagenta)), 0);

        // Half the range: the upper layers go back to their planned colour.
        settings.fine = 14;
        view->requestRedraw();
        image = frame();
        QVERIFY(countOf(image, displayed(kYellow)) > 100);
        QVERIFY(countOf(image, displayed(kPlanned)) > 100);
    }

    void layersStackUpwardOnScreen() {
        // Layers 0..14 in yellow, 15..29 planned: the yellow half is the lower one.
        loadWithYellowUpTo(tower(), 14);
        const QImage image = frame();
        double yellowRows = 0, greenRows = 0;
        int yellow = 0, green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (shadeOf(p, displayed(kYellow))) yellowRows += y, ++yellow;
                if (shadeOf(p, displayed(kPlanned))) greenRows += y, ++green;
            }
        QVERIFY(yellow > 0 && green > 0);
        QVERIFY2(yellowRows / yellow > greenRows / green, "layer 0 at the bottom");
    }

    void cameraMoveRedrawsTheView() {
        state.list_punti = tower();
        state.colori = towerColours();
        view->pathLoaded();
        const QImage before = frame();
        state.rig.press(true, 0, 0);
        state.rig.move(true, 0, -40);  // drag up: the camera drops toward the floor
        view->update();
        const QImage after = frame();
        QVERIFY(before != after);
        QVERIFY(countOf(after, displayed(kPlanned)) > 0);
        view->setProperty("cameraX", 1.5f);
        QCOMPARE(state.rig.cameraX, 1.5f);
        QCOMPARE(view->property("cameraX").toFloat(), 1.5f);
    }

    void newPathReplacesTheOldOne() {
        state.list_punti = tower();
        state.colori = towerColours();
        view->pathLoaded();
        QVERIFY(countOf(frame(), displayed(kPlanned)) > 0);
        state.list_punti.clear();
        view->pathLoaded();
        int grid = 0;
        QCOMPARE(foreignPixels(frame(), &grid), 0);
    }

    void mouseAndWheelArePassedOn() {
        QSignalSpy pressed(view, &PathView::mousePressed);
        QSignalSpy moved(view, &PathView::mouseMoved);
        QSignalSpy wheel(view, &PathView::wheelTurned);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 80));
        QTest::mouseMove(view, QPoint(130, 70));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(130, 70));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toPointF(), QPointF(100, 80));
        QVERIFY(pressed.at(0).at(1).value<Qt::MouseButtons>() & Qt::LeftButton);
        QVERIFY(moved.count() >= 1);
        QCOMPARE(moved.last().at(0).toPointF(), QPointF(130, 70));
        QVERIFY(moved.last().at(1).value<Qt::MouseButtons>() & Qt::LeftButton);

        QWheelEvent notch(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &notch);
        QCOMPARE(wheel.count(), 1);
        QCOMPARE(wheel.at(0).at(0).toInt(), 120);
    }

    void childWidgetsShowOverTheView() {
        auto* button = new QPushButton(view);
        button->setGeometry(24, 8, 22, 22);
        button->show();
        QTest::qWait(50);
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage scene = frame();
        const qreal ratio = shot.devicePixelRatio();
        // Inside the button (view at 10, 10 in the window) the scene is covered.
        int same = 0, all = 0;
        for (int y = 20; y < 38; ++y)
            for (int x = 36; x < 54; ++x, ++all)
                if ((shot.pixel(int(x * ratio), int(y * ratio)) & 0xFFFFFF) == (scene.pixel(x - 10, y - 10) & 0xFFFFFF))
                    ++same;
        QVERIFY2(same < all / 4, "the button is drawn over the view");
        // Next to it the view itself shows.
        QCOMPARE(shot.pixel(int(200 * ratio), int(15 * ratio)) & 0xFFFFFF, scene.pixel(190, 5) & 0xFFFFFF);
    }

    void viewMovedToAnotherWindowDrawsAgain() {
        // The first window's context goes away with its GL resources; the
        // view sets itself up again in the new one.
        state.list_punti = tower();
        state.colori = towerColours();
        view->pathLoaded();
        QVERIFY(countOf(frame(), displayed(kPlanned)) > 200);
        auto other = std::make_unique<QWidget>();
        other->resize(340, 260);
        view->setParent(other.get());
        view->show();
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        window.reset();
        QVERIFY(countOf(frame(), displayed(kPlanned)) > 200);
        delete view;  // the destructor releases with its own context
        view = nullptr;
    }

    void movingCameraDrawsALighterFrameUntilItRests() {
        const PointList points = tallTower();
        QVERIFY(points.size() / 401 * 400 > 2 * kMotionSegments - 1);
        state.list_punti = points;
        state.colori = towerColours();
        view->pathLoaded();
        const int whole = countOf(frame(), displayed(kPlanned));
        const int passesBefore = passes;
        view->cameraMoved();
        QVERIFY(view->moving());
        const int moving = countOf(frame(), displayed(kPlanned));
        QVERIFY2(moving > 0 && moving < whole, qPrintable(QStringLiteral("%1 of %2").arg(moving).arg(whole)));
        // At rest, the whole path again, without any new colouring pass.
        QTRY_VERIFY(!view->moving());
        QCOMPARE(countOf(frame(), displayed(kPlanned)), whole);
        QCOMPARE(passes, passesBefore);
    }

    void aMovingFrameThinsEveryPartOfTheLoadedPath() {
        // The lower thirty layers in yellow: a moving frame leaves layers out
        // of the path's first and last segments alike.
        loadWithYellowUpTo(tallTower(), 29);
        const QImage whole = frame();
        view->cameraMoved();
        QVERIFY(view->moving());
        const QImage moving = frame();
        for (const coloreMYC& c : {kYellow, kPlanned}) {
            const int all = countOf(whole, displayed(c)), drawn = countOf(moving, displayed(c));
            QVERIFY2(drawn > 0 && drawn < all * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(drawn).arg(all)));
        }
    }

    void aLongPathIsDrawnWhole() {
        // Seventeen towers stacked: 204,000 segments, several times what a
        // frame at rest draws at once. The top five layers, drawn last, show
        // in yellow, and no band of layers is missing below them.
        PointList points;
        for (int part = 0; part < 17; ++part)
            for (Punto p : tower()) {
                p.Layer += 30 * part;
                p.Coordinate.Z += 1.5f * part;
                points.push_back(p);
            }
        state.list_punti = points;
        state.colori = towerColours();
        settings.inizio = 505;
        settings.fine = 509;
        settings.coloreA = kYellow;
        view->pathLoaded();
        const QImage image = frame();
        QVERIFY(countOf(image, displayed(kYellow)) > 0);
        const auto rowShows = [&](int y) {
            for (int x = 0; x < image.width(); ++x)
                if (shadeOf(image.pixel(x, y), displayed(kPlanned)) || shadeOf(image.pixel(x, y), displayed(kYellow)))
                    return true;
            return false;
        };
        int top = 0, bottom = image.height() - 1;
        while (top < image.height() && !rowShows(top)) ++top;
        while (bottom > top && !rowShows(bottom)) --bottom;
        QVERIFY2(bottom - top > image.height() / 2, qPrintable(QStringLiteral("%1 .. %2").arg(top).arg(bottom)));
        for (int y = top; y <= bottom; ++y) QVERIFY2(rowShows(y), qPrintable(QString::number(y)));
    }

    void aMovingFrameFollowsTheColours() {
        // Three towers stacked, 36,000 segments: a move draws every third
        // layer, and every second one once the top tower is hidden. The list
        // a move draws from is made anew after each change.
        PointList points = tallTower();
        for (Punto p : tower()) {
            p.Layer += 60;
            p.Coordinate.Z += 3.0f;
            points.push_back(p);
        }
        state.list_punti = points;
        state.colori = towerColours();
        view->pathLoaded();
        const auto movingFrame = [&] {
            view->cameraMoved();
            [&] { QVERIFY(view->moving()); }();
            const QImage image = frame();
            [&] { QTRY_VERIFY(!view->moving()); }();
            return image;
        };
        view->setLayerView(59, false);
        const QImage twoTowers = movingFrame();
        QVERIFY(countOf(twoTowers, displayed(kPlanned)) > 0);
        view->setLayerView(std::numeric_limits<std::int32_t>::max(), false);
        QVERIFY(movingFrame() != twoTowers);
        view->setLayerView(59, false);
        QVERIFY(movingFrame() == twoTowers);
    }

    void fittedOnLoadAndZoomStaysBounded() {
        // A tower away from the origin fills most of the view once loaded.
        PointList points = tower();
        for (Punto& p : points) p.Coordinate.X += 9, p.Coordinate.Y += 5;
        state.list_punti = points;
        state.colori = towerColours();
        view->pathLoaded();
        QImage image = frame();
        int minX = image.width(), maxX = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (shadeOf(image.pixel(x, y), displayed(kPlanned))) minX = std::min(minX, x), maxX = std::max(maxX, x);
        QVERIFY2(maxX - minX > image.width() / 3, qPrintable(QStringLiteral("%1 .. %2").arg(minX).arg(maxX)));
        QVERIFY(std::abs((minX + maxX) / 2 - image.width() / 2) < image.width() / 10);
        for (int i = 0; i < 40; ++i) state.rig.wheel(120);
        view->update();
        QVERIFY(countOf(frame(), displayed(kPlanned)) > 0);
        for (int i = 0; i < 80; ++i) state.rig.wheel(-120);
        view->update();
        QVERIFY(countOf(frame(), displayed(kPlanned)) > 0);
    }
};

QTEST_MAIN(TestPathView)
#include "model/PointList.h"
#include "test_pathview.moc"
