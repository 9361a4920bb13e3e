#include "core/TextList.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace velocitor {

namespace {
bool LessNoCase(const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
}

// The first eight bytes of an item, letter case folded, as one number: where two keys differ
// they order the items as LessNoCase does (a shorter item's missing bytes count as 0, below
// any byte it could be compared with); only equal keys need the items compared.
std::uint64_t SortKey(const std::string& item) {
    std::uint64_t key = 0;
    const std::size_t size = item.size();
    for (std::size_t i = 0; i < 8; ++i) {
        // FoldCase, here where the compiler can inline it.
        const auto c = i < size ? static_cast<unsigned char>(item[i]) : 0u;
        key = key << 8 | (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return key;
}

// std::stable_sort with LessNoCase, without comparing strings for most pairs: a file of tens of
// thousands of lines is sorted at every start. The keys are sorted a byte at a time (a radix
// sort, stable by its nature, so equal items keep their order); only items whose keys are
// equal are compared as strings.
void StableSortNoCase(std::vector<std::string>::iterator first,
                      std::vector<std::string>::iterator last) {
    struct Keyed {
        std::uint64_t key;
        std::uint32_t index;
    };
    const auto count = static_cast<std::size_t>(last - first);
    std::vector<Keyed> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = {SortKey(first[static_cast<std::ptrdiff_t>(i)]), static_cast<std::uint32_t>(i)};
    }
    std::vector<Keyed> spare(count);
    for (unsigned shift = 0; shift < 64; shift += 8) {
        std::size_t starts[256] = {};
        for (const Keyed& keyed : order) {
            ++starts[(keyed.key >> shift) & 0xff];
        }
        if (starts[(order.front().key >> shift) & 0xff] == count) {
            continue; // every key has this byte (the end of short items)
        }
        std::size_t at = 0;
        for (std::size_t& start : starts) {
            const std::size_t n = start;
            start = at;
            at += n;
        }
        for (const Keyed& keyed : order) {
            spare[starts[(keyed.key >> shift) & 0xff]++] = keyed;
        }
        order.swap(spare);
    }
    const auto itemLess = [first](const Keyed& a, const Keyed& b) {
        return LessNoCase(first[a.index], first[b.index]);
    };
    for (auto run = order.begin(); run != order.end();) {
        const auto runEnd = std::find_if(
            run + 1, order.end(), [run](const Keyed& keyed) { return keyed.key != run->key; });
        if (runEnd - run > 1) {
            std::stable_sort(run, runEnd, itemLess);
        }
        run = runEnd;
    }
    // Each item to its place, a cycle of the permutation at a time, without a second list.
    for (std::size_t i = 0; i < count; ++i) {
        if (order[i].index == i) {
            continue;
        }
        std::string held = std::move(first[static_cast<std::ptrdiff_t>(i)]);
        std::size_t to = i;
        for (;;) {
            const std::size_t from = order[to].index;
            order[to].index = static_cast<std::uint32_t>(to);
            if (from == i) {
                first[static_cast<std::ptrdiff_t>(to)] = std::move(held);
                break;
            }
            first[static_cast<std::ptrdiff_t>(to)] =
                std::move(first[static_cast<std::ptrdiff_t>(from)]);
            to = from;
        }
    }
}

// Where an item goes in a sorted list: after its equals.
template <typename T, typename ViewOf>
auto PlaceOf(std::vector<T>& items, std::string_view item, ViewOf view) {
    return std::upper_bound(
        items.begin(), items.end(), item,
        [&view](std::string_view a, const T& b) { return CompareNoCase(a, view(b)) < 0; });
}

// RemoveItem(index) then the item at its place in a sorted list, in one move of the items
// between the two places: the item's new index.
template <typename T, typename ViewOf>
std::ptrdiff_t MoveToPlace(std::vector<T>& items, std::ptrdiff_t index, T item, ViewOf view) {
    const auto less = [&view](std::string_view a, const T& b) {
        return CompareNoCase(a, view(b)) < 0;
    };
    const std::string_view itemView = view(item);
    // Where AddItem would put it in the list without the old item: before the old place when
    // it sorts below the item before that place, else after it.
    const auto removed = items.begin() + index;
    std::ptrdiff_t at = 0;
    if (index > 0 && CompareNoCase(itemView, view(*(removed - 1))) < 0) {
        at = std::upper_bound(items.begin(), removed, itemView, less) - items.begin();
        std::move_backward(items.begin() + at, removed, removed + 1);
    } else {
        at = std::upper_bound(removed + 1, items.end(), itemView, less) - items.begin() - 1;
        std::move(removed + 1, items.begin() + at + 1, removed);
    }
    items[static_cast<std::size_t>(at)] = std::move(item);
    return at;
}

std::string_view StringView(const std::string& item) {
    return item;
}
} // namespace

const std::string& TextList::List(int16_t index) const {
    if (index < 0 || index >= ListCount()) {
        throw std::out_of_range("list index out of range");
    }
    Unpack();
    return items_[static_cast<std::size_t>(index)];
}

std::string_view TextList::View(int16_t index) const {
    if (index < 0 || index >= ListCount()) {
        throw std::out_of_range("list index out of range");
    }
    const auto i = static_cast<std::size_t>(index);
    return packed_ ? SpanView(spans_[i]) : std::string_view(items_[i]);
}

void TextList::AdoptLines(std::string& text, std::vector<Span>& spans) {
    assert(ListCount() == 0);
    assert(spans.size() <= static_cast<std::size_t>(MaxItems));
    assert(text.size() <= Span::Largest);
    if (spans.empty()) {
        return;
    }
    ++version_;
    listIndex_ = -1;
    arena_.swap(text);
    text.clear();
    spans_.swap(spans);
    spans.clear();
    packed_ = true;
#ifndef NDEBUG
    // The text is the lines written with CR LF, and nothing else.
    std::size_t at = 0;
    for (const Span& span : spans_) {
        assert(span.offset == at && ReadsBack(SpanView(span)));
        assert(arena_.compare(span.offset + span.size, 2, "\r\n") == 0);
        at += span.size + 2;
    }
    assert(at == arena_.size());
#endif
    assert(!sorted_ ||
           std::is_sorted(spans_.begin(), spans_.end(), [this](const Span& a, const Span& b) {
               return CompareNoCase(SpanView(a), SpanView(b)) < 0;
           }));
}

std::string_view TextList::SpanView(const Span& span) const {
    return {arena_.data() + span.offset, span.size};
}

bool TextList::ReadsBack(std::string_view item) {
    return !item.empty() && item.find_first_of("\r\n") == std::string_view::npos;
}

bool TextList::Packable(std::string_view item) const {
    return ReadsBack(item) && arena_.size() + item.size() + 2 <= Span::Largest;
}

void TextList::InsertPacked(std::size_t at, std::string_view item) {
    const std::size_t offset = at < spans_.size() ? spans_[at].offset : arena_.size();
    const std::size_t bytes = item.size() + 2;
    arena_.insert(offset, bytes, '\n');
    std::memcpy(arena_.data() + offset, item.data(), item.size());
    arena_[offset + item.size()] = '\r';
    for (std::size_t i = at; i < spans_.size(); ++i) {
        spans_[i].offset += static_cast<std::uint32_t>(bytes);
    }
    spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(at),
                  {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(item.size())});
}

void TextList::ErasePacked(std::size_t at) {
    const Span span = spans_[at];
    const std::size_t bytes = span.size + 2;
    arena_.erase(span.offset, bytes);
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = at; i < spans_.size(); ++i) {
        spans_[i].offset -= static_cast<std::uint32_t>(bytes);
    }
}

void TextList::Unpack() const {
    if (!packed_) {
        return;
    }
    items_.reserve(spans_.size());
    for (const Span& span : spans_) {
        items_.emplace_back(SpanView(span));
    }
    packed_ = false;
    spans_.clear();
    arena_.clear();
}

void TextList::SetListIndex(int16_t index) {
    if (index < -1 || index >= ListCount()) {
        throw std::out_of_range("list index out of range");
    }
    listIndex_ = index;
}

bool TextList::AddItem(std::string item) {
    return PlaceItem(std::move(item)) != -1;
}

int16_t TextList::PlaceItem(std::string item) {
    if (ListCount() >= MaxItems) {
        return -1;
    }
    if (packed_ && !Packable(item)) {
        Unpack();
    }
    int16_t at = 0;
    if (packed_) {
        const auto view = [this](const Span& s) { return SpanView(s); };
        const auto pos = sorted_ ? PlaceOf(spans_, item, view) : spans_.end();
        at = static_cast<int16_t>(pos - spans_.begin());
        InsertPacked(static_cast<std::size_t>(at), item);
    } else {
        const auto pos = sorted_ ? PlaceOf(items_, item, StringView) : items_.end();
        at = static_cast<int16_t>(pos - items_.begin());
        items_.insert(pos, std::move(item));
    }
    ++version_;
    if (listIndex_ >= at) {
        ++listIndex_;
    }
    return at;
}

std::size_t TextList::AddItems(std::vector<std::string> items) {
    return AddItems(std::move(items), Order::Unknown);
}

std::size_t TextList::AddItems(std::vector<std::string> items, Order order) {
    assert(order == Order::Unknown || std::is_sorted(items.begin(), items.end(), LessNoCase));
    Unpack();
    const std::size_t room = static_cast<std::size_t>(MaxItems) - items_.size();
    const std::size_t count = std::min(room, items.size());
    if (count == 0) {
        return 0;
    }
    ++version_;
    const auto oldSize = static_cast<std::ptrdiff_t>(items_.size());
    if (items_.empty()) {
        // A load: the new items become the list, without moving them into a second one.
        items.resize(count);
        items_ = std::move(items);
    } else {
        items_.reserve(items_.size() + count);
        std::move(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count),
                  std::back_inserter(items_));
    }
    if (!sorted_) {
        return count;
    }
    const auto middle = items_.begin() + oldSize;
    // A stable sort of the new items followed by a stable merge puts each after its equals,
    // exactly as adding them one by one would. Files written by the program are already in
    // order, so the sort is usually a single pass.
    if (order != Order::Ascending && !std::is_sorted(middle, items_.end(), LessNoCase)) {
        StableSortNoCase(middle, items_.end());
    }
    if (listIndex_ != -1) {
        // The cursor moves down by the new items that sort before its item; its equals go
        // after it.
        const std::string& current = items_[static_cast<std::size_t>(listIndex_)];
        listIndex_ = static_cast<int16_t>(
            listIndex_ + (std::lower_bound(middle, items_.end(), current, LessNoCase) - middle));
    }
    if (oldSize > 0) {
        std::inplace_merge(items_.begin(), middle, items_.end(), LessNoCase);
    }
    return count;
}

void TextList::RemoveItem(int16_t index) {
    if (index < 0 || index >= ListCount()) {
        throw std::out_of_range("list index out of range");
    }
    if (packed_) {
        ErasePacked(static_cast<std::size_t>(index));
    } else {
        items_.erase(items_.begin() + index);
    }
    ++version_;
    if (listIndex_ == index) {
        listIndex_ = -1;
    } else if (listIndex_ > index) {
        --listIndex_;
    }
}

std::vector<std::string> TextList::TakeItems() {
    // Packed items are dropped.
    packed_ = false;
    spans_.clear();
    arena_.clear();
    std::vector<std::string> items = std::move(items_);
    items_ = {};
    items.clear();
    listIndex_ = -1;
    ++version_;
    return items;
}

std::vector<std::string> TextList::ReleaseItems() {
    Unpack();
    std::vector<std::string> items = std::move(items_);
    items_ = {};
    listIndex_ = -1;
    ++version_;
    return items;
}

int16_t TextList::ReplaceItem(int16_t index, std::string item) {
    if (index < 0 || index >= ListCount()) {
        throw std::out_of_range("list index out of range");
    }
    if (!sorted_) {
        RemoveItem(index);
        return PlaceItem(std::move(item));
    }
    if (packed_ && !Packable(item)) {
        Unpack();
    }
    std::ptrdiff_t at = 0;
    if (packed_) {
        // The text without the old line, then the new line where AddItem would put it.
        ErasePacked(static_cast<std::size_t>(index));
        at = PlaceOf(spans_, item, [this](const Span& s) { return SpanView(s); }) - spans_.begin();
        InsertPacked(static_cast<std::size_t>(at), item);
    } else {
        at = MoveToPlace(items_, index, std::move(item), StringView);
    }
    ++version_;
    // The cursor as RemoveItem and AddItem leave it.
    if (listIndex_ == index) {
        listIndex_ = -1;
    } else if (listIndex_ > index) {
        --listIndex_;
    }
    if (listIndex_ >= at) {
        ++listIndex_;
    }
    return static_cast<int16_t>(at);
}

void TextList::Clear() {
    packed_ = false;
    spans_.clear();
    arena_.clear();
    items_.clear();
    ++version_;
    listIndex_ = -1;
}

} // namespace velocitor
