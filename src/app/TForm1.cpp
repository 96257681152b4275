#include "app/TForm1.h"

#include "app/ControlLookup.h"
#include "app/EnablingRules.h"
#include "app/LayerControls.h"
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
#include <QWheelEvent>

using namespace pigmenta;

TForm1* Form1 = nullptr;

namespace {

template <class W>
W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(12);
    l->setFont(f);
    l->adjustSize();
    l->move(x, y);
    return l;
}

QToolButton* arrow(QWidget* parent, const char* name, Qt::ArrowType direction, int x, int y, int w,
                   int h) {
    auto* b = place(new QToolButton(parent), name, x, y, w, h);
    b->setArrowType(direction);
    return b;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Form1 = this;
    setWindowTitle(QStringLiteral("Pigmenta"));
    setFixedSize(1108, 567);
    buildControls();
    Viewport3D1->setSettingsProvider([this] { return previewSettings(); });
    connectHandlers();
    runHandler([this] { FormCreate(); });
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
    Viewport3D1->setSettingsProvider({});
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::buildControls() {
    // Banner: a static strip in the three filament colours.
    WebBrowser1 = place(new QLabel(this), "WebBrowser1", 8, 8, 401, 65);
    WebBrowser1->setTextFormat(Qt::RichText);
    WebBrowser1->setAlignment(Qt::AlignCenter);
    WebBrowser1->setText(QStringLiteral(
        "<span style='font-size:26px; font-weight:bold; color:white'>Pigmenta</span><br>"
        "<span style='font-size:12px; color:white'>il colore per l'estrusore a miscelazione</span>"));
    WebBrowser1->setStyleSheet(QStringLiteral(
        "QLabel { border-radius: 6px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #d02a7a, stop:0.5 #e0b000, stop:1 #0a8fb8); }"));

    // Palette area.
    Label2 = label(this, "Label2", QStringLiteral("Tavolozza"), 8, 79);
    QFont narrow = Label2->font();  // must end before the radio button at x 64
    narrow.setPixelSize(11);
    Label2->setFont(narrow);
    Label2->adjustSize();
    RadioButton1 = place(new QRadioButton(QStringLiteral("RYB"), this), "RadioButton1", 64, 80, 57, 19);
    RadioButton2 = place(new QRadioButton(QStringLiteral("MYC"), this), "RadioButton2", 112, 80, 57, 19);
    RadioButton1->setChecked(true);
    Label1 = place(new QLabel(QStringLiteral("Tutti i colori "), this), "Label1", 16, 103, 153, 14);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(QFont(QStringLiteral("Times New Roman")));
    for (int k = 1; k <= 131; ++k) {
        auto* s = new Swatch(this);
        s->setObjectName(QStringLiteral("Rectangle%1").arg(k));
        if (k <= kBaseSwatches) {
            s->setGeometry(448 + 24 * (k - 1), 536, 25, 16);
        } else {
            const int row = (k - 27) / 5, column = (k - 27) % 5;
            s->setGeometry(16 + 24 * column, 128 + 16 * row, 25, 16);
        }
        swatches[k - 1] = s;
    }
    Button7 = arrow(this, "Button7", Qt::UpArrow, 144, 128, 25, 16);
    color_bar_1 = place(new QSlider(Qt::Vertical, this), "color_bar_1", 148, 144, 19, 297);
    color_bar_1->setInvertedAppearance(true);  // the first entries at the top
    color_bar_1->setInvertedControls(true);
    Button9 = arrow(this, "Button9", Qt::DownArrow, 144, 448, 25, 16);
    Colore_1 = place(new Swatch(this), "Colore_1", 16, 472, 57, 40);
    Colore_2 = place(new Swatch(this), "Colore_2", 80, 472, 56, 40);
    Colore_1->setCursor(Qt::ArrowCursor);
    Colore_2->setCursor(Qt::ArrowCursor);
    ComboColore = place(new PopupComboBox(this), "ComboColore", 16, 520, 121, 22);
    ComboColore->addItems({QStringLiteral("Estrusore 1"), QStringLiteral("Estrusore 2")});

    // Operation editor.
    Check_gradiente = place(new QCheckBox(QStringLiteral("Gradiente"), this), "Check_gradiente", 176, 80, 89, 19);
    Label14 = label(this, "Label14", QStringLiteral("Estrusore"), 184, 103);
    Combo_estrusore = place(new PopupComboBox(this), "Combo_estrusore", 192, 120, 65, 22);
    Label8 = label(this, "Label8", QStringLiteral("Layer"), 208, 151);
    Label9 = label(this, "Label9", QStringLiteral("Da"), 207, 167);
    Label10 = label(this, "Label10", QStringLiteral("A"), 239, 168);
    bar_da = place(new QScrollBar(Qt::Vertical, this), "bar_da", 208, 184, 18, 313);
    bar_A = place(new QScrollBar(Qt::Vertical, this), "bar_A", 240, 184, 18, 313);
    for (QScrollBar* bar : {bar_da, bar_A}) bar->setRange(0, 0);
    Label11 = label(this, "Label11", QStringLiteral("Da:"), 183, 511);
    Edit2 = place(new QLineEdit(QStringLiteral("0"), this), "Edit2", 208, 504, 57, 22);
    Label12 = label(this, "Label12", QStringLiteral("A:"), 183, 528);
    Edit3 = place(new QLineEdit(QStringLiteral("1"), this), "Edit3", 208, 524, 57, 22);

    // File commands and the operation list.
    load = place(new QPushButton(QStringLiteral("Load Gcode"), this), "load", 280, 80, 129, 22);
    Salva = place(new QPushButton(QStringLiteral("Salva Gcode"), this), "Salva", 280, 112, 129, 22);
    Label13 = label(this, "Label13", QStringLiteral("Lista Operazioni"), 271, 144);
    list_operazioni = place(new QListWidget(this), "list_operazioni", 272, 160, 137, 321);
    Aggiungi = place(new QPushButton(QStringLiteral("Aggiungi"), this), "Aggiungi", 272, 496, 65, 22);
    rimuovi = place(new QPushButton(QStringLiteral("Rimuovi"), this), "rimuovi", 344, 496, 65, 22);
    Modifica = place(new QPushButton(QStringLiteral("Modifica"), this), "Modifica", 272, 528, 65, 22);
    svuota = place(new QPushButton(QStringLiteral("Svuota"), this), "svuota", 344, 528, 65, 22);

    // The 3D view and what sits on it.
    Viewport3D1 = place(new PathView(state, this), "Viewport3D1", 424, 8, 673, 449);
    new LayerControls(state, Viewport3D1);  // over the view's right edge
    Button2 = arrow(Viewport3D1, "Button2", Qt::LeftArrow, 0, 32, 22, 22);
    Button3 = arrow(Viewport3D1, "Button3", Qt::RightArrow, 48, 32, 22, 22);
    Button4 = arrow(Viewport3D1, "Button4", Qt::UpArrow, 24, 8, 22, 22);
    Button5 = arrow(Viewport3D1, "Button5", Qt::DownArrow, 24, 56, 22, 22);
    for (QToolButton* b : {Button2, Button3, Button4, Button5}) b->setCursor(Qt::PointingHandCursor);
    Label16 = place(new QLabel(Viewport3D1), "Label16", 8, 224, 667, 24);
    Label16->setAlignment(Qt::AlignCenter);
    QFont busyFont = Label16->font();
    busyFont.setPixelSize(22);
    Label16->setFont(busyFont);
    Label16->setStyleSheet(QStringLiteral("QLabel { color: white; }"));

    // Sensitivity and the base colours.
    Label15 = label(this, "Label15", QStringLiteral("Sensibilità"), 431, 474);
    bar_sensibilita = place(new QScrollBar(Qt::Horizontal, this), "bar_sensibilita", 504, 472, 505, 18);
    bar_sensibilita->setRange(0, 1000);
    bar_sensibilita->setValue(10);
    Edit1 = place(new QLineEdit(QStringLiteral("10"), this), "Edit1", 1016, 472, 49, 22);
    Button6 = place(new QToolButton(this), "Button6", 1072, 472, 25, 22);
    Button6->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Button6->setCursor(Qt::PointingHandCursor);
    Button6->setToolTip(QStringLiteral("Vista standard"));
    Label17 = place(new QLabel(QStringLiteral("Colori di base"), this), "Label17", 440, 498, 649, 14);
    Label17->setAlignment(Qt::AlignCenter);
    Label17->setFont(QFont(QStringLiteral("Times New Roman")));
    color_bar = place(new QSlider(Qt::Horizontal, this), "color_bar", 448, 512, 625, 19);
    Button1 = arrow(this, "Button1", Qt::LeftArrow, 416, 536, 25, 16);
    Button8 = arrow(this, "Button8", Qt::RightArrow, 1080, 536, 25, 16);

    applyEnabling(this, WindowEvent::Start);
    Combo_estrusore->setEnabled(false);
}

void TForm1::connectHandlers() {
    // Every handler runs guarded: an error ends the handler, not the window.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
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

void TForm1::FormCreate() {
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

void TForm1::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Label16->hide();
        dialogs.showError(this, QString::fromStdString(e.what()));
    } catch (...) {
        Label16->hide();
        dialogs.showError(this, QStringLiteral("Errore sconosciuto"));
    }
}

QColor TForm1::displayColour(const coloreMYC& c) const {
    return QColor::fromRgba(MYCToAlphaColor(c, state.modello));
}

void TForm1::showColourSlots() {
    Colore_1->setFill(displayColour(state.coloreA));
    Colore_2->setFill(displayColour(state.coloreB));
}

void TForm1::setItems(PopupComboBox* combo, const std::vector<std::string>& items) {
    combo->clear();
    for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
}

void TForm1::requestRedraw() { Viewport3D1->requestRedraw(); }

// Both radio buttons report a switch; the second run finds nothing new.
void TForm1::RadioButton1Change() {
    state.modello = RadioButton1->isChecked() ? PaletteModel::RYB : PaletteModel::MYC;
    paintBaseSwatches();
    paintGridSwatches();
    showColourSlots();
    requestRedraw();
}

void TForm1::RadioButton2Change() { RadioButton1Change(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Viewport3D1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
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
            runHandler([&] { Viewport3D1MouseWheel(e->angleDelta().y()); });
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
