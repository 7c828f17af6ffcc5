#pragma once

#include <map>
#include <set>

#include <QColor>
#include <QString>

namespace sorvain {

// The colour of a region, its outline on the picture and its curve, for as long as the region
// lives: a new region takes the first colour no region in use has, so deleting one recolours
// none of the others. Red is left out: the picture outlines saturated pixels in red.
class RegionColours {
  public:
    static QColor Slot(size_t slot) {
        static const QColor colours[] = {QColor(31, 119, 180), QColor(255, 127, 14),
                                         QColor(44, 160, 44),  QColor(148, 103, 189),
                                         QColor(23, 190, 207), QColor(227, 119, 194),
                                         QColor(188, 189, 34), QColor(140, 86, 75)};
        return colours[slot % (sizeof colours / sizeof colours[0])];
    }

    // The regions in use now, in their set's order: those gone give their colours back.
    template <typename Names>
    void Keep(const Names& names) {
        std::map<QString, size_t> kept;
        for (const QString& name : names)
            if (const auto it = m_slots.find(name); it != m_slots.end())
                kept.insert(*it);
        m_slots = std::move(kept);
        for (const QString& name : names)
            if (!m_slots.count(name))
                m_slots[name] = FreeSlot();
    }
    void Rename(const QString& from, const QString& to) {
        if (const auto it = m_slots.find(from); it != m_slots.end()) {
            const size_t slot = it->second;
            m_slots.erase(it);
            m_slots[to] = slot;
        }
    }
    QColor Of(const QString& name) const {
        const auto it = m_slots.find(name);
        return Slot(it == m_slots.end() ? 0 : it->second);
    }

  private:
    size_t FreeSlot() const {
        std::set<size_t> used;
        for (const auto& [name, slot] : m_slots)
            used.insert(slot);
        size_t slot = 0;
        while (used.count(slot))
            ++slot;
        return slot;
    }

    std::map<QString, size_t> m_slots;
};

}  // namespace sorvain
