// The stored lines of a loaded G-code file (`codice`): one buffer holding every
// line, each followed by one '\n', and where every 32nd line starts.
// Entry i is line i + 1 of the file, without its terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Keeps alive the bytes of a LineStore that does not hold them itself (a
// file mapped into memory), and tells whether they are still what was read.
// Whatever becomes of the file, they end with a '\n' and every line with one.
class TextKeeper {
public:
    virtual ~TextKeeper() = default;
    // False once the file behind the bytes may have changed since it was read.
    virtual bool intact() const noexcept = 0;
};

class LineStore {
public:
    // Offsets are 32-bit: the buffer holds at most kMaxBytes bytes.
    using Offset = std::uint32_t;
    static constexpr std::size_t kMaxBytes = std::numeric_limits<Offset>::max();
    // The start of every kStride-th line is kept (lines 0, kStride, ...); the
    // others are found from there. A file of millions of lines costs a
    // thirty-second of the memory that an offset per line would.
    static constexpr std::size_t kStride = 32;

    LineStore() = default;

    // Takes a buffer in which every line is followed by exactly one '\n'
    // (text.size() <= kMaxBytes), the start offsets of lines 0, kStride,
    // 2 kStride, ... and the number of lines.
    LineStore(LineBuffer text, std::vector<Offset> marks, std::size_t count)
        : text_(std::move(text)), marks_(std::move(marks)), count_(count) {}

    // The same over bytes kept by `keeper` rather than held: text[0, size)
    // stays valid while the keeper lives, and is not copied.
    LineStore(std::shared_ptr<const TextKeeper> keeper, const char* text, std::size_t size,
              std::vector<Offset> marks, std::size_t count)
        : keeper_(std::move(keeper)), kept_(text), keptSize_(size), marks_(std::move(marks)), count_(count) {}

    // True unless the bytes are a file's, kept by a keeper, and that file
    // may have changed since it was read.
    bool intact() const noexcept { return !keeper_ || keeper_->intact(); }

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

    // Line i + 1 of the file; i < size(). Finds the line from the nearest
    // kept start: walking all lines is faster with the iterators.
    std::string_view operator[](std::size_t i) const noexcept {
        const char* const end = data() + textSize();
        const char* line = data() + marks_[i / kStride];
        for (std::size_t k = i % kStride; k > 0; --k) line = lineEnd(line, end) + 1;
        return std::string_view(line, static_cast<std::size_t>(lineEnd(line, end) - line));
    }

    // The lines in order, as string_views without their '\n'.
    class const_iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        std::string_view operator*() const noexcept { return std::string_view(line_, length_); }
        const_iterator& operator++() noexcept {
            line_ += length_ + 1;
            length_ = line_ < end_ ? static_cast<std::size_t>(lineEnd(line_, end_) - line_) : 0;
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& other) const noexcept { return line_ == other.line_; }

    private:
        friend class LineStore;
        const_iterator(const char* line, const char* end) noexcept : line_(line), end_(end) {
            length_ = line_ < end_ ? static_cast<std::size_t>(lineEnd(line_, end_) - line_) : 0;
        }
        const char* line_ = nullptr;
        const char* end_ = nullptr;
        std::size_t length_ = 0;
    };
    const_iterator begin() const noexcept { return {data(), data() + textSize()}; }
    const_iterator end() const noexcept { return {data() + textSize(), data() + textSize()}; }

    // Every line with its '\n', in order: the whole buffer.
    std::string_view text() const noexcept { return std::string_view(data(), textSize()); }

    // Appends one line (which must not contain '\n'). Throws std::length_error
    // when the buffer would grow beyond kMaxBytes.
    void push_back(std::string_view line) {
        if (line.size() >= kMaxBytes - textSize())
            throw std::length_error("LineStore: more than 4 GiB of lines");
        if (keeper_) {
            // Kept bytes are never written: they become the store's own first.
            text_.assign(kept_, kept_ + keptSize_);
            keeper_.reset();
        }
        if (count_ % kStride == 0) marks_.push_back(static_cast<Offset>(text_.size()));
        text_.insert(text_.end(), line.begin(), line.end());
        text_.push_back('\n');
        ++count_;
    }

    void clear() noexcept {
        text_.clear();
        keeper_.reset();
        marks_.clear();
        count_ = 0;
    }

    // Bytes held, for memory figures: kept bytes count as the store's.
    std::size_t bytes() const noexcept {
        return (keeper_ ? keptSize_ : text_.capacity()) + marks_.capacity() * sizeof(Offset);
    }

private:
    // The '\n' that ends the line at `line`, before `end`.
    static const char* lineEnd(const char* line, const char* end) noexcept {
        return static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    }

    // The lines' bytes: the keeper's, or the store's own.
    const char* data() const noexcept { return keeper_ ? kept_ : text_.data(); }
    std::size_t textSize() const noexcept { return keeper_ ? keptSize_ : text_.size(); }

    LineBuffer text_;
    std::shared_ptr<const TextKeeper> keeper_;  // set when the bytes are kept, not held
    const char* kept_ = nullptr;
    std::size_t keptSize_ = 0;
    std::vector<Offset> marks_;
    std::size_t count_ = 0;
};

}  // namespace pigmenta
