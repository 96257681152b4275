// A large G-code input for the benchmarks, built from a fixture: its header
// once, then its layers copied until the file holds at least 100 MB and
// 3 million lines.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pigmenta::bench {

inline constexpr std::size_t kMinBytes = 100u * 1000 * 1000;
inline constexpr std::size_t kMinLines = 3'000'000;

// The fixture the large inputs are built from: Cura's Benchy of 240 layers.
inline std::filesystem::path benchyFixture() {
    return std::filesystem::path(PIGMENTA_FIXTURES) / "cura_4.12.1_CE3_3DBenchy-New_large.gcode";
}

struct Generated {
    std::size_t bytes = 0;
    std::size_t lines = 0;
    int copies = 0;
};

inline std::vector<std::string> fixtureLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A Cura fixture's lines, CR LF or LF taken off, and the part of it that a
// large input built in memory repeats: from the ";LAYER:0" line to the last
// ";TIME_ELAPSED:" line; the lines before and after it come once.
struct CuraBody {
    std::vector<std::string> lines;
    std::size_t first = 0;        // the ";LAYER:0" line
    std::size_t lastElapsed = 0;  // the last ";TIME_ELAPSED:" line
    int layers = 0;               // the last ";LAYER:" line's number + 1
    std::size_t bytes = 0;        // of the lines first..lastElapsed, one byte for each line end
};

inline CuraBody curaBody(const std::filesystem::path& fixture) {
    CuraBody body;
    std::ifstream in(fixture, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        body.lines.push_back(line);
    }
    const std::vector<std::string>& lines = body.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (body.first == 0 && lines[i] == ";LAYER:0") body.first = i;
        if (lines[i].rfind(";LAYER:", 0) == 0) body.layers = std::atoi(lines[i].c_str() + 7) + 1;
        if (lines[i].rfind(";TIME_ELAPSED:", 0) == 0) body.lastElapsed = i;
    }
    for (std::size_t i = body.first; i <= body.lastElapsed && i < lines.size(); ++i) body.bytes += lines[i].size() + 1;
    return body;
}

// The Z value of a command (text before ';'), if any: position and length.
inline bool findZ(const std::string& line, std::size_t& at, std::size_t& length) {
    const std::size_t command = std::min(line.find(';'), line.size());
    const std::size_t z = line.find('Z');
    if (z == std::string::npos || z >= command) return false;
    std::size_t end = z + 1;
    while (end < command && line[end] != ' ') ++end;
    at = z + 1;
    length = end - at;
    return length > 0;
}

// Header once, then the layers copied until the file is big enough; copy k
// renumbers ";LAYER:n" to n + k * layers (a file that counts its layers needs
// no renumbering) and lifts every Z by k * height.
inline Generated generate(const std::filesystem::path& fixture, const std::filesystem::path& out,
                   const std::string& firstMarker) {
    const std::vector<std::string> lines = fixtureLines(fixture);
    std::size_t firstLayer = 0;
    while (firstLayer < lines.size() && lines[firstLayer].rfind(firstMarker, 0) != 0) ++firstLayer;

    int layers = 0;
    double height = 0;
    for (std::size_t i = firstLayer; i < lines.size(); ++i) {
        if (lines[i].rfind(";LAYER:", 0) == 0) layers = std::max(layers, std::atoi(lines[i].c_str() + 7) + 1);
        std::size_t at, length;
        if (findZ(lines[i], at, length)) height = std::max(height, std::atof(lines[i].c_str() + at));
    }
    height += 0.2;

    Generated g;
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file) return g;
    std::vector<char> buffer(1 << 20);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    const auto put = [&](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        g.bytes += line.size() + 1;
        ++g.lines;
    };
    for (std::size_t i = 0; i < firstLayer; ++i) put(lines[i]);

    std::string edited;
    char number[32];
    while (g.bytes < kMinBytes || g.lines < kMinLines) {
        const int k = g.copies++;
        for (std::size_t i = firstLayer; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            std::size_t at, length;
            if (k > 0 && line.rfind(";LAYER:", 0) == 0) {
                edited = ";LAYER:" + std::to_string(std::atoi(line.c_str() + 7) + k * layers);
                put(edited);
            } else if (k > 0 && findZ(line, at, length)) {
                std::snprintf(number, sizeof number, "%.3f", std::atof(line.c_str() + at) + k * height);
                edited.assign(line, 0, at);
                edited.append(number).append(line, at + length);
                put(edited);
            } else {
                put(line);
            }
        }
    }
    std::fclose(file);
    return g;
}

}  // namespace pigmenta::bench
