/*
 * Implements the render command. run reads the arguments into a plan path, an output path, a
 * picture size and a view, then loads the one G-code file into a WorkingState prepared by startUp.
 * When a plan is given, it applies the plan's operations and passes the state to draw. draw
 * colours the drawable segments, fits a camera to the print's box, and paints a grey gradient, the
 * floor grid and then the segments into a QImage, which is saved as PNG. Wrong arguments are
 * thrown as Usage, which render turns into kUsage; any other std::exception becomes kBadInput.
 */
#include "cli/RenderCommand.h"

#include "cli/Commands.h"
#include "gcode/GcodeReader.h"
#include "model/PointList.h"
#include "model/WorkingState.h"
#include "plan/OperationList.h"
#include "plan/PlanFile.h"
#include "preview/DefaultSensitivity.h"
#include "preview/Scene.h"
#include "preview/ScreenProjection.h"
#include "preview/SegmentColouring.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <charconv>
#include <optional>
#include <ostream>

namespace pigmenta::cli {

namespace {

// Thrown for wrong arguments; render prints its message with a pointer to --help and returns
// kUsage.
struct Usage {
    std::string message;
};

// A named camera angle; tilt and turn go to CameraRig::fit unchanged.
struct View {
    const char* name;
    float tilt, turn;
};

// Turn 0 looks from the printer's front (low Y) with X to the right; a
// negative tilt lifts the camera.
constexpr View kViews[] = {{"iso", -30, 315}, {"front", 0, 0}, {"top", -90, 0}};

// Inclusive bounds for each side of --size.
constexpr int kSmallest = 16;
constexpr int kLargest = 8192;

// The whole text must be a decimal integer within kSmallest..kLargest, so "", "12a", "+20" and
// "9000" all throw Usage, while "1920" gives 1920.
int side(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < kSmallest || v > kLargest)
        throw Usage{"--size needs WIDTHxHEIGHT, each from " + std::to_string(kSmallest) + " to " +
                    std::to_string(kLargest)};
    return v;
}

// Takes the four bytes of `rgba` in memory order as red, green, blue and alpha; on a little-endian
// machine the lowest byte is red.
QColor colourOf(std::uint32_t rgba) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&rgba);
    return QColor(b[0], b[1], b[2], b[3]);
}

QImage draw(const WorkingState& state, int width, int height, const View& view) {
    const PointList& points = state.list_punti;
    const Box print = printBox(points);
    PreviewSettings s;
    s.inizio = 0;
    s.fine = -1;  // no pending edit: the plan's colours
    s.sensibilita = defaultSensitivity(points, print);
    s.modello = state.modello;
    // colours gets one slot per element of ends and is filled as colourSegments' output.
    const std::vector<std::uint32_t> ends = drawableSegments(points);
    std::vector<std::uint32_t> colours(ends.size());
    colourSegments(points, state.colori, ends, s, colours);

    CameraRig rig;
    // The aspect ratio is width over height: the default 1200x900 gives 1.333.
    rig.fit(print, double(width) / height, view.tilt, view.turn);

    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(kBackgroundTop, kBackgroundTop, kBackgroundTop));
    sky.setColorAt(1, QColor(kBackgroundBottom, kBackgroundBottom, kBackgroundBottom));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);

    QPen pen;
    pen.setWidthF(1.0);
    // The grid is drawn first, so the tool path drawn below covers it.
    for (const ScreenSegment& g : projectGrid(rig, width, height)) {
        pen.setColor(colourOf(g.rgba));
        painter.setPen(pen);
        painter.drawLine(QPointF(g.x0, g.y0), QPointF(g.x1, g.y1));
    }
    // A little wider on large pictures, so that layers close up into a surface.
    pen.setWidthF(std::max(1.2, std::min(width, height) / 600.0));
    pen.setCapStyle(Qt::RoundCap);
    // With the default 1200x900 the pen above is max(1.2, 900/600) = 1.5 pixels wide; at 800x600
    // it stays at 1.2.
    for (const ScreenSegment& seg : projectSegments(points, ends, colours, rig, width, height)) {
        pen.setColor(colourOf(seg.rgba));
        painter.setPen(pen);
        painter.drawLine(QPointF(seg.x0, seg.y0), QPointF(seg.x1, seg.y1));
    }
    // Painting ends before the image is returned, so no painter still refers to it.
    painter.end();
    return image;
}

// With lineNumber 0 only the reason is shown; otherwise the message is "file:line: reason (line:
// text)".
std::string loadMessage(const std::string& file, const LoadError& e) {
    if (e.lineNumber() == 0) return e.reason();
    return file + ":" + std::to_string(e.lineNumber()) + ": " + e.reason() + " (line: " + e.lineText() + ")";
}

// Options are read in order, so a repeated option keeps its last value.
int run(const std::vector<std::string>& args, std::ostream& err) {
    std::optional<std::string> plan, output;
    int width = 1200, height = 900;
    const View* view = &kViews[0];
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Matches `name` either as an argument of its own, taking the next argument as the value
        // and advancing i past it, or as "name=value": "--size=800x600" gives "800x600". Returns
        // nullopt for any other argument.
        auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string n = name;
            if (a == n) {
                if (i + 1 >= args.size()) throw Usage{"option '" + n + "' needs a value"};
                return args[++i];
            }
            // rfind at position 0 is a prefix test.
            if (a.rfind(n + "=", 0) == 0) return a.substr(n.size() + 1);
            return std::nullopt;
        };
        if (auto v = value("--plan")) plan = *v;
        else if (auto o = value("-o")) output = *o;
        else if (auto o2 = value("--output")) output = *o2;
        else if (auto size = value("--size")) {
            // Splits at the first 'x': "800x600" gives 800 and 600, while "800x600x2" leaves
            // "600x2" for the height, which side rejects.
            const std::size_t x = size->find('x');
            if (x == std::string::npos) throw Usage{"--size needs WIDTHxHEIGHT"};
            width = side(std::string_view(*size).substr(0, x));
            height = side(std::string_view(*size).substr(x + 1));
        } else if (auto name = value("--view")) {
            // Reset so that an unmatched name is caught below.
            view = nullptr;
            for (const View& candidate : kViews)
                if (*name == candidate.name) view = &candidate;
            if (!view) throw Usage{"--view needs iso, front or top"};
        } else if (a.size() > 1 && a[0] == '-') {
            throw Usage{"unknown option '" + a + "'"};
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.size() != 1) throw Usage{"render needs exactly one G-code file"};
    if (!output) throw Usage{"render needs -o OUTPUT.png"};

    // The plan is read before the G-code, so a bad plan stops the command before any load.
    const Plan planFile = plan ? readPlanFile(*plan) : Plan{};
    WorkingState state;
    startUp(state);
    try {
        installLoad(state, readGcodeFile(inputs.front(), state.coloreA_iniziale, state.coloreB_iniziale));
    } catch (const LoadError& e) {
        err << "pigmenta-cli: " << loadMessage(inputs.front(), e) << '\n';
        return kBadInput;
    }
    if (plan) {
        // Tool indices are checked against the loaded file's tool count before the operations are
        // installed.
        checkPlanTools(planFile.operations, state.N_estrusori, *plan);
        setOperations(state, editorOperations(planFile, *plan));
    }

    const QImage image = draw(state, width, height, *view);
    if (!image.save(QString::fromLocal8Bit(output->c_str()), "PNG")) {
        err << "pigmenta-cli: " << *output << ": cannot write the picture\n";
        return kBadInput;
    }
    return kOk;
}

}  // namespace

// The output stream is unused; every message goes to err.
int render(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    try {
        return run(args, err);
    } catch (const Usage& e) {
        err << "pigmenta-cli: " << e.message << " (see pigmenta-cli --help)\n";
        return kUsage;
    } catch (const std::exception& e) {
        err << "pigmenta-cli: " << e.what() << '\n';
        return kBadInput;
    }
}

}  // namespace pigmenta::cli
