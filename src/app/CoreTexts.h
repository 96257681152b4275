// The core's user-visible texts (combo items, read-out labels, editor
// messages) in the language of the window. The core keeps its own
// Italian texts; a text this table does not know comes back unchanged.
#pragma once

#include <QString>
#include <string_view>

QString coreText(std::string_view text);
