// The stored lines of a loaded G-code file (`codice`): one buffer holding every
// line, each followed by one '\n', and the offset where each line starts.
// Entry i is line i + 1 of the file, without its terminator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pigmenta {

class LineStore {
public:
    LineStore() = default;

    // Takes a buffer in which every line is followed by exactly one '\n' and
    // the start offset of every line, in order.
    LineStore(std::string text, std::vector<std::size_t> starts)
        : text_(std::move(text)), starts_(std::move(starts)) {}

    std::size_t size() const noexcept { return starts_.size(); }
    bool empty() const noexcept { return starts_.empty(); }

    // Line i + 1 of the file; i < size().
    std::string_view operator[](std::size_t i) const noexcept {
        const std::size_t begin = starts_[i];
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
        return std::string_view(text_).substr(begin, end - begin - 1);
    }

    // Appends one line (which must not contain '\n').
    void push_back(std::string_view line) {
        starts_.push_back(text_.size());
        text_.append(line);
        text_.push_back('\n');
    }

    void clear() noexcept {
        text_.clear();
        starts_.clear();
    }

    // Bytes held, for memory figures.
    std::size_t bytes() const noexcept {
        return text_.capacity() + starts_.capacity() * sizeof(std::size_t);
    }

private:
    std::string text_;
    std::vector<std::size_t> starts_;
};

}  // namespace pigmenta
