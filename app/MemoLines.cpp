#include "app/MemoLines.h"

#include <utility>

#include "app/Memo.h"

void MemoLines::LoadTextFile(std::u16string_view fileName) {
  kelvaro::LoadedText loaded = kelvaro::LoadTextFile(fileName);
  // Only a load that read its file decides the format of later saves.
  format_ = loaded.format;
  memo_.loadWholeText(std::move(loaded.text));
}

void MemoLines::SaveTextFile(std::u16string_view fileName) const {
  kelvaro::SaveTextFile(fileName, memo_.wholeText(), format_);
}
