/*
 * Builds the 3D view's line data from the tool path. drawableSegments picks the end index of each
 * segment once per load; segmentPositions and colourSegments then turn those indices into six
 * floats and one vertex colour per segment. Both split the index list across threads with
 * splitWork, so the caller must size each output span to match the list. previewMix applies
 * colourRange's mixing rules to one point, while colourRange also hides segments and reuses
 * converted colours.
 */
#include "preview/SegmentColouring.h"

#include "colour/Gradient.h"
#include "model/SplitWork.h"
#include "preview/Shading.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace pigmenta {

std::vector<std::uint32_t> drawableSegments(const PointList& points) {
    // Indices are stored as uint32_t, so a longer path could not be represented.
    if (points.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("tool path too long for the 3D view");
    std::vector<std::uint32_t> ends;
    // Reserves for the worst case, where every point after the first ends a segment; e.g. 5 points
    // with start set only on point 2 give {1, 3, 4}.
    ends.reserve(points.size());
    // Point 0 never ends a segment, whatever its start flag.
    for (std::size_t a = 1; a < points.size(); ++a)
        if (!points[a].start) ends.push_back(static_cast<std::uint32_t>(a));
    return ends;
}

void segmentPositions(const PointList& points, std::span<const std::uint32_t> segmentEnds,
                      std::span<float> xyzOut) {
    if (xyzOut.size() != 6 * segmentEnds.size())
        throw std::invalid_argument("segmentPositions: output must hold six floats per segment");
    const std::size_t n = points.size();
    splitWork(segmentEnds.size(), [&](std::size_t begin, std::size_t end) {
        // Segment i starts at float 6 * i, so each worker writes only its own slice.
        float* out = xyzOut.data() + 6 * begin;
        for (const std::uint32_t a : segmentEnds.subspan(begin, end - begin)) {
            // An index with no preceding point, or one past the list, still fills its six slots,
            // so later segments keep their offsets.
            if (a == 0 || a >= n) {
                for (int k = 0; k < 6; ++k) *out++ = 0;
                continue;
            }
            const Point3D& s = points[a - 1].Coordinate;
            const Point3D& e = points[a].Coordinate;
            *out++ = s.X;
            *out++ = s.Y;
            *out++ = s.Z;
            *out++ = e.X;
            *out++ = e.Y;
            *out++ = e.Z;
        }
    });
}

const coloreMYC& previewMix(const Punto& p, const coloreMYC& planned, const PreviewSettings& s,
                            coloreMYC& gradientScratch) {
    // Outside the edited range, the planned colour stands whatever else is set.
    if (p.Layer < s.inizio || p.Layer > s.fine) return planned;
    if (s.gradiente) {
        if ((s.comboEstrusore == 0 && p.estrusore == 0) || (s.comboEstrusore == 1 && p.estrusore == 1)) {
            // A single-layer range has no length to divide: it shows slot 1.
            if (s.inizio == s.fine) return s.coloreA;
            // The result is stored in the caller's scratch so that the returned reference outlives
            // this call.
            gradientScratch = gradiente(s.coloreA, s.coloreB, s.inizio, s.fine, p.Layer);
            return gradientScratch;
        }
        return planned;
    }
    if (s.comboColore == 0 && p.estrusore == 0) return s.coloreA;
    if (s.comboColore == 1 && p.estrusore == 1) return s.coloreB;
    return planned;
}

namespace {

// colourSegments over segments [begin, end).
void colourRange(const PointList& points, const PlanColours& colori, const std::uint32_t* ends,
                 const PreviewSettings& s, std::uint32_t* out, std::size_t begin, std::size_t end) {
    const std::size_t n = points.size();
    // E.g. sensibilita 50 gives 0.5, so only segments shorter than 0.5 on the floor plane are
    // drawn.
    const double threshold = s.sensibilita * 0.01;
    // These tests are worked out once, so the loop below only checks the tool.
    const bool gradientTool0 = s.gradiente && s.comboEstrusore == 0;
    const bool gradientTool1 = s.gradiente && s.comboEstrusore == 1;
    const bool slotA = !s.gradiente && s.comboColore == 0;
    const bool slotB = !s.gradiente && s.comboColore == 1;

    // The gradient colour of the last layer it was worked out for: the path
    // runs layer by layer, so it changes rarely.
    coloreMYC gradientColour;
    const coloreMYC* gradientOfLayer = nullptr;
    std::int32_t gradientLayer = 0;

    // Neighbouring segments mostly share their mixing colour: convert only when it changes.
    double lastM = std::numeric_limits<double>::quiet_NaN(), lastY = lastM, lastC = lastM;
    std::uint32_t lastColour = kHiddenSegment;

    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t a = ends[i];
        if (a == 0 || a >= n) {
            out[i] = kHiddenSegment;
            continue;
        }
        const Punto& p = points[a - 1];
        if (p.Layer > s.ultimoLayer) {
            out[i] = kHiddenSegment;
            continue;
        }
        const Point3D& e = points[a].Coordinate;
        const double dx = double{e.X} - double{p.Coordinate.X};
        const double dy = double{e.Y} - double{p.Coordinate.Y};
        // The negated form also hides a segment whose length comes out NaN.
        if (!(threshold > std::sqrt(dx * dx + dy * dy))) {
            out[i] = kHiddenSegment;
            continue;
        }

        const coloreMYC* mix = &colori.of(p, a - 1);
        if (p.Layer >= s.inizio && p.Layer <= s.fine) {
            if ((gradientTool0 && p.estrusore == 0) || (gradientTool1 && p.estrusore == 1)) {
                // The gradient is recomputed only when the layer changes within this worker's
                // range, since each worker keeps its own cache.
                if (gradientOfLayer == nullptr || gradientLayer != p.Layer) {
                    gradientLayer = p.Layer;
                    // A single-layer range has no length to divide: it shows slot 1.
                    if (s.inizio == s.fine) {
                        gradientOfLayer = &s.coloreA;
                    } else {
                        gradientColour = gradiente(s.coloreA, s.coloreB, s.inizio, s.fine, p.Layer);
                        gradientOfLayer = &gradientColour;
                    }
                }
                mix = gradientOfLayer;
            } else if (slotA && p.estrusore == 0) {
                mix = &s.coloreA;
            } else if (slotB && p.estrusore == 1) {
                mix = &s.coloreB;
            }
        }

        // The comparison is by value, not address, so equal colours from the plan and the settings
        // share one conversion.
        if (mix->M != lastM || mix->Y != lastY || mix->C != lastC) {
            lastM = mix->M;
            lastY = mix->Y;
            lastC = mix->C;
            lastColour = vertexColourOfAlphaColor(MYCToAlphaColor(*mix, s.modello));
        }
        // Dimming is applied after the cache, so lastColour stays undimmed for the next segment.
        out[i] = s.attenua && (p.Layer < s.inizio || p.Layer > s.fine) ? shadeVertexColour(lastColour, kDimmed)
                                                                         : lastColour;
    }
}

}  // namespace

void colourSegments(const PointList& points, const PlanColours& colori,
                    std::span<const std::uint32_t> segmentEnds, const PreviewSettings& s,
                    std::span<std::uint32_t> rgbaOut) {
    if (rgbaOut.size() != segmentEnds.size())
        throw std::invalid_argument("colourSegments: one colour per segment");
    splitWork(segmentEnds.size(), [&](std::size_t begin, std::size_t end) {
        // Each worker gets a disjoint [begin, end) and writes only those slots of rgbaOut.
        colourRange(points, colori, segmentEnds.data(), s, rgbaOut.data(), begin, end);
    });
}

}  // namespace pigmenta
