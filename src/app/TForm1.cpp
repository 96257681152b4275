/*
 * Builds the main window and connects each control's signal to a named handler run through
 * runHandler. It fills the palettes at start-up and routes the 3D view's mouse, wheel and resize
 * events through an event filter. The constructor's order matters: controls and menus exist before
 * handlers are connected, FormCreate runs once they are connected, and the output settings are
 * read after it. The model radio buttons repaint both palettes and the colour wells, then redraw
 * the preview.
 */
#include "app/TForm1.h"

#include "app/ControlLookup.h"
#include "app/CoreTexts.h"
#include "app/EnablingRules.h"
#include "app/OutputDialog.h"
#include "app/PathView.h"
#include "app/PopupComboBox.h"
#include "app/Swatch.h"
#include "colour/Palettes.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QResizeEvent>
#include <QWheelEvent>

using namespace pigmenta;

// Set by the constructor, and cleared by the destructor only while it still points at that window.
TForm1* Form1 = nullptr;


TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Form1 = this;
    setWindowTitle(QStringLiteral("Pigmenta"));
    setAcceptDrops(true);
    buildControls();
    buildMenus();
    // The default size is the smallest the layout allows; the user may grow it.
    resize(minimumSizeHint());
    // The view reads its settings from the form through this callback; the destructor clears it
    // before the form goes.
    Viewport3D1->setSettingsProvider([this] { return previewSettings(); });
    connectHandlers();
    // FormCreate runs guarded, so a start-up error shows in the error dialog instead of ending
    // construction.
    runHandler([this] { FormCreate(); });
    state.output = loadOutputSettings();
    // Centres the window on the primary screen's free area; with no screen it stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
    // The children go later, in ~QWidget, when this form is already gone: a
    // popup that closes then, or an event its filter would see, must not
    // reach the form's handlers.
    for (QObject* child : findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
        child->removeEventFilter(this);
    }
    // Clearing the provider stops the view calling into a form that is being destroyed.
    Viewport3D1->setSettingsProvider({});
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::connectHandlers() {
    // Every handler runs guarded: an error ends the handler, not the window.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        // The form is the connection's context, so the connection goes when the form does.
        connect(sender, signal, this, [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    };
    on(RadioButton1, &QRadioButton::toggled, &TForm1::RadioButton1Change);
    on(RadioButton2, &QRadioButton::toggled, &TForm1::RadioButton2Change);
    on(color_bar, &QSlider::valueChanged, &TForm1::color_barChange);
    on(color_bar_1, &QSlider::valueChanged, &TForm1::color_bar_1Change);
    on(Button1, &QToolButton::clicked, &TForm1::Button1Click);
    on(Button8, &QToolButton::clicked, &TForm1::Button8Click);
    on(Button7, &QToolButton::clicked, &TForm1::Button7Click);
    on(Button9, &QToolButton::clicked, &TForm1::Button9Click);
    on(Colore_1, &Swatch::hovered, &TForm1::Colore_1MouseMove);
    on(Colore_2, &Swatch::hovered, &TForm1::Colore_2MouseMove);
    on(Colore_1, &Swatch::left, &TForm1::Colore_1MouseLeave);
    on(Colore_2, &Swatch::left, &TForm1::Colore_2MouseLeave);
    // Each of the 131 swatches captures its own number k, so one handler of each kind serves all
    // of them.
    for (int k = 1; k <= 131; ++k) {
        Swatch* s = swatches[k - 1];
        connect(s, &Swatch::hovered, this, [this, k] { runHandler([this, k] { SwatchMouseMove(k); }); });
        connect(s, &Swatch::left, this, [this, k] { runHandler([this, k] { SwatchMouseLeave(k); }); });
        // Rectangle68 picks on a single click, every other swatch on a double click.
        auto pick = k == 68 ? &Swatch::clicked : &Swatch::doubleClicked;
        connect(s, pick, this, [this, k] { runHandler([this, k] { SwatchPick(k); }); });
    }

    on(load, &QPushButton::clicked, &TForm1::loadClick);
    on(Salva, &QPushButton::clicked, &TForm1::SalvaClick);

    on(bar_da, &QScrollBar::valueChanged, &TForm1::bar_daChange);
    on(bar_A, &QScrollBar::valueChanged, &TForm1::bar_AChange);
    on(Edit2, &QLineEdit::textChanged, &TForm1::Edit2ChangeTracking);
    on(Edit3, &QLineEdit::textChanged, &TForm1::Edit3ChangeTracking);
    on(Check_gradiente, &QCheckBox::toggled, &TForm1::Check_gradienteChange);
    on(ComboColore, &PopupComboBox::popupClosed, &TForm1::ComboColoreClosePopup);
    on(Combo_estrusore, &PopupComboBox::popupClosed, &TForm1::Combo_estrusoreClosePopup);
    // The wheel or the keys can change an item without opening the list; the
    // preview follows those changes too.
    connect(ComboColore, &QComboBox::currentIndexChanged, this, [this] { requestRedraw(); });
    connect(Combo_estrusore, &QComboBox::currentIndexChanged, this, [this] { requestRedraw(); });
    on(Aggiungi, &QPushButton::clicked, &TForm1::AggiungiClick);
    on(Modifica, &QPushButton::clicked, &TForm1::ModificaClick);
    on(rimuovi, &QPushButton::clicked, &TForm1::rimuoviClick);
    on(svuota, &QPushButton::clicked, &TForm1::svuotaClick);
    on(list_operazioni, &QListWidget::itemClicked, &TForm1::list_operazioniItemClick);
    connect(list_operazioni, &QListWidget::itemSelectionChanged, this, [this] { listSelectionChanged(); });

    // The form filters the view's events; eventFilter handles press, move, wheel and resize.
    Viewport3D1->installEventFilter(this);
    on(Button2, &QToolButton::clicked, &TForm1::Button2Click);
    on(Button3, &QToolButton::clicked, &TForm1::Button3Click);
    on(Button4, &QToolButton::clicked, &TForm1::Button4Click);
    on(Button5, &QToolButton::clicked, &TForm1::Button5Click);
    on(Button6, &QToolButton::clicked, &TForm1::Button6Click);
    on(Viewport3D1, &PathView::loaded, &TForm1::Viewport3D1Loaded);
    on(bar_sensibilita, &QScrollBar::valueChanged, &TForm1::bar_sensibilitaChange);
    on(Edit1, &QLineEdit::textChanged, &TForm1::Edit1ChangeTracking);
}

// Sets the scroll ranges so the sliders step through the palettes a window at a time. For example,
// a list of 40 colours shown 10 at a time gives a range of 0 to 30.
void TForm1::FormCreate() {
    // The ranges below are read from the state after startUp has run on it.
    startUp(state);
    showColourSlots();
    ComboColore->setCurrentIndex(0);
    Label16->hide();
    color_bar->setRange(0, static_cast<int>(state.lista_colori.size()) - kBaseSwatches);
    paintBaseSwatches();
    color_bar_1->setRange(0, static_cast<int>(state.lista_colori_1.size()) - kGridSwatches);
    paintGridSwatches();
}

QWidget* TForm1::FindComponent(const QString& name) const { return findControl(this, name); }

// Catches everything. A std::exception's message is shown through coreText and anything else gets
// a generic text; the busy message is hidden first so it does not stay over the dialog.
void TForm1::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Label16->hide();
        dialogs.showError(this, coreText(e.what()));
    } catch (...) {
        Label16->hide();
        dialogs.showError(this, tr("Errore sconosciuto"));
    }
}

QColor TForm1::displayColour(const coloreMYC& c) const {
    // The colour is shown in the current palette model, so switching model changes how the same
    // slot looks.
    return QColor::fromRgba(MYCToAlphaColor(c, state.modello));
}

void TForm1::showColourSlots() {
    Colore_1->setFill(displayColour(state.coloreA));
    Colore_2->setFill(displayColour(state.coloreB));
}

void TForm1::setItems(PopupComboBox* combo, const std::vector<std::string>& items) {
    combo->clear();
    for (const std::string& item : items) combo->addItem(coreText(item));
}

void TForm1::requestRedraw() { Viewport3D1->requestRedraw(); }

// Both radio buttons report a switch; the second run finds nothing new.
void TForm1::RadioButton1Change() {
    // RYB when RadioButton1 is checked, MYC otherwise; both palettes and the wells then repaint in
    // the new model.
    state.modello = RadioButton1->isChecked() ? PaletteModel::RYB : PaletteModel::MYC;
    paintBaseSwatches();
    paintGridSwatches();
    showColourSlots();
    requestRedraw();
}

void TForm1::RadioButton2Change() { RadioButton1Change(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Only the view's events are acted on, and the base filter's result lets each event still
    // reach the view.
    if (watched == Viewport3D1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The lambda captures by reference; it runs at once, while e is still alive.
            runHandler([&] { Viewport3D1MouseDown(e->buttons(), e->position()); });
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            runHandler([&] { Viewport3D1MouseMove(e->buttons(), e->position()); });
            break;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            // Only the vertical wheel angle is passed on; in Qt one wheel notch is usually 120.
            runHandler([&] { Viewport3D1MouseWheel(e->angleDelta().y()); });
            break;
        }
        case QEvent::Resize: {
            // The busy message stays across the middle of the view (8, 224 on the default 673 x 449).
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            // On 673 x 449 this gives y = (449 - 1) / 2 = 224, a width of 667 and a height of 24.
            Label16->setGeometry(8, (size.height() - 1) / 2, size.width() - 6, 24);
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
