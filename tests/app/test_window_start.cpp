// The main window at start-up: controls, start state, enabling, window->errors.
#include "app/PathView.h"
#include "app/PopupComboBox.h"
#include "app/Swatch.h"
#include "app/TForm1.h"
#include "support/WindowTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

#include <memory>

#include <stdexcept>

using namespace pigmenta;

namespace {

// Lowered to the front of the form's children, it is the first of them that
// ~QWidget deletes, after the form's own destructor has run: what it sees is
// what a popup closing during the rest of the teardown would reach.
class TeardownProbe : public QWidget {
public:
    // The form becomes the probe's parent, so the form's ~QWidget deletes the probe. The combo is
    // found by object name before the probe takes any other step.
    explicit TeardownProbe(QWidget* form)
        : QWidget(form), combo_(form->findChild<PopupComboBox*>(QStringLiteral("ComboColore"))) {
        // findChildren walks every descendant, not only direct children. The probe is already a
        // child at this point, so it lists itself, which is why the destructor skips `this`.
        for (QObject* child : form->findChildren<QObject*>()) others_ << child;
        // The test confirms this move through form->children().front() right after making the
        // probe.
        lower();
    }
    // The form's list of children is being emptied and is not walked here:
    // the others were listed when the probe was made.
    ~TeardownProbe() override {
        // parent() still returns the form here, because the probe's own destructor body runs
        // before QObject detaches it from its parent.
        QObject* form = parent();
        // A QPointer reads as null once its object is gone, so objects the form deleted earlier in
        // teardown are skipped rather than touched.
        for (const QPointer<QObject>& child : others_) {
            // With a null signal and a null slot, disconnect drops every connection from the child
            // to the form. It returns true only if at least one existed, so each name recorded is
            // a child that could still have signalled the form; the call also removes those
            // connections.
            if (child && child != this && QObject::disconnect(child, nullptr, form, nullptr))
                stillConnected << child->objectName();
        }
        // The colour list's popup closes while its form is gone.
        if (combo_) {
            // This closes the popup that the test opened with showPopup, after the form's
            // destructor body has run, which is the moment under test.
            combo_->hidePopup();
            // This is set only when the combo was still alive at this point, so the test knows
            // hidePopup really ran.
            comboClosed = true;
        }
    }
    // The results are static so they outlive the probe, which is deleted inside window.reset();
    // the test reads them afterwards. Nothing resets them between tests.
    static inline QStringList stillConnected;
    static inline bool comboClosed = false;

private:
    // This holds the snapshot taken in the constructor, since the form's own child list is not
    // walked during teardown.
    QList<QPointer<QObject>> others_;
    QPointer<PopupComboBox> combo_;
};

}  // namespace

// Qt Test calls init before and cleanup after every private slot, so each test starts with a new
// window in its start state.
class WindowStart : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TestWindow> window;
    // This points into *window and is valid only between init and the window's destruction.
    TForm1* form = nullptr;

private slots:
    void init() {
        window = std::make_unique<testsupport::TestWindow>();
        form = &window->form;
        // Each geometry and drawing check below assumes the window is already shown.
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    // After closingTheWindowReachesNoHandler has already reset the window, this second reset does
    // nothing.
    void cleanup() { window.reset(); }

    // At its default size the window keeps the default places. The menu bar
    // above and the status bar below are new: places count from the top-left
    // corner of the default area, found from the banner at its (8, 8).
    void titleSizeAndPlaces() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Pigmenta"));
        // The banner sits at (8, 8) of the default area, so subtracting 8 from both coordinates of
        // its mapped corner gives the area's top-left in form coordinates.
        const QPoint origin = form->WebBrowser1->mapTo(form, QPoint(0, 0)) - QPoint(8, 8);
        QCOMPARE(origin, QPoint(0, form->menuBar->height()));
        // The default area is 567 pixels high, and the two bars add to that. For example, a
        // 22-pixel menu bar and a 20-pixel status bar give a window height of 609.
        QCOMPARE(form->size(), QSize(1108, 567 + form->menuBar->height() + form->statusBar->height()));
        QCOMPARE(form->statusBar->y(), origin.y() + 567);
        // Controls on the view are placed on it; all others within the default area.
        auto placeOf = [&](const QWidget* w) {
            // Geometry is relative to the parent, so controls on the view are compared in the
            // view's own coordinates.
            if (w->parentWidget() == form->Viewport3D1) return w->geometry();
            return QRect(w->mapTo(form, QPoint(0, 0)) - origin, w->size());
        };
        struct Place {
            const char* name;
            QRect rect;
        };
        // Swatches are 25 pixels wide and 24 apart, so neighbours overlap by one pixel. The grid
        // from Rectangle27 has five columns: Rectangle68 is 41 past it (row 8, column 1) and
        // Rectangle131 is 104 past it (row 20, column 4).
        const Place places[] = {
            {"WebBrowser1", {8, 8, 401, 65}},       {"RadioButton1", {64, 80, 57, 19}},
            {"RadioButton2", {112, 80, 57, 19}},    {"Label1", {16, 103, 153, 14}},
            {"Button7", {144, 128, 25, 16}},        {"color_bar_1", {148, 144, 19, 297}},
            {"Button9", {144, 448, 25, 16}},        {"Colore_1", {16, 472, 57, 40}},
            {"Colore_2", {80, 472, 56, 40}},        {"ComboColore", {16, 520, 121, 22}},
            {"Check_gradiente", {176, 80, 89, 19}}, {"Combo_estrusore", {192, 120, 65, 22}},
            {"bar_da", {208, 184, 18, 313}},        {"bar_A", {240, 184, 18, 313}},
            {"Edit2", {208, 504, 57, 22}},          {"Edit3", {208, 524, 57, 22}},
            {"load", {280, 80, 129, 22}},           {"Salva", {280, 112, 129, 22}},
            {"list_operazioni", {272, 160, 137, 321}}, {"Aggiungi", {272, 496, 65, 22}},
            {"rimuovi", {344, 496, 65, 22}},        {"Modifica", {272, 528, 65, 22}},
            {"svuota", {344, 528, 65, 22}},         {"Viewport3D1", {424, 8, 673, 449}},
            {"Button2", {0, 32, 22, 22}},           {"Button3", {48, 32, 22, 22}},
            {"Button4", {24, 8, 22, 22}},           {"Button5", {24, 56, 22, 22}},
            {"Label16", {8, 224, 667, 24}},         {"bar_sensibilita", {504, 472, 505, 18}},
            {"Edit1", {1016, 472, 49, 22}},         {"Button6", {1072, 472, 25, 22}},
            {"Label17", {440, 498, 649, 14}},       {"color_bar", {448, 512, 625, 19}},
            {"Button1", {416, 536, 25, 16}},        {"Button8", {1080, 536, 25, 16}},
            {"Rectangle1", {448, 536, 25, 16}},     {"Rectangle26", {448 + 24 * 25, 536, 25, 16}},
            {"Rectangle27", {16, 128, 25, 16}},     {"Rectangle68", {16 + 24 * 1, 128 + 16 * 8, 25, 16}},
            {"Rectangle131", {16 + 24 * 4, 128 + 16 * 20, 25, 16}},
        };
        for (const Place& p : places) {
            QWidget* w = form->FindComponent(QString::fromLatin1(p.name));
            // The test stops at a missing name before placeOf dereferences it.
            QVERIFY2(w, p.name);
            QCOMPARE(placeOf(w), p.rect);
        }
        // Only the top-left corner is checked, so a label's size, which follows its text and font,
        // does not matter.
        const std::pair<const char*, QPoint> labels[] = {
            {"Label2", {8, 79}},    {"Label14", {184, 103}}, {"Label8", {208, 151}}, {"Label9", {207, 167}},
            {"Label10", {239, 168}}, {"Label11", {183, 511}}, {"Label12", {183, 528}}, {"Label13", {271, 144}},
            {"Label15", {431, 474}},
        };
        for (const auto& [name, at] : labels)
            QCOMPARE(placeOf(form->FindComponent(QString::fromLatin1(name))).topLeft(), at);
    }

    // The 3D view takes the room a larger window gains; the left panel keeps
    // its size and place, the sensitivity bar and the base colours stay under
    // the view, and the busy message stays across its middle.
    void theViewTakesTheExtraRoom() {
        const QSize view = form->Viewport3D1->size();
        const QRect list = form->list_operazioni->geometry();
        form->resize(1600, 1000);
        // QTRY_COMPARE polls, because the window system may apply the resize later.
        QTRY_COMPARE(form->size(), QSize(1600, 1000));
        const QSize grown = form->Viewport3D1->size();
        // The view takes all of the extra width: 1600 − 1108 = 492 pixels.
        QCOMPARE(grown.width(), view.width() + 1600 - 1108);
        // Extra height is counted from minimumSizeHint, which the test also uses below as the
        // default size to shrink back to.
        QCOMPARE(grown.height(), view.height() + 1000 - form->minimumSizeHint().height());
        QCOMPARE(form->list_operazioni->geometry(), list);
        const QRect viewRect(form->Viewport3D1->mapTo(form, QPoint(0, 0)), grown);
        auto at = [&](const QWidget* w) { return QRect(w->mapTo(form, QPoint(0, 0)), w->size()); };
        // QRect::bottom() is top + height − 1, so the bar's top is exactly 15 pixels below the
        // view.
        QCOMPARE(at(form->bar_sensibilita).top(), viewRect.bottom() + 1 + 15);
        QCOMPARE(at(form->Button6).right(), viewRect.right());
        QCOMPARE(at(form->bar_sensibilita).width(), 505 + 1600 - 1108);
        QCOMPARE(at(form->color_bar).width(), 625 + 1600 - 1108);
        QVERIFY(at(form->swatches[0]).left() > at(form->Button1).right());
        QVERIFY(at(form->swatches[25]).right() < at(form->Button8).left());
        QVERIFY(at(form->Button8).right() <= form->width());
        // The busy message stays centred on the view. At the default view height of 449, (449 − 1)
        // / 2 = 224, the y of its default place; at the default width, 673 − 6 = 667.
        QCOMPARE(form->Label16->y(), (grown.height() - 1) / 2);
        QCOMPARE(form->Label16->width(), grown.width() - 6);
        // Back to the default size, back to the default places.
        form->resize(form->minimumSizeHint());
        QTRY_COMPARE(form->Viewport3D1->size(), view);
        QCOMPARE(form->Label16->geometry(), QRect(8, 224, 667, 24));
    }

    void captionsAndStartValues() {
        QCOMPARE(form->load->text(), QStringLiteral("Load Gcode"));
        QCOMPARE(form->Salva->text(), QStringLiteral("Salva Gcode"));
        QCOMPARE(form->Label1->text(), QStringLiteral("Tutti i colori "));
        QCOMPARE(form->Label17->text(), QStringLiteral("Colori di base"));
        QCOMPARE(form->Label15->text(), QStringLiteral("Sensibilità"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("10"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("0"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("1"));
        QCOMPARE(form->bar_sensibilita->maximum(), 1000);
        QCOMPARE(form->bar_sensibilita->value(), 10);
        QCOMPARE(form->ComboColore->count(), 2);
        QCOMPARE(form->ComboColore->currentIndex(), 0);
        QCOMPARE(form->Combo_estrusore->count(), 0);
        QVERIFY(form->RadioButton1->isChecked());
        QVERIFY(!form->Check_gradiente->isChecked());
        QVERIFY(form->Label16->isHidden());
        QCOMPARE(form->color_bar->maximum(), 274);
        QCOMPARE(form->color_bar_1->maximum(), 5046);
        QCOMPARE(form->state.coloreA, (coloreMYC{100, 0, 0, "0"}));
        QCOMPARE(form->state.coloreB, (coloreMYC{0, 100, 0, "0"}));
        QCOMPARE(form->state.rig.innerRotationX, -5.0f);
        QCOMPARE(form->state.rig.outerRotationY, 270.0f);
        QCOMPARE(form->state.rig.cameraZ, -20.0f);
        // The global Form1 must point at this window's form.
        QCOMPARE(Form1, form);
    }

    // The first list must be disabled and the second enabled before any file is loaded.
    void enablingAtStart() {
        for (const char* name : {"Salva", "Aggiungi", "rimuovi", "Modifica", "svuota", "ComboColore",
                                 "Combo_estrusore", "Check_gradiente", "bar_da", "bar_A", "Edit2", "Edit3"})
            QVERIFY2(!form->FindComponent(QString::fromLatin1(name))->isEnabled(), name);
        for (const char* name : {"load", "RadioButton1", "RadioButton2", "color_bar", "color_bar_1", "Button1",
                                 "Button7", "Button8", "Button9", "bar_sensibilita", "Edit1", "Button6", "Button2",
                                 "Rectangle1", "Rectangle131"})
            QVERIFY2(form->FindComponent(QString::fromLatin1(name))->isEnabled(), name);
    }

    void wellsFollowThePaletteModel() {
        QCOMPARE(form->Colore_1->fill(), QColor(255, 0, 0));
        QCOMPARE(form->Colore_2->fill(), QColor(255, 255, 0));
        QCOMPARE(form->swatches[26]->fill(), QColor(42, 95, 153));  // 0/0/100 in RYB
        // Switching to MYC redraws the same weights. The first well turns from red to magenta, the
        // second stays yellow, and swatch 26 turns from the RYB blue to cyan.
        form->RadioButton2->click();
        QCOMPARE(form->state.modello, PaletteModel::MYC);
        QCOMPARE(form->Colore_1->fill(), QColor(255, 0, 255));
        QCOMPARE(form->Colore_2->fill(), QColor(255, 255, 0));
        QCOMPARE(form->swatches[26]->fill(), QColor(0, 255, 255));
        form->RadioButton1->click();
        QCOMPARE(form->Colore_1->fill(), QColor(255, 0, 0));
    }

    // Names count from 1 and indices from 0, so Rectangle68 is swatches[67]. Rectangle132 lies
    // past the last swatch, so the lookup returns null.
    void lookupIgnoresCase() {
        QCOMPARE(form->FindComponent(QStringLiteral("rectangle68")), form->swatches[67]);
        QCOMPARE(form->FindComponent(QStringLiteral("BAR_DA")), static_cast<QWidget*>(form->bar_da));
        QVERIFY(!form->FindComponent(QStringLiteral("Rectangle132")));
    }

    void anErrorReachesTheDialogAndTheWindowStaysUsable() {
        form->Label16->show();
        // runHandler catches the exception, passes its message to the error dialog that
        // window->errors records, and hides the busy message that was shown just before.
        form->runHandler([] { throw std::runtime_error("'x' is not a valid integer value"); });
        QCOMPARE(window->errors, QStringList{QStringLiteral("'x' is not a valid integer value")});
        QVERIFY(form->Label16->isHidden());
        // A real handler error: a lone minus sign in the sensitivity box.
        form->Edit1->setText(QStringLiteral("-"));
        QCOMPARE(window->errors.size(), 2);
        QCOMPARE(window->errors.last(), QStringLiteral("'-' is not a valid integer value"));
        QCOMPARE(form->bar_sensibilita->value(), 10);
        // A valid number moves the bar and adds no error.
        form->Edit1->setText(QStringLiteral("25"));
        QCOMPARE(form->bar_sensibilita->value(), 25);
        QCOMPARE(window->errors.size(), 2);
    }

    // Closing the window: once the form's destructor has run, no child's
    // signal reaches a handler of the half-destroyed form.
    void closingTheWindowReachesNoHandler() {
        // With the popup open, teardown has a popup to close.
        form->ComboColore->showPopup();
        auto* probe = new TeardownProbe(form);
        QCOMPARE(form->children().front(), static_cast<QObject*>(probe));
        // Destroying the window runs the form's destructor, then deletes the probe first among its
        // children.
        window.reset();
        QVERIFY(TeardownProbe::comboClosed);
        QCOMPARE(TeardownProbe::stillConnected, QStringList{});
    }

    void screenshotWhenAsked() {
        const QByteArray path = qgetenv("PIGMENTA_SCREENSHOT");
        if (path.isEmpty()) QSKIP("set PIGMENTA_SCREENSHOT=/path.png to save a picture of the window");
        // grab() renders the whole window, menu bar and status bar included.
        QVERIFY(form->grab().save(QString::fromLocal8Bit(path)));
    }
};

// QTEST_MAIN creates the application object and runs the private slots in order.
QTEST_MAIN(WindowStart)
#include "test_window_start.moc"
