#pragma once
// A growable byte buffer for response bodies. Large buffers are anonymous mappings that grow with mremap, so a
// body whose size is not known in advance is never copied while it grows; their pages are faulted in ahead of
// the writer by a helper thread, so that the thread filling the buffer does not stop for page faults.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::http::detail {

class ByteBuffer {
public:
    ByteBuffer();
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
    struct Prefault;
    bool Grow(std::size_t capacity);
    void StartPrefault(std::size_t from);
    void StopPrefault();
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
    std::unique_ptr<Prefault> prefault_;
};

}  // namespace platform::http::detail
