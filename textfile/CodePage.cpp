#include "textfile/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <new>
#include <stdexcept>

namespace kelvaro {
namespace {

constexpr std::size_t kChunk = 1 << 15;

// Each byte of an undecodable sequence becomes U+DC00 + byte.
void ToUnicodeKeepBytes(const void*, UConverterToUnicodeArgs* args, const char* codeUnits,
                        int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  std::array<UChar, 32> escaped{};
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    escaped[n++] = static_cast<UChar>(0xDC00 + static_cast<unsigned char>(codeUnits[i]));
    if (n == static_cast<int32_t>(escaped.size()) || i + 1 == length) {
      *err = U_ZERO_ERROR;
      ucnv_cbToUWriteUChars(args, escaped.data(), n, 0, err);
      if (U_FAILURE(*err)) return;
      n = 0;
    }
  }
  *err = U_ZERO_ERROR;
}

// U+DC00 + byte goes back to its byte; everything else unmappable is substituted.
void FromUnicodeKeepBytes(const void*, UConverterFromUnicodeArgs* args, const UChar* codeUnits,
                          int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                          UErrorCode* err) {
  if (reason <= UCNV_IRREGULAR && length == 1 && codeUnits[0] >= 0xDC00 && codeUnits[0] <= 0xDCFF) {
    const char byte = static_cast<char>(codeUnits[0] - 0xDC00);
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
    return;
  }
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, err);
}

UConverter* Open(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name.c_str(), &err);
  if (U_FAILURE(err) || cnv == nullptr) {
    err = U_ZERO_ERROR;
    cnv = ucnv_open("windows-1252", &err);
  }
  if (U_FAILURE(err) || cnv == nullptr) throw std::runtime_error("No converter for " + name);
  // A question mark, as the system conversion writes, rather than an invisible SUB.
  ucnv_setSubstString(cnv, u"?", 1, &err);
  ucnv_setToUCallBack(cnv, ToUnicodeKeepBytes, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(cnv, FromUnicodeKeepBytes, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) {
    ucnv_close(cnv);
    throw std::runtime_error("No converter for " + name);
  }
  return cnv;
}

void Check(UErrorCode err) {
  if (err == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(err)) throw std::runtime_error(u_errorName(err));
}

}  // namespace

struct CodePage::Converter {
  explicit Converter(const std::string& name) : cnv(Open(name)) {}
  ~Converter() { ucnv_close(cnv); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  UConverter* cnv;
};

CodePage::CodePage(const std::string& name) : converter_(std::make_unique<Converter>(name)) {
  UErrorCode err = U_ZERO_ERROR;
  const char* canonical = ucnv_getName(converter_->cnv, &err);
  utf8_ = U_SUCCESS(err) && std::string_view(canonical) == "UTF-8";
}

CodePage::~CodePage() = default;

void CodePage::decode(std::string_view bytes,
                      const std::function<bool(std::u16string_view)>& sink) const {
  UConverter* cnv = converter_->cnv;
  ucnv_resetToUnicode(cnv);
  std::array<UChar, kChunk> buffer;
  const char* source = bytes.data();
  const char* const sourceLimit = bytes.data() + bytes.size();
  for (;;) {
    UChar* target = buffer.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, buffer.data() + buffer.size(), &source, sourceLimit, nullptr,
                   true, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) Check(err);
    const auto produced = static_cast<std::size_t>(target - buffer.data());
    if (produced > 0 && !sink(std::u16string_view(buffer.data(), produced))) return;
    if (err != U_BUFFER_OVERFLOW_ERROR) return;
  }
}

void CodePage::encode(std::u16string_view text,
                      const std::function<void(std::string_view)>& sink) const {
  UConverter* cnv = converter_->cnv;
  ucnv_resetFromUnicode(cnv);
  std::array<char, kChunk> buffer;
  const UChar* source = text.data();
  const UChar* const sourceLimit = text.data() + text.size();
  for (;;) {
    char* target = buffer.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &target, buffer.data() + buffer.size(), &source, sourceLimit, nullptr,
                     true, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) Check(err);
    const auto produced = static_cast<std::size_t>(target - buffer.data());
    if (produced > 0) sink(std::string_view(buffer.data(), produced));
    if (err != U_BUFFER_OVERFLOW_ERROR) return;
  }
}

}  // namespace kelvaro
