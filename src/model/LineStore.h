// The stored lines of a loaded G-code file (`codice`): one buffer holding every
// line, each followed by one '\n', and the offset where each line starts.
// Entry i is line i + 1 of the file, without its terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pigmenta {

// An allocator whose resize() leaves new elements as they are: a file is read
// straight into its buffer, and zero-filling a hundred megabytes first would
// cost as much as a good part of the read.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The bytes of a file; resize() does not clear what it adds.
using LineBuffer = std::vector<char, UninitialisedAllocator<char>>;

class LineStore {
public:
    // Offsets are 32-bit: a file of many millions of lines costs half the
    // memory for them. The buffer holds at most kMaxBytes bytes.
    using Offset = std::uint32_t;
    static constexpr std::size_t kMaxBytes = std::numeric_limits<Offset>::max();

    LineStore() = default;

    // Takes a buffer in which every line is followed by exactly one '\n' and
    // the start offset of every line, in order. text.size() <= kMaxBytes.
    LineStore(LineBuffer text, std::vector<Offset> starts)
        : text_(std::move(text)), starts_(std::move(starts)) {}

    std::size_t size() const noexcept { return starts_.size(); }
    bool empty() const noexcept { return starts_.empty(); }

    // Line i + 1 of the file; i < size().
    std::string_view operator[](std::size_t i) const noexcept {
        const std::size_t begin = starts_[i];
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
        return std::string_view(text_.data() + begin, end - begin - 1);
    }

    // Appends one line (which must not contain '\n'). Throws std::length_error
    // when the buffer would grow beyond kMaxBytes.
    void push_back(std::string_view line) {
        if (line.size() >= kMaxBytes - text_.size())
            throw std::length_error("LineStore: more than 4 GiB of lines");
        starts_.push_back(static_cast<Offset>(text_.size()));
        text_.insert(text_.end(), line.begin(), line.end());
        text_.push_back('\n');
    }

    void clear() noexcept {
        text_.clear();
        starts_.clear();
    }

    // Bytes held, for memory figures.
    std::size_t bytes() const noexcept {
        return text_.capacity() + starts_.capacity() * sizeof(Offset);
    }

private:
    LineBuffer text_;
    std::vector<Offset> starts_;
};

}  // namespace pigmenta
