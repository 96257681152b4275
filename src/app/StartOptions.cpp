/*
 * Turns the command line into a StartOptions record, chooses the text language and swaps the
 * English translator in or out. parseStartOptions reads the arguments once, left to right, and
 * stops at the first error. installLanguage keeps the installed translator in a static, so the
 * next call removes it first.
 */
#include "app/StartOptions.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {
// Qt's own options (one dash) that take a value; QApplication reads them.
bool qtOptionTakesValue(const QString& option) {
    // Only these skip the argument after them; any other one-dash argument is skipped alone.
    static const QStringList withValue = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                          "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-style",
                                          "-stylesheet", "-display", "-geometry", "-title", "-name",
                                          "-session", "-widgetcount", "-qmljsdebugger"};
    return withValue.contains(option);
}
}  // namespace

StartOptions parseStartOptions(const QStringList& arguments) {
    StartOptions o;
    // A fresh record, so a file or plan read before the error is dropped.
    auto fail = [](const QString& message) {
        StartOptions bad;
        bad.error = message;
        return bad;
    };
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // For example, 'a.gcode --plan p.json' sets both gcode and plan, while '--plan' as the
        // last argument fails.
        if (a == QLatin1String("--plan") || a == QLatin1String("--lang")) {
            if (i + 1 >= arguments.size()) return fail(QStringLiteral("%1 needs a value").arg(a));
            const QString value = arguments[++i];
            if (a == QLatin1String("--plan")) {
                o.plan = value;
            } else {
                if (value != QLatin1String("it") && value != QLatin1String("en"))
                    return fail(QStringLiteral("--lang takes it or en, not '%1'").arg(value));
                o.language = value;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("unknown option %1").arg(a));
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            if (qtOptionTakesValue(a)) ++i;  // left to QApplication, with its value
        } else if (o.gcode.isEmpty()) {
            o.gcode = a;
        } else {
            return fail(QStringLiteral("one G-code file at most, not also '%1'").arg(a));
        }
    }
    if (!o.plan.isEmpty() && o.gcode.isEmpty()) return fail(QStringLiteral("--plan needs a G-code file to apply to"));
    return o;
}

Language chooseLanguage(const QString& option, const QLocale& system) {
    if (option == QLatin1String("it")) return Language::Italian;
    if (option == QLatin1String("en")) return Language::English;
    const QLocale::Language l = system.language();
    return l == QLocale::Italian || l == QLocale::C ? Language::Italian : Language::English;
}

bool installLanguage(Language language) {
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    // Italian needs no translator; removing the old one brings back the source texts.
    if (language == Language::Italian) return true;
    auto* t = new QTranslator;
    // On failure the old translator is already removed, so the texts stay Italian.
    if (!t->load(QStringLiteral(":/i18n/pigmenta_en.qm"))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}
