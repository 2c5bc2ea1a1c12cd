// An array of objects kept in ascending order of a key that a function reads from each object,
// with binary search, ordered insertion and removal of one given object. It does not own them.
#pragma once

#include <compare>
#include <cstddef>
#include <vector>

template <class T, class Key>
class CSortedObArray {
  public:
    using KeyOf = Key (*)(const T& object);

    explicit CSortedObArray(KeyOf keyOf) : m_keyOf(keyOf) {}

    // 1 when the index lies outside the array; else -1, 0 or 1 as `key` orders before, with or
    // after the key of the object at the index.
    int Compare(size_t index, const Key& key) const {
        if (index >= m_objects.size()) return 1;
        auto order = key <=> m_keyOf(*m_objects[index]);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }

    // Where `key` is found, or else where it would be inserted.
    size_t Search(const Key& key, bool* found = nullptr) const {
        if (found) *found = false;
        ptrdiff_t low = 0, high = static_cast<ptrdiff_t>(m_objects.size()) - 1;
        size_t position = 0;
        while (high >= low) {
            ptrdiff_t middle = (low + high) / 2;
            int order = Compare(static_cast<size_t>(middle), key);
            if (order == 0) {
                if (found) *found = true;
                return static_cast<size_t>(middle);
            }
            if (order < 0) {
                high = middle - 1;
            } else {
                low = middle + 1;
                position = static_cast<size_t>(low);
            }
        }
        return position;
    }

    // In front of an equal object that the search meets.
    void Insert(T* object) { m_objects.insert(m_objects.begin() + Search(m_keyOf(*object)), object); }

    // This very object, found among the neighbours with its key; false when it is not in the array.
    bool Remove(const T* object) {
        Key key = m_keyOf(*object);
        bool found;
        size_t position = Search(key, &found);
        if (!found) return false;
        for (size_t i = position + 1; i-- > 0 && Compare(i, key) == 0;) {
            if (m_objects[i] == object) return Erase(i);
        }
        for (size_t i = position + 1; i < m_objects.size() && Compare(i, key) == 0; ++i) {
            if (m_objects[i] == object) return Erase(i);
        }
        return false;
    }

    size_t GetSize() const { return m_objects.size(); }
    T* GetAt(size_t index) const { return m_objects[index]; }
    void RemoveAll() { m_objects.clear(); }

  private:
    bool Erase(size_t index) {
        m_objects.erase(m_objects.begin() + static_cast<ptrdiff_t>(index));
        return true;
    }

    KeyOf m_keyOf;
    std::vector<T*> m_objects;
};
