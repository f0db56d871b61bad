// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EditorFile.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/Editor.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

void EditorFile::load(std::u16string_view fileName) {
  kelvaro::LoadedText loaded = kelvaro::LoadTextFile(fileName, kelvaro::TextThreads::all());
  // Only a load that read its file decides the format of later saves.
  format_ = loaded.format;
  editor_.loadWholeText(std::move(loaded.text));
}

void EditorFile::save(std::u16string_view fileName) {
  // In UTF-8 and UTF-16 the file's bytes are made from the editor's text a
  // piece at a time, so the text is never held whole in UTF-16 beside them.
  if (std::optional<kelvaro::PieceEncoder> encoder = kelvaro::PieceEncoder::forFormat(format_)) {
    editor_.forEachTextPiece([&](std::u16string_view piece) { encoder->measure(piece); });
    const std::size_t size = encoder->measured();
    const auto body = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
    char* end = body.get();
    editor_.forEachTextPiece([&](std::u16string_view piece) { end = encoder->write(piece, end); });
    kelvaro::SaveEncodedFile(fileName, encoder->mark(), std::string_view(body.get(), size));
    format_ = encoder->format();
    return;
  }
  format_ = kelvaro::SaveTextFile(fileName, editor_.wholeText(), format_);
}
