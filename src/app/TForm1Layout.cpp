// The window's controls and how they are laid out. The default arrangement is
// the default size: the palettes, the editor and the list keep their places in
// a fixed left panel; the 3D view takes whatever room the window gains; the
// sensitivity bar and the base colours below the view stretch with it.
#include "app/AppSettings.h"
#include "app/LayerControls.h"
#include "app/PathView.h"
#include "app/PopupComboBox.h"
#include "app/Swatch.h"
#include "app/TForm1.h"
#include "colour/Palettes.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace pigmenta;

namespace {

// The default window: the left panel's width and the height of the area
// below the menu bar.
constexpr int kDesignWidth = 1108;
constexpr int kDesignHeight = 567;
constexpr int kLeftWidth = 416;

// Gives a widget its name and a fixed position and size in its parent's coordinates, for children
// placed absolutely rather than by a layout. It returns the same pointer, so creating, naming and
// placing fit in one assignment.
template <class W>
W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

// Sets only the object name, for widgets whose size and place a layout decides.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Builds a caption at its natural size. adjustSize runs after the 12 px Times New Roman font is
// set, so a longer translation gives a wider label, and fitLeftOf at the end of buildControls
// relies on that width.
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

// Builds an arrow button at a fixed place, for the absolutely placed panel and for the buttons
// laid over the view.
QToolButton* arrow(QWidget* parent, const char* name, Qt::ArrowType direction, int x, int y, int w, int h) {
    auto* b = place(new QToolButton(parent), name, x, y, w, h);
    b->setArrowType(direction);
    return b;
}

// Builds an arrow button without a position, for buttons put into a layout. The fixed size keeps
// them from stretching with their row.
QToolButton* arrow(QWidget* parent, const char* name, Qt::ArrowType direction, int w, int h) {
    auto* b = named(new QToolButton(parent), name);
    b->setFixedSize(w, h);
    b->setArrowType(direction);
    return b;
}

// Builds a horizontal row with side margins only and no spacing, so every gap in the strip below
// the view is set explicitly with addSpacing.
QHBoxLayout* row(int left, int right) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(left, 0, right, 0);
    r->setSpacing(0);
    return r;
}

}  // namespace

// Builds the window as a vertical frame: the menu bar on top, the design area taking all extra
// height with stretch 1, and a status bar without a size grip at the bottom.
void TForm1::buildControls() {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    menuBar = named(new QMenuBar(this), "menuBar");
    frame->setMenuBar(menuBar);
    auto* design = named(new QWidget(this), "designArea");
    frame->addWidget(design, 1);
    statusBar = named(new QStatusBar(this), "statusBar");
    statusBar->setSizeGripEnabled(false);
    frame->addWidget(statusBar);

    // The design area is a two-by-two grid. The left panel spans both rows of column 0, and column
    // 1 holds the view above the bottom strip. Stretch on column 1 and row 0 sends all extra width
    // and height to the view, so the bottom strip keeps its natural height.
    auto* grid = new QGridLayout(design);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The palettes, the editor and the list: a fixed panel at the default places.
    auto* left = named(new QWidget(design), "leftPanel");
    left->setFixedSize(kLeftWidth, kDesignHeight);
    // Aligning to the top left keeps the fixed panel in place when the window is larger than the
    // default, instead of centring it in its cell.
    grid->addWidget(left, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    viewArea = named(new QWidget(design), "viewArea");
    grid->addWidget(viewArea, 0, 1);
    auto* bottom = named(new QWidget(design), "bottomStrip");
    grid->addWidget(bottom, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    // Banner: a static strip in the three filament colours.
    WebBrowser1 = place(new QLabel(left), "WebBrowser1", 8, 8, 401, 65);
    WebBrowser1->setTextFormat(Qt::RichText);
    WebBrowser1->setAlignment(Qt::AlignCenter);
    // The tagline goes through tr and is then HTML-escaped before it enters the rich-text markup,
    // so characters such as < or & in a translation show as text.
    WebBrowser1->setText(QStringLiteral("<span style='font-size:26px; font-weight:bold; color:white'>Pigmenta</span><br>"
                                        "<span style='font-size:12px; color:white'>%1</span>")
                             .arg(tr("il colore per l'estrusore a miscelazione").toHtmlEscaped()));
    // The gradient background is drawn by the style sheet, and border-radius rounds its corners.
    WebBrowser1->setStyleSheet(QStringLiteral(
        "QLabel { border-radius: 6px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 #d02a7a, stop:0.5 #e0b000, stop:1 #0a8fb8); }"));

    // Palette area.
    Label2 = label(left, "Label2", tr("Tavolozza"), 8, 79);
    QFont narrow = Label2->font();  // must end before the radio button at x 64
    narrow.setPixelSize(11);
    Label2->setFont(narrow);
    Label2->adjustSize();
    // Both radio buttons share a parent, so Qt's auto-exclusivity makes them one group; RYB starts
    // checked.
    RadioButton1 = place(new QRadioButton(QStringLiteral("RYB"), left), "RadioButton1", 64, 80, 57, 19);
    RadioButton2 = place(new QRadioButton(QStringLiteral("MYC"), left), "RadioButton2", 112, 80, 57, 19);
    RadioButton1->setChecked(true);
    Label1 = place(new QLabel(tr("Tutti i colori "), left), "Label1", 16, 103, 153, 14);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(QFont(QStringLiteral("Times New Roman")));
    // The base colours: a row of overlapping swatches under the view.
    auto* baseRow = named(new QWidget(bottom), "baseSwatches");
    // The row is just wide enough for the overlapping swatches. Each is 25 px wide but starts 24
    // px after the previous one, so neighbours share a 1 px edge and the last one ends at 24 *
    // (count - 1) + 25.
    baseRow->setFixedSize(24 * (kBaseSwatches - 1) + 25, 16);
    // Swatches 1 to kBaseSwatches go into the base row under the view, and the rest form a
    // five-column grid on the left panel. Swatch k is stored at swatches[k - 1], and its name
    // carries k.
    for (int k = 1; k <= 131; ++k) {
        auto* s = new Swatch(k <= kBaseSwatches ? baseRow : left);
        s->setObjectName(QStringLiteral("Rectangle%1").arg(k));
        if (k <= kBaseSwatches) {
            s->setGeometry(24 * (k - 1), 0, 25, 16);
        } else {
            // Grid positions count from swatch 27. For swatch 33, row (33 - 27) / 5 = 1 and column
            // 1, so it sits at x 16 + 24 = 40, y 128 + 16 = 144, overlapping its neighbours by 1
            // px both ways.
            const int gridRow = (k - 27) / 5, column = (k - 27) % 5;
            s->setGeometry(16 + 24 * column, 128 + 16 * gridRow, 25, 16);
        }
        swatches[k - 1] = s;
    }
    Button7 = arrow(left, "Button7", Qt::UpArrow, 144, 128, 25, 16);
    // This vertical track bar between the up and down arrows pages the grid palette.
    color_bar_1 = place(new QSlider(Qt::Vertical, left), "color_bar_1", 148, 144, 19, 297);
    color_bar_1->setInvertedAppearance(true);  // the first entries at the top
    // Wheel and keys follow the inverted appearance, so pressing down moves towards later entries
    // just as the handle moves down.
    color_bar_1->setInvertedControls(true);
    Button9 = arrow(left, "Button9", Qt::DownArrow, 144, 448, 25, 16);
    // These are the two colour slots that palette picks fill; ComboColore below chooses which slot
    // a pick goes into.
    Colore_1 = place(new Swatch(left), "Colore_1", 16, 472, 57, 40);
    Colore_2 = place(new Swatch(left), "Colore_2", 80, 472, 56, 40);
    Colore_1->setCursor(Qt::ArrowCursor);
    Colore_2->setCursor(Qt::ArrowCursor);
    ComboColore = place(new PopupComboBox(left), "ComboColore", 16, 520, 121, 22);
    ComboColore->addItems({tr("Estrusore 1"), tr("Estrusore 2")});

    // Operation editor.
    Check_gradiente = place(new QCheckBox(tr("Gradiente"), left), "Check_gradiente", 176, 80, 89, 19);
    Label14 = label(left, "Label14", tr("Estrusore"), 184, 103);
    Combo_estrusore = place(new PopupComboBox(left), "Combo_estrusore", 192, 120, 65, 22);
    Label8 = label(left, "Label8", tr("Layer"), 208, 151);
    Label9 = label(left, "Label9", tr("Da"), 207, 167);
    Label10 = label(left, "Label10", tr("A"), 239, 168);
    bar_da = place(new QScrollBar(Qt::Vertical, left), "bar_da", 208, 184, 18, 313);
    bar_A = place(new QScrollBar(Qt::Vertical, left), "bar_A", 240, 184, 18, 313);
    // With a range of 0 to 0, neither layer bar can move until its maximum is raised.
    for (QScrollBar* bar : {bar_da, bar_A}) bar->setRange(0, 0);
    Label11 = label(left, "Label11", tr("Da:"), 183, 511);
    // The edits start at 0 and 1. The validator below accepts zero to nine digits, so an emptied
    // field stays editable and is marked rather than refused, and no accepted text exceeds the int
    // range.
    Edit2 = place(new QLineEdit(QStringLiteral("0"), left), "Edit2", 208, 504, 57, 22);
    Label12 = label(left, "Label12", tr("A:"), 183, 528);
    Edit3 = place(new QLineEdit(QStringLiteral("1"), left), "Edit3", 208, 524, 57, 22);
    // Layer numbers are typed as digits only; what is out of range is marked at the edit.
    for (QLineEdit* edit : {Edit2, Edit3})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));

    // File commands and the operation list.
    load = place(new QPushButton(tr("Load Gcode"), left), "load", 280, 80, 129, 22);
    Salva = place(new QPushButton(tr("Salva Gcode"), left), "Salva", 280, 112, 129, 22);
    Label13 = label(left, "Label13", tr("Lista Operazioni"), 271, 144);
    list_operazioni = place(new QListWidget(left), "list_operazioni", 272, 160, 137, 321);
    // A caption wider than the default narrow list goes on to a second line.
    list_operazioni->setIconSize(QSize(16, 12));
    list_operazioni->setWordWrap(true);
    list_operazioni->setTextElideMode(Qt::ElideNone);
    // With no horizontal scroll bar, the viewport width bounds each item, which lets word wrap
    // break a long caption instead of widening the row.
    list_operazioni->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Aggiungi = place(new QPushButton(tr("Aggiungi"), left), "Aggiungi", 272, 496, 65, 22);
    rimuovi = place(new QPushButton(tr("Rimuovi"), left), "rimuovi", 344, 496, 65, 22);
    Modifica = place(new QPushButton(tr("Modifica"), left), "Modifica", 272, 528, 65, 22);
    svuota = place(new QPushButton(tr("Svuota"), left), "svuota", 344, 528, 65, 22);

    // The 3D view and what sits on it, alone in its cell.
    auto* viewLayout = new QVBoxLayout(viewArea);
    // The margins are 8 px on the left and top, kDesignWidth - 1097 = 11 px on the right and 472 -
    // 457 = 15 px at the bottom; they keep the view inset from its cell as it grows.
    viewLayout->setContentsMargins(8, 8, kDesignWidth - 1097, 472 - 457);
    Viewport3D1 = named(new PathView(state, viewArea), "Viewport3D1");
    Viewport3D1->setMinimumSize(160, 120);
    viewLayout->addWidget(Viewport3D1);
    // Parented to the view, which owns and deletes it, so no pointer is kept here.
    new LayerControls(state, Viewport3D1);  // over the view's right edge
    // The four arrows sit as children of the view in a cross at its top left: up at (24, 8), left
    // and right at y 32, down at y 56.
    Button2 = arrow(Viewport3D1, "Button2", Qt::LeftArrow, 0, 32, 22, 22);
    Button3 = arrow(Viewport3D1, "Button3", Qt::RightArrow, 48, 32, 22, 22);
    Button4 = arrow(Viewport3D1, "Button4", Qt::UpArrow, 24, 8, 22, 22);
    Button5 = arrow(Viewport3D1, "Button5", Qt::DownArrow, 24, 56, 22, 22);
    for (QToolButton* b : {Button2, Button3, Button4, Button5}) b->setCursor(Qt::PointingHandCursor);
    // Kept across the middle of the view as it resizes (see eventFilter).
    Label16 = place(new QLabel(Viewport3D1), "Label16", 8, 224, 667, 24);
    // Label16 carries the busy text that BusyMessage shows during plan edits. Its 22 px white text
    // is set for reading over the view.
    Label16->setAlignment(Qt::AlignCenter);
    QFont busyFont = Label16->font();
    busyFont.setPixelSize(22);
    Label16->setFont(busyFont);
    Label16->setStyleSheet(QStringLiteral("QLabel { color: white; }"));

    // Sensitivity and the base colours, under the view: the bars stretch.
    auto* strip = new QVBoxLayout(bottom);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    // The sensitivity row holds the caption, the stretching bar, the value edit and the reset
    // button, inset 15 px on the left and 11 px on the right.
    auto* sensitivity = row(15, 11);
    Label15 = named(new QLabel(tr("Sensibilità"), bottom), "Label15");
    QFont f15(QStringLiteral("Times New Roman"));
    f15.setPixelSize(12);
    Label15->setFont(f15);
    Label15->setFixedWidth(73);
    // The caption sits in its own column with a 2 px top margin and a stretch beneath it, so it
    // stays at the top when the row takes the 22 px height of the edit.
    auto* label15Column = new QVBoxLayout;
    label15Column->setContentsMargins(0, 2, 0, 0);
    label15Column->addWidget(Label15);
    label15Column->addStretch();
    sensitivity->addLayout(label15Column);
    bar_sensibilita = named(new QScrollBar(Qt::Horizontal, bottom), "bar_sensibilita");
    bar_sensibilita->setFixedHeight(18);
    // The range is 0 to 1000 and starts at 10, the same value Edit1 starts with.
    bar_sensibilita->setRange(0, 1000);
    bar_sensibilita->setValue(10);
    // Stretch factor 1 gives the bar all the extra width, while the fixed-size edit and button
    // stay at the right end.
    sensitivity->addWidget(bar_sensibilita, 1, Qt::AlignTop);
    sensitivity->addSpacing(7);
    Edit1 = named(new QLineEdit(QStringLiteral("10"), bottom), "Edit1");
    Edit1->setFixedSize(49, 22);
    sensitivity->addWidget(Edit1, 0, Qt::AlignTop);
    sensitivity->addSpacing(7);
    Button6 = named(new QToolButton(bottom), "Button6");
    Button6->setFixedSize(25, 22);
    Button6->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Button6->setCursor(Qt::PointingHandCursor);
    Button6->setToolTip(tr("Vista standard"));
    sensitivity->addWidget(Button6, 0, Qt::AlignTop);
    strip->addLayout(sensitivity);
    strip->addSpacing(4);

    // The caption row is inset 24 and 19 px. Label17 also receives the base swatches' hover
    // read-outs, so it stretches to the full width.
    auto* caption = row(24, 19);
    Label17 = named(new QLabel(tr("Colori di base"), bottom), "Label17");
    Label17->setFixedHeight(14);
    Label17->setAlignment(Qt::AlignCenter);
    Label17->setFont(QFont(QStringLiteral("Times New Roman")));
    caption->addWidget(Label17, 1);
    strip->addLayout(caption);

    // The base palette's track bar is inset 32 and 35 px and is the only item in its row that
    // stretches.
    auto* slider = row(32, 35);
    color_bar = named(new QSlider(Qt::Horizontal, bottom), "color_bar");
    color_bar->setFixedHeight(19);
    slider->addWidget(color_bar, 1);
    strip->addLayout(slider);
    strip->addSpacing(5);

    // The page arrows sit at both ends of this row. Two equal stretches between them keep the
    // fixed-width swatch row centred as the window widens, and the 7 px spacings keep the swatches
    // off the arrows.
    auto* base = row(0, 3);
    Button1 = arrow(bottom, "Button1", Qt::LeftArrow, 25, 16);
    Button8 = arrow(bottom, "Button8", Qt::RightArrow, 25, 16);
    base->addWidget(Button1);
    base->addSpacing(7);
    base->addStretch();
    base->addWidget(baseRow);
    base->addStretch();
    base->addSpacing(7);
    base->addWidget(Button8);
    strip->addLayout(base);
    // kDesignHeight - 552 leaves 15 px below the swatch row.
    strip->addSpacing(kDesignHeight - 552);

    // A caption longer than the default (another language) must not run into
    // its neighbour: it moves left, ending where the default room ends.
    auto fitLeftOf = [](QLabel* l, int rightLimit) {
        // For example, with Label10 at x 239 the limit for Label9 is 236. A caption at x 207 that
        // is 40 px wide would end at 247, so it moves to x 196; a caption that already fits is
        // left alone.
        if (l->x() + l->width() > rightLimit) l->move(rightLimit - l->width(), l->y());
    };
    fitLeftOf(Label9, Label10->x() - 3);
    fitLeftOf(Label11, Edit2->x() - 1);
    fitLeftOf(Label12, Edit3->x() - 1);

    // The start-state enabling runs last, once every control it touches exists. Combo_estrusore is
    // disabled after it, so that setting wins whatever the rules chose for the combo.
    applyEnabling(this, WindowEvent::Start);
    Combo_estrusore->setEnabled(false);
}

// Creates the undo stack and the menus. recentMenu must exist before showRecentFiles at the end
// fills it.
void TForm1::buildMenus() {
    undoStack = new QUndoStack(this);
    // Beyond 200 steps, QUndoStack drops the oldest commands.
    undoStack->setUndoLimit(200);
    // The window's modified flag follows the stack's clean state, so undoing back to the clean
    // index clears it again.
    connect(undoStack, &QUndoStack::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });

    // Adds a menu command bound to a member handler, and every trigger goes through runHandler
    // rather than calling the handler directly. With WindowShortcut, the shortcut works whichever
    // control in the window has focus.
    auto action = [this](QMenu* menu, const QString& text, const QKeySequence& keys, void (TForm1::*handler)()) {
        QAction* a = menu->addAction(text);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
        return a;
    };
    QMenu* file = menuBar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("menuFile"));
    action(file, tr("Carica Gcode…"), QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::loadClick)
        ->setObjectName(QStringLiteral("actionLoad"));
    // Ctrl+S does what the Salva button does, and only when it could be clicked.
    QAction* save = file->addAction(tr("Salva Gcode…"));
    save->setObjectName(QStringLiteral("actionSave"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] {
        if (Salva->isEnabled()) runHandler([this] { SalvaClick(); });
    });
    recentMenu = file->addMenu(tr("File recenti"));
    recentMenu->setObjectName(QStringLiteral("menuRecent"));
    file->addSeparator();
    // The plan and output commands have no shortcut, because their key sequence is empty.
    action(file, tr("Apri piano…"), {}, &TForm1::openPlanClick)->setObjectName(QStringLiteral("actionOpenPlan"));
    action(file, tr("Salva piano…"), {}, &TForm1::savePlanClick)->setObjectName(QStringLiteral("actionSavePlan"));
    action(file, tr("Uscita…"), {}, &TForm1::outputClick)->setObjectName(QStringLiteral("actionOutput"));
    file->addSeparator();
    QAction* quit = file->addAction(tr("Esci"));
    quit->setObjectName(QStringLiteral("actionQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quit goes through QWidget::close, so it takes the same close path as the title bar's close
    // button.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar->addMenu(tr("&Modifica"));
    edit->setObjectName(QStringLiteral("menuEdit"));
    // createUndoAction enables and disables the action as canUndo changes and labels it with the
    // next command's text; the redo action works the same way for canRedo.
    QAction* undo = undoStack->createUndoAction(this, tr("Annulla"));
    undo->setObjectName(QStringLiteral("actionUndo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = undoStack->createRedoAction(this, tr("Ripeti"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    // Redo answers both Ctrl+Shift+Z and Ctrl+Y.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undo);
    edit->addAction(redo);
    // Undo and redo run through the guarded handler path like every other command.
    for (QAction* a : {undo, redo}) a->setShortcutContext(Qt::WindowShortcut);

    QMenu* help = menuBar->addMenu(tr("&Aiuto"));
    help->setObjectName(QStringLiteral("menuHelp"));
    action(help, tr("Guida rapida"), QKeySequence(Qt::Key_F1), &TForm1::helpClick)
        ->setObjectName(QStringLiteral("actionHelp"));
    action(help, tr("Informazioni su Pigmenta"), {}, &TForm1::aboutClick)->setObjectName(QStringLiteral("actionAbout"));

    showRecentFiles(recentFiles());
}
