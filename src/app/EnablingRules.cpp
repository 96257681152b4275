/*
 * Turns fixed controls of a form on or off after a window event. Each row names a control and
 * gives, for each event, whether it is turned on, turned off, left as it is, or enabled only while
 * the operation list still holds items.
 */
#include "app/EnablingRules.h"

#include "app/ControlLookup.h"

#include <QWidget>

namespace {

enum State : char { On, Off, Same, WhileItems };

struct Row {
    const char* control;
    // The columns follow the order of WindowEvent's enumerators, because applyEnabling indexes
    // this array with the event's integer value.
    State after[7];  // Start, Load, Add, Select, Modify, Remove, Clear
};

constexpr Row kTable[] = {
    {"load", {On, On, On, On, On, On, On}},
    {"Aggiungi", {Off, On, Same, Same, Same, Same, Same}},
    {"Salva", {Off, Off, On, Same, Same, WhileItems, Off}},
    {"svuota", {Off, Off, On, Same, Same, WhileItems, Off}},
    {"rimuovi", {Off, Off, Off, On, Off, Off, Off}},
    {"Modifica", {Off, Off, Off, On, Off, Off, Off}},
    {"ComboColore", {Off, On, Same, Same, Same, Same, Same}},
    {"Check_gradiente", {Off, On, Same, Same, Same, Same, Same}},
    {"bar_da", {Off, On, Same, Same, Same, Same, Same}},
    {"bar_A", {Off, On, Same, Same, Same, Same, Same}},
    {"Edit2", {Off, On, Same, Same, Same, Same, Same}},
    {"Edit3", {Off, On, Same, Same, Same, Same, Same}},
};

}  // namespace

void applyEnabling(QWidget* form, WindowEvent event, bool itemsRemain) {
    const int column = static_cast<int>(event);
    for (const Row& row : kTable) {
        QWidget* control = findControl(form, QString::fromLatin1(row.control));
        // A name that findControl does not find under the form is skipped, so the rest of the
        // table still applies.
        if (!control) continue;
        switch (row.after[column]) {
        case On: control->setEnabled(true); break;
        case Off: control->setEnabled(false); break;
        // After a Remove, for example, "Salva" and "svuota" stay enabled only if itemsRemain is
        // true.
        case WhileItems: control->setEnabled(itemsRemain); break;
        case Same: break;
        }
    }
}
