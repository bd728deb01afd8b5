#pragma once

#include <span>

namespace orvell {

// The generated table as it is compiled in: UTF-8 texts, unused shortcodes empty.
struct RawEmoji {
    const char *emoji;
    int category;
    const char *shortcodes[4];
};

struct RawCategory {
    const char *key;
    const char *title;
    int count;
};

std::span<const RawEmoji> rawEmojiTable();
std::span<const RawCategory> rawEmojiCategories();

} // namespace orvell
