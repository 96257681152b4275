#include "app/StartOptions.h"
#include "app/TForm1.h"
#include "gcode/GcodeReader.h"
#include "gcode/MappedInput.h"

#include <QApplication>
#include <QLocale>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Wrong arguments are reported before the window system is needed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = parseStartOptions(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "pigmenta: %s\nusage: pigmenta [FILE.gcode [--plan PLAN.json]] [--lang it|en]\n",
                     qPrintable(options.error));
        return 2;
    }
    // A loaded file is kept mapped, not copied; another program that writes
    // it meanwhile gets a copy made in its place first.
    pigmenta::allowMappedInput();
    // Loads should not wait for the system to make huge pages.
    pigmenta::setHugePagesForReads(false);
    QApplication app(argc, argv);
    if (!installLanguage(chooseLanguage(options.language, QLocale::system())))
        std::fprintf(stderr, "pigmenta: the English texts could not be loaded\n");
    TForm1 window;
    window.show();
    window.openAtStart(options.gcode, options.plan);
    return app.exec();
}
