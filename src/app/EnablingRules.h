// Which command buttons and editors are enabled after each window event:
// one table, followed by every handler.
#pragma once

class QWidget;

enum class WindowEvent { Start, Load, Add, Select, Modify, Remove, Clear };

// Sets the enabled state of the controls the table names, found by name under
// `form`. `itemsRemain` tells whether the operation list still holds items
// (it matters only after a remove).
void applyEnabling(QWidget* form, WindowEvent event, bool itemsRemain = false);
