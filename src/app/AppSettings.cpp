/*
 * Keeps the recent-file list in the program's INI settings: recentFiles reads and trims it, and
 * rememberRecentFile builds on that result before writing the list back.
 */
#include "app/AppSettings.h"

#include <QFileInfo>

std::unique_ptr<QSettings> appSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pigmenta"),
                                       QStringLiteral("pigmenta"));
}

QStringList recentFiles() {
    QStringList files = appSettings()->value(QStringLiteral("recent_files")).toStringList();
    files.removeAll(QString());
    while (files.size() > kRecentFiles) files.removeLast();
    return files;
}

QStringList rememberRecentFile(const QString& file) {
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList files = recentFiles();
    // Dropping the path before prepending keeps each file once, so remembering a in the list [b,
    // a] gives [a, b].
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFiles) files.removeLast();
    appSettings()->setValue(QStringLiteral("recent_files"), files);
    return files;
}
