// The main window: every control at its place, the working state, and the
// event handlers that wire the controls to the core.
#pragma once

#include "app/Dialogs.h"
#include "model/WorkingState.h"
#include "plan/EditorRules.h"
#include "plan/OperationList.h"
#include "preview/PreviewSettings.h"

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QToolButton;
class QVariantAnimation;
class PathView;
class PopupComboBox;
class Swatch;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The working state, shared by every feature.
    pigmenta::WorkingState state;
    // The dialogs the window opens; tests replace them.
    Dialogs dialogs = Dialogs::standard();

    // A control by name, without regard to case; nullptr when there is none.
    QWidget* FindComponent(const QString& name) const;

    // Runs a handler; an error escaping it is shown in the error dialog and
    // the window stays usable.
    void runHandler(const std::function<void()>& handler);

    // --- Controls, by area -------------------------------------------------
    QLabel* WebBrowser1;  // a static banner

    QLabel* Label2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLabel* Label1;
    QToolButton* Button7;
    QSlider* color_bar_1;
    QToolButton* Button9;
    Swatch* Colore_1;
    Swatch* Colore_2;
    PopupComboBox* ComboColore;

    QCheckBox* Check_gradiente;
    QLabel* Label14;
    PopupComboBox* Combo_estrusore;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QScrollBar* bar_da;
    QScrollBar* bar_A;
    QLabel* Label11;
    QLineEdit* Edit2;
    QLabel* Label12;
    QLineEdit* Edit3;

    QPushButton* load;
    QPushButton* Salva;
    QLabel* Label13;
    QListWidget* list_operazioni;
    QPushButton* Aggiungi;
    QPushButton* rimuovi;
    QPushButton* Modifica;
    QPushButton* svuota;

    PathView* Viewport3D1;
    QToolButton* Button2;
    QToolButton* Button3;
    QToolButton* Button4;
    QToolButton* Button5;
    QLabel* Label16;

    QLabel* Label15;
    QScrollBar* bar_sensibilita;
    QLineEdit* Edit1;
    QToolButton* Button6;
    QLabel* Label17;
    QSlider* color_bar;
    QToolButton* Button1;
    QToolButton* Button8;

    // Swatch k (1 to 131) is swatches[k - 1], objectName "Rectangle<k>".
    std::array<Swatch*, 131> swatches{};

    // --- Handlers -----------------------------------------------------------
    void FormCreate();

    // Palette model and palettes.
    void RadioButton1Change();
    void RadioButton2Change();
    void color_barChange();
    void color_bar_1Change();
    void Button1Click();
    void Button8Click();
    void Button7Click();
    void Button9Click();
    void SwatchMouseMove(int k);
    void SwatchMouseLeave(int k);
    void SwatchPick(int k);  // double click; single click on Rectangle68
    void Colore_1MouseMove();
    void Colore_2MouseMove();
    void Colore_1MouseLeave();
    void Colore_2MouseLeave();
    void selezione_colore(int N);
    void selezione_colore_1(int N);

    // Load and save.
    void loadClick();
    void SalvaClick();

    // Operation editor and list.
    void bar_daChange();
    void bar_AChange();
    void Edit2ChangeTracking();
    void Edit3ChangeTracking();
    void Check_gradienteChange();
    void ComboColoreClosePopup();
    void Combo_estrusoreClosePopup();
    void AggiungiClick();
    void ModificaClick();
    void rimuoviClick();
    void svuotaClick();
    void list_operazioniItemClick();

    // View navigation and sensitivity.
    void Viewport3D1MouseDown(Qt::MouseButtons buttons, QPointF position);
    void Viewport3D1MouseMove(Qt::MouseButtons buttons, QPointF position);
    void Viewport3D1MouseWheel(int delta);
    void Viewport3D1Loaded();  // a new path: the sensitivity that shows it
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void bar_sensibilitaChange();
    void Edit1ChangeTracking();

    // Shows both colour slots in their wells.
    void showColourSlots();
    // Asks the 3D view to recolour the path and draw again.
    void requestRedraw();
    // What the preview reads from the editor and the view's controls.
    pigmenta::PreviewSettings previewSettings() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // The range controls as the editor rules see them, and their writes.
    pigmenta::RangeControls readRange() const;
    void writeRange(const pigmenta::RangeWrites& writes);
    void applyRangeRule(pigmenta::RangeWrites (*rule)(bool barra, const pigmenta::RangeControls& range));
    // The editor as Add and Modify read it.
    pigmenta::EditorValues editorValues() const;
    // Replaces the items of a drop-down list.
    static void setItems(PopupComboBox* combo, const std::vector<std::string>& items);
    // The selected list item, or -1.
    int selectedOperation() const;
    void connectHandlers();
    void paintBaseSwatches();
    void paintGridSwatches();
    void stepPalette(QSlider* bar, QToolButton* pressed, int step);
    QColor displayColour(const pigmenta::coloreMYC& c) const;
    // Pans the camera along X or Y by `step` over 0.2 s.
    void pan(bool alongX, float step, bool wait);

    // The list item whose settings the editor shows since a click on it, or -1:
    // Modify and Remove act on it only while it is still the selected one.
    int clickedOperation_ = -1;
    void listSelectionChanged();

    QVariantAnimation* panX_ = nullptr;
    QVariantAnimation* panY_ = nullptr;
};

// The one main window of the program.
extern TForm1* Form1;
