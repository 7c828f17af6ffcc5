#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace sorvain::python {

// Memory freed with std::free, as a numpy array's owner frees it.
struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

// A growing array of plain values that hands its block over as it stands. It grows with
// realloc, which moves the pages of a large block instead of copying them, so that filling the
// result of a long run never holds it twice.
template <typename T>
class GrowingBuffer {
  public:
    // Makes it size elements long, the new ones set to fill; false when memory ran out.
    bool Resize(size_t size, const T& fill) {
        if (size > m_capacity) {
            size_t capacity = std::max(size, m_capacity + m_capacity / 2);
            T* grown = static_cast<T*>(std::realloc(m_data.get(), capacity * sizeof(T)));
            if (grown == nullptr)
                return false;
            m_data.release();
            m_data.reset(grown);
            m_capacity = capacity;
        }
        for (size_t i = m_size; i < size; ++i)
            m_data.get()[i] = fill;
        m_size = size;
        return true;
    }

    T* Data() { return m_data.get(); }
    const T* Data() const { return m_data.get(); }
    size_t Size() const { return m_size; }
    T& operator[](size_t i) { return m_data.get()[i]; }

    // The block, cut to its size, for the caller to free with std::free.
    std::unique_ptr<T, FreeMemory> Take() {
        if (m_size < m_capacity && m_size > 0) {
            if (T* cut = static_cast<T*>(std::realloc(m_data.get(), m_size * sizeof(T)))) {
                m_data.release();
                m_data.reset(cut);
            }
        }
        m_size = m_capacity = 0;
        return std::unique_ptr<T, FreeMemory>(static_cast<T*>(m_data.release()));
    }

  private:
    std::unique_ptr<T, FreeMemory> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

}  // namespace sorvain::python
