#include "app/EditorFile.h"

#include <utility>

#include "app/Editor.h"

void EditorFile::load(std::u16string_view fileName) {
  kelvaro::LoadedText loaded = kelvaro::LoadTextFile(fileName);
  // Only a load that read its file decides the format of later saves.
  format_ = loaded.format;
  editor_.loadWholeText(std::move(loaded.text));
}

void EditorFile::save(std::u16string_view fileName) {
  format_ = kelvaro::SaveTextFile(fileName, editor_.wholeText(), format_);
}
