#pragma once
// The components of one kind that are live right now (enabled, on an object
// active in the hierarchy), so that a frame finds them without walking the
// hierarchy. A component adds itself when it is enabled and leaves when it
// is disabled or destroyed. With `KeepOrder` the set stays in the order of
// enabling (for "the first camera"); without it a leaver's place is taken by
// the last one, which costs nothing however many there are.
#include <cstdint>
#include <vector>

namespace engine::render {

template <class T, bool KeepOrder>
class LiveSet {
public:
    void add(T* item) {
        if (item->liveSlot_ >= 0) return;
        item->liveSlot_ = static_cast<std::int32_t>(items_.size());
        items_.push_back(item);
    }
    void remove(T* item) {
        if (item->liveSlot_ < 0) return;
        const auto i = static_cast<std::size_t>(item->liveSlot_);
        if constexpr (KeepOrder) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            for (std::size_t k = i; k < items_.size(); ++k) items_[k]->liveSlot_ = static_cast<std::int32_t>(k);
        } else {
            T* last = items_.back();
            items_[i] = last;
            last->liveSlot_ = static_cast<std::int32_t>(i);
            items_.pop_back();
        }
        item->liveSlot_ = -1;
    }
    const std::vector<T*>& items() const { return items_; }

private:
    std::vector<T*> items_;
};

}  // namespace engine::render
