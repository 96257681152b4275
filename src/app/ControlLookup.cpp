/*
 * Searches every descendant of root, not only its direct children, and returns the first
 * case-insensitive match.
 */
#include "app/ControlLookup.h"

#include <QWidget>

QWidget* findControl(const QWidget* root, const QString& name) {
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
}
