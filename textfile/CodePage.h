#pragma once
// The one place that talks to ICU's converters.
//
// A byte sequence the code page cannot decode becomes one lone surrogate
// U+DC00 + byte per byte, and such a surrogate is written back as its byte,
// so any 8-bit file survives a load and a save unchanged. Characters the
// code page lacks become its substitution character. Neither direction fails.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvaro {

class CodePage {
 public:
  // An unknown name falls back to windows-1252, which decodes every byte.
  explicit CodePage(const std::string& name);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  bool isUtf8() const noexcept { return utf8_; }

  // Hands the text to sink in pieces; stops early when sink returns false.
  void decode(std::string_view bytes, const std::function<bool(std::u16string_view)>& sink) const;
  // Hands the bytes to sink in pieces.
  void encode(std::u16string_view text, const std::function<void(std::string_view)>& sink) const;

 private:
  struct Converter;
  std::unique_ptr<Converter> converter_;
  bool utf8_ = false;
};

}  // namespace kelvaro
