// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EditorFile.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/Editor.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"
#include "textfile/TextFileIo.h"

namespace {

QString NulMessage(std::u16string_view fileName, std::size_t offset, const std::optional<kelvaro::WideText>& look) {
  QString message = QStringLiteral(
                        "Die Datei %1 enthält an Byte-Offset %2 ein NUL-Zeichen und wird nicht geöffnet, "
                        "damit nichts verloren geht.")
                        .arg(QString::fromStdU16String(std::u16string(fileName)), QString::number(offset));
  if (look)
    message +=
        QStringLiteral("\nSie sieht aus wie %1 %2 Byte-Order-Mark.")
            .arg(QString::fromStdString(look->encoding), look->mark ? QStringLiteral("mit") : QStringLiteral("ohne"));
  return message;
}

}  // namespace

NulInFile::NulInFile(std::u16string_view fileName, std::size_t offset, const std::optional<kelvaro::WideText>& look)
    : std::runtime_error(NulMessage(fileName, offset, look).toStdString()), offset_(offset) {}

void EditorFile::load(std::u16string_view fileName, const std::string& encoding) {
  kelvaro::LoadedText loaded;
  kelvaro::ReadTextFile(fileName, [&](std::string_view bytes) {
    if (const std::optional<std::size_t> nul = kelvaro::FindNul(bytes))
      throw NulInFile(fileName, *nul, kelvaro::LooksLikeWideText(bytes));
    const kelvaro::LocaleCodePages codePages =
        encoding.empty() ? kelvaro::CurrentCodePages() : kelvaro::LocaleCodePages{encoding, {}};
    loaded = kelvaro::DecodeFileBytes(bytes, codePages, kelvaro::TextThreads::all());
  });
  // Only a load that read its file decides the format of later saves.
  format_ = loaded.format;
  // A byte-order mark names the encoding itself, whatever was chosen.
  readIn_ = format_.unicodeFile ? std::string() : encoding;
  editor_.loadWholeText(std::move(loaded.text));
}

void EditorFile::save(std::u16string_view fileName) {
  const kelvaro::LocaleCodePages codePages =
      readIn_.empty() ? kelvaro::CurrentCodePages() : kelvaro::LocaleCodePages{readIn_, {}};
  // In UTF-8 and UTF-16 the file's bytes are made from the editor's text a
  // piece at a time, so the text is never held whole in UTF-16 beside them.
  if (std::optional<kelvaro::PieceEncoder> encoder = kelvaro::PieceEncoder::forFormat(format_, codePages)) {
    editor_.forEachTextPiece([&](std::u16string_view piece) { encoder->measure(piece); });
    const std::size_t size = encoder->measured();
    const auto body = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
    char* end = body.get();
    editor_.forEachTextPiece([&](std::u16string_view piece) { end = encoder->write(piece, end); });
    kelvaro::SaveEncodedFile(fileName, encoder->mark(), std::string_view(body.get(), size));
    keepFormat(encoder->format());
    return;
  }
  keepFormat(kelvaro::SaveTextFile(fileName, editor_.wholeText(), format_, codePages));
}

void EditorFile::keepFormat(const kelvaro::FileFormat& written) {
  format_ = written;
  // Saved in another encoding than the one named, the file reads back the usual way.
  if (written.unicodeFile || written.codePage != readIn_) readIn_.clear();
}
