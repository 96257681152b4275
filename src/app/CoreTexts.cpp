/*
 * Translates the core's Italian texts into the window's language through Qt's translator, under
 * the CoreTexts context. The array below exists only so that the translation tools collect these
 * strings; any other text passes through unchanged.
 */
#include "app/CoreTexts.h"

#include <QCoreApplication>

namespace {
// Listed so that the translation tools collect them; looked up by their text.
[[maybe_unused]] const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("CoreTexts", "Estrusore 1"),
    QT_TRANSLATE_NOOP("CoreTexts", "Estrusore 2"),
    QT_TRANSLATE_NOOP("CoreTexts", "Colore 1"),
    QT_TRANSLATE_NOOP("CoreTexts", "Colore 2"),
    QT_TRANSLATE_NOOP("CoreTexts", "Colori di base"),
    QT_TRANSLATE_NOOP("CoreTexts", "Tutti i colori"),
    QT_TRANSLATE_NOOP("CoreTexts", "Colori di base  ->  ("),
    QT_TRANSLATE_NOOP("CoreTexts", "Colore %  ->  ("),
    QT_TRANSLATE_NOOP("CoreTexts",
                      "Intervallo di layer non valido per il gradiente: il layer iniziale e quello finale "
                      "coincidono. Controllare i valori di \"Da:\" e \"A:\"."),
    QT_TRANSLATE_NOOP("CoreTexts",
                      "Il colore scelto non contiene alcun filamento (M, Y e C sono tutti 0): la stampante "
                      "non può miscelarlo. Scegliere un colore con almeno un canale sopra 0."),
};
}  // namespace

QString coreText(std::string_view text) {
    // The view is copied into a QByteArray because translate needs a null-terminated string, and a
    // string_view need not end in one.
    const QByteArray source(text.data(), static_cast<qsizetype>(text.size()));
    return QCoreApplication::translate("CoreTexts", source.constData());
}
