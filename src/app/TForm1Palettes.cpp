// The swatch palettes: paging, hover read-outs and picking into a colour slot.
#include "app/CoreTexts.h"
#include "app/PopupComboBox.h"
#include "app/Swatch.h"
#include "app/TForm1.h"
#include "colour/Palettes.h"

#include <QLabel>
#include <QSlider>
#include <QToolButton>

using namespace pigmenta;

namespace {
// Swatch numbers start at 1. Numbers up to kBaseSwatches belong to the base palette, and every
// higher number is a grid swatch.
bool isBase(int k) { return k <= kBaseSwatches; }

// The read-out of a colour under the pointer, after the prefix in the window's language.
QString readout(std::string_view prefix, const coloreMYC& c) {
    return QString::fromStdString(mixReadout(coreText(prefix).toStdString(), c));
}
}  // namespace

// Base swatch k shows entry pageOffset + k - 1 of lista_colori, so swatch 1 shows the first colour
// of the current page.
void TForm1::paintBaseSwatches() {
    const int o = pageOffset(color_bar->value());
    for (int k = 1; k <= kBaseSwatches; ++k)
        swatches[k - 1]->setFill(displayColour(state.lista_colori[o + k - 1]));
}

// Grid swatch 27 shows entry o1 of lista_colori_1, swatch 28 the next entry, and so on through the
// last grid swatch.
void TForm1::paintGridSwatches() {
    const int o1 = pageOffset(color_bar_1->value());
    for (int k = kBaseSwatches + 1; k <= kBaseSwatches + kGridSwatches; ++k)
        swatches[k - 1]->setFill(displayColour(state.lista_colori_1[o1 + k - 27]));
}

// Repaints the page and disables each arrow at the end it points to: Button1 is off at value 0,
// and Button8 is off at the maximum.
void TForm1::color_barChange() {
    paintBaseSwatches();
    Button8->setEnabled(color_bar->value() != color_bar->maximum());
    Button1->setEnabled(color_bar->value() != 0);
}

void TForm1::color_bar_1Change() {
    paintGridSwatches();
    Button9->setEnabled(color_bar_1->value() != color_bar_1->maximum());
    Button7->setEnabled(color_bar_1->value() != 0);
}

// One step of a palette's track bar. At an end the step changes nothing and
// only disables the button pressed.
void TForm1::stepPalette(QSlider* bar, QToolButton* pressed, int step) {
    // QSlider clamps setValue to its range, so a step of -1 at value 0 leaves it at 0, and the
    // check below then disables the pressed button.
    bar->setValue(bar->value() + step);
    pressed->setEnabled(bar->value() != (step < 0 ? 0 : bar->maximum()));
}

void TForm1::Button1Click() { stepPalette(color_bar, Button1, -1); }
void TForm1::Button8Click() { stepPalette(color_bar, Button8, +1); }
void TForm1::Button7Click() { stepPalette(color_bar_1, Button7, -1); }
void TForm1::Button9Click() { stepPalette(color_bar_1, Button9, +1); }

// Shows the hovered colour in its palette's caption, using the same index as the painting so the
// read-out matches the swatch.
void TForm1::SwatchMouseMove(int k) {
    if (isBase(k)) {
        const coloreMYC& c = state.lista_colori[pageOffset(color_bar->value()) + k - 1];
        Label17->setText(readout(kBaseReadoutPrefix, c));
    } else {
        const coloreMYC& c = state.lista_colori_1[pageOffset(color_bar_1->value()) + k - 27];
        Label1->setText(readout(kGridReadoutPrefix, c));
    }
}

// Restores the palette's caption when the pointer leaves a swatch.
void TForm1::SwatchMouseLeave(int k) {
    if (isBase(k)) Label17->setText(coreText(kBaseLabelText));
    else Label1->setText(coreText(kGridLabelText));
}

void TForm1::SwatchPick(int k) {
    if (isBase(k)) selezione_colore(k - 1);
    else selezione_colore_1(k - 27);
}

void TForm1::Colore_1MouseMove() {
    Label1->setText(readout(kGridReadoutPrefix, state.coloreA));
}

void TForm1::Colore_2MouseMove() {
    Label1->setText(readout(kGridReadoutPrefix, state.coloreB));
}

// 27 is a grid number, so leaving either colour slot restores Label1's caption.
void TForm1::Colore_1MouseLeave() { SwatchMouseLeave(27); }
void TForm1::Colore_2MouseLeave() { SwatchMouseLeave(27); }

// Item 0 of ComboColore addresses slot 1; item 1, or no item, slot 2.
void TForm1::selezione_colore(int N) {
    coloreMYC& slot = ComboColore->currentIndex() == 0 ? state.coloreA : state.coloreB;
    slot = state.lista_colori[pageOffset(color_bar->value()) + N];
    showColourSlots();
    requestRedraw();
}

// Works like selezione_colore for the grid palette, where N counts from swatch 27; the slots are
// shown again and the view redrawn.
void TForm1::selezione_colore_1(int N) {
    coloreMYC& slot = ComboColore->currentIndex() == 0 ? state.coloreA : state.coloreB;
    slot = state.lista_colori_1[pageOffset(color_bar_1->value()) + N];
    showColourSlots();
    requestRedraw();
}
