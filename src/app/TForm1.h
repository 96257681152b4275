// The main window: every control at its place, the working state, and the
// event handlers that wire the controls to the core.
#pragma once

#include "app/Dialogs.h"
#include "app/EnablingRules.h"
#include "model/WorkingState.h"
#include "plan/EditorRules.h"
#include "plan/OperationList.h"
#include "preview/PreviewSettings.h"

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMenuBar;
class QStatusBar;
class QUndoStack;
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

    // --- Window frame -------------------------------------------------------
    QMenuBar* menuBar;
    QStatusBar* statusBar;
    // The layout cell of the 3D view: its layout holds Viewport3D1 alone (the
    // navigation buttons and the busy message sit on the view). A panel around
    // the view takes Viewport3D1's place in viewArea->layout().
    QWidget* viewArea;
    // Plan edits, for undo and redo; clean while the plan is as last saved or loaded.
    QUndoStack* undoStack;
    QMenu* recentMenu;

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
    // Loads `file` after asking when unsaved plan changes would be lost;
    // false when not loaded (cancelled or failed: the error is shown).
    bool openGcodeFile(const QString& file);
    // Opens what the command line names: the G-code file, then the plan on it.
    // Errors are shown in the error dialog.
    void openAtStart(const QString& gcode, const QString& plan);
    // Plan files: the same JSON as the command line.
    void openPlanClick();
    void savePlanClick();
    // Makes the plan in `file` the list (one step to undo) and takes its output
    // settings. Throws PlanError when it cannot be read or names a tool the
    // loaded file lacks, and a runtime_error when no file is loaded; nothing
    // changes then. Run it through runHandler.
    void openPlanFile(const QString& file);
    // Writes the list and the output settings; throws SaveError naming the file.
    void savePlanFile(const QString& file);
    // The output settings dialog.
    void outputClick();
    void helpClick();
    void aboutClick();
    // Whether the plan has edits not saved in a plan file or a G-code file.
    bool hasUnsavedChanges() const;
    // The plan as the list shows it.
    pigmenta::Lista_operazioni currentOperations() const;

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
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    // Loads without asking; throws what the read throws.
    void loadGcode(const QString& file);
    // True when there is nothing to lose or the user agrees to lose it.
    bool mayDiscardPlan();
    // Records a plan edit (the list before it and now) for undo and redo.
    // `outputBefore`: the output settings before the edit, when it changed them.
    void recordPlanEdit(const pigmenta::Lista_operazioni& before, const QString& text,
                        const std::optional<pigmenta::OutputSettings>& outputBefore = std::nullopt);
    // Sets the plan and the path's colours to `operations` and shows them in the list.
    void restoreOperations(const pigmenta::Lista_operazioni& operations);
    // Rebuilds the list box's items from the plan.
    void showOperations();
    QString captionOf(std::size_t index) const;
    // Enabling after an event, then Aggiungi and Modifica held off while the
    // range edits hold a bad range.
    void enable(WindowEvent event, bool itemsRemain = false);
    void checkRangeEdits();
    bool aggiungiAllowed_ = false;
    bool modificaAllowed_ = false;
    void noteRecentFile(const QString& file);
    void showRecentFiles(const QStringList& files);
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
