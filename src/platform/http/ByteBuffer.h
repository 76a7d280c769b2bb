#pragma once
// A growable byte buffer for response bodies. Large buffers are anonymous mappings (huge pages advised) that grow
// with mremap, so a body whose size is not known in advance is never copied while it grows.
#include <cstddef>
#include <cstdint>

namespace platform::http::detail {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    // Makes room for at least capacity bytes in all; false when the memory cannot be had.
    bool Reserve(std::size_t capacity);
    // Appends, growing geometrically; false when the memory cannot be had (nothing appended).
    bool Append(const void* bytes, std::size_t count);
    void Clear();  // frees the memory

    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }

private:
    bool Grow(std::size_t capacity);
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

}  // namespace platform::http::detail
