#pragma once

#include "text/TextCase.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

// The list behind the program's hidden list controls: sorted or unsorted, 16-bit signed
// indices, -1 for no item, at most 32,767 items, and a current index that serves as the
// cursor. A sorted list keeps ascending order ignoring letter case; an item that compares
// equal to others goes after them, so equal items keep the order in which they were added.
class TextList {
public:
    static constexpr int16_t MaxItems = 32767;

    explicit TextList(bool sorted) : sorted_(sorted) {}

    int16_t ListCount() const {
        return static_cast<int16_t>(packed_ ? spans_.size() : items_.size());
    }
    // Throws std::out_of_range for an index outside 0 .. count-1.
    const std::string& List(int16_t index) const;
    // List(index) as a view, valid until the items change. Unlike List and Items, it does not
    // make the packed items (AdoptLines) strings of their own.
    std::string_view View(int16_t index) const;

    int16_t ListIndex() const { return listIndex_; }
    // -1 .. count-1; anything else throws std::out_of_range.
    void SetListIndex(int16_t index);

    // Adds one item at its place (the end of an unsorted list). Returns false, and adds
    // nothing, when the list is full. The current index stays on its item.
    bool AddItem(std::string item);
    // AddItem, telling where the item went: its index, or -1 when the list is full.
    int16_t PlaceItem(std::string item);
    // Adds many items as AddItem one after the other would, but in one sort. Returns how
    // many were added; the rest did not fit.
    std::size_t AddItems(std::vector<std::string> items);
    // The same, for items that the caller found in order already (each not below the one
    // before it, letter case ignored), as it read them: the sort's check is left out.
    enum class Order { Unknown, Ascending };
    std::size_t AddItems(std::vector<std::string> items, Order order);
    // Throws std::out_of_range for a bad index. The current index stays on its item, or
    // becomes -1 when its item is removed.
    void RemoveItem(int16_t index);
    // RemoveItem(index) then AddItem(item), in one move of the items between the two places
    // (a changed address moves an entry of a full list). Returns the item's new index;
    // throws as RemoveItem does.
    int16_t ReplaceItem(int16_t index, std::string item);
    void Clear();
    // Clear, handing over the list's room (an empty vector) to be filled for AddItems: a load
    // that replaces a full list needs no new room.
    std::vector<std::string> TakeItems();
    // Clear, handing over the items themselves.
    std::vector<std::string> ReleaseItems();

    // The lines of a file that the program wrote, as the list's items: text is each line
    // followed by CR LF and nothing else (each line not below the one before it, letter case
    // ignored), spans the offset and size of each line in it. The items stay packed in the
    // text, with no string of their own, until Items or List or AddItems needs them as strings
    // or an item is added that would not read back as one line: a change of one line of a
    // full list then builds none, and the text stays what saving the list writes (Written).
    // The list must be empty; text and spans are left empty, holding the list's room before.
    struct Span {
        static constexpr std::size_t Largest = 0xffffffffu;
        std::uint32_t offset;
        std::uint32_t size;
    };
    void AdoptLines(std::string& text, std::vector<Span>& spans);
    // While the items are packed, the text they are packed in: each item followed by CR LF,
    // in list order. Null once they are strings.
    const std::string* Written() const { return packed_ ? &arena_ : nullptr; }

    const std::vector<std::string>& Items() const {
        Unpack();
        return items_;
    }
    // Grows whenever the items change (not the cursor): what was made from the items at one
    // version still holds while the version is the same.
    std::uint64_t Version() const { return version_; }

private:
    // Packed items become strings in items_, in their order.
    void Unpack() const;
    std::string_view SpanView(const Span& span) const;
    // Whether an item written with CR LF reads back as itself.
    static bool ReadsBack(std::string_view item);
    // Whether the item can join the packed items (it reads back, and a span can address it).
    bool Packable(std::string_view item) const;
    // The item, with its CR LF, into the text before the packed item at (or at the end).
    void InsertPacked(std::size_t at, std::string_view item);
    void ErasePacked(std::size_t at);

    bool sorted_;
    // Unpack changes how the items are held, not what they are: the const readers may call it.
    mutable std::vector<std::string> items_;
    // While packed_, the items are the spans_ of arena_ (items_ is empty), and arena_ holds
    // just them, each followed by CR LF.
    mutable bool packed_ = false;
    mutable std::string arena_;
    mutable std::vector<Span> spans_;
    int16_t listIndex_ = -1;
    std::uint64_t version_ = 0;
};

} // namespace velocitor
