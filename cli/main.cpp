// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-sort: the program's F5 and F6 for files and pipes, a check of
// sorted lists and a report of what a sort removes and keeps.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/LineBreaks.h"
#include "base/SystemError.h"
#include "base/ThreadPool.h"
#include "cli/Check.h"
#include "cli/Encodings.h"
#include "cli/ExternalSort.h"
#include "cli/Failure.h"
#include "cli/Input.h"
#include "cli/Lines.h"
#include "cli/Memory.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Quote.h"
#include "cli/Report.h"
#include "cli/Translate.h"
#include "cli/Utf8Sort.h"
#include "cli/Writable.h"
#include "lines/LineOrder.h"
#include "lines/ListError.h"
#include "lines/SortText.h"
#include "textfile/FileFormat.h"
#include "textfile/TextCodec.h"

namespace kelvaro::cli {

int PrintFailure(const Failure& failure) {
  const std::string file = failure.file.empty() ? "" : QuoteFileName(failure.file) + ": ";
  std::string message = "kelvaro-sort: " + file + failure.reason + "\n";
  if (!failure.hint.empty()) message += "kelvaro-sort: " + file + failure.hint + "\n";
  std::fputs(message.c_str(), stderr);
  return 1;
}

namespace {

// The locale of the environment; when it is not installed, one warning and
// each category that can be had, so the sort goes on.
void SetLocale() {
  if (std::setlocale(LC_ALL, "") != nullptr) {
    StartTranslations();
    return;
  }
  std::string asked;
  const auto fromEnvironment = [](const char* category) -> std::string {
    for (const char* name : {"LC_ALL", category, "LANG"})
      if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return "";
  };
  const std::pair<int, const char*> categories[] = {
      {LC_COLLATE, "LC_COLLATE"}, {LC_CTYPE, "LC_CTYPE"}, {LC_MESSAGES, "LC_MESSAGES"},
      {LC_NUMERIC, "LC_NUMERIC"}, {LC_TIME, "LC_TIME"},   {LC_MONETARY, "LC_MONETARY"},
  };
  for (const auto& [category, name] : categories)
    if (std::setlocale(category, "") == nullptr && asked.empty()) asked = fromEnvironment(name);
  StartTranslations();
  const std::string collation = CurrentCollationLocale();
  const std::string by = collation.empty() ? Tr("the root collation") : Format(Tr("the collation of %s"), {collation});
  std::fprintf(stderr, "kelvaro-sort: %s\n",
               Format(Tr("warning: the locale %s is not available; lines are ordered by %s"),
                      {QuoteFileName(asked) == asked ? "'" + asked + "'" : QuoteFileName(asked), by})
                   .c_str());
}

bool LocaleIsUtf8() {
  const std::string page = CurrentCodePages().charset;
  return page == "UTF-8" || page == "utf-8" || page == "utf8";
}

// The inputs, each decoded on its own; the first one's format writes the
// result unless the options name one.
struct Inputs {
  explicit Inputs(bool check) : budget(check) {}
  std::vector<std::string> names;
  std::vector<LoadedText> texts;
  // Each input's bytes, when all were kept as UTF-8 to be sorted so; else empty.
  std::vector<KeptBytes> utf8;
  std::vector<std::string> encodings;   // what each was read in
  std::optional<LineEnd> firstLineEnd;  // the first input's
  MemoryBudget budget;
};

// A stream that outgrows the memory is thrown as OutgrownStream, the
// inputs before it left in inputs; only the total order and no report can
// go on in runs.
void ReadInputs(const Options& options, Inputs& inputs) {
  inputs.names = options.operands;
  if (inputs.names.empty()) inputs.names.push_back("-");
  const LocaleCodePages codePages = InputCodePages(options);
  const bool keepUtf8 = SortsUtf8Bytes(options);
  if (keepUtf8) inputs.budget.expectUtf8();
  if (options.windowOrder)
    inputs.budget.streamsOutgrow(false, Tr("without --window-order the list is sorted in runs on disk"));
  else if (options.report != ReportForm::None)
    inputs.budget.streamsOutgrow(false, Tr("without --report the list is sorted in runs on disk"));
  else
    inputs.budget.streamsOutgrow(true, "");
  for (const std::string& name : inputs.names) {
    InputText input = ReadInput(name, inputs.budget, codePages, keepUtf8);
    if (inputs.texts.empty()) inputs.firstLineEnd = input.lineEnd;
    inputs.texts.push_back(std::move(input.loaded));
    inputs.utf8.push_back(std::move(input.utf8));
    inputs.encodings.push_back(std::move(input.encoding));
  }
}

// The inputs read before a stream outgrew the memory, each decoded, and the stream.
ReadSoFar HandOver(Inputs& inputs, const Options& options, const OutgrownStream& outgrown) {
  const LocaleCodePages codePages = InputCodePages(options);
  ReadSoFar read{{}, outgrown.rest};
  for (std::size_t i = 0; i < inputs.texts.size(); ++i) {
    LoadedText text = inputs.utf8[i].empty() ? std::move(inputs.texts[i]) : DecodeKept(inputs.utf8[i], codePages);
    read.inputs.push_back(
        {std::move(text), std::move(inputs.encodings[i]), i == 0 ? inputs.firstLineEnd : std::nullopt, {}});
  }
  return read;
}

// The inputs' refusal when the sort ran out of memory after all: it names
// the input, or every input of the list.
Failure TooLargeToSort(const Inputs& inputs) {
  if (inputs.names.size() == 1) return inputs.budget.refusal(DisplayName(inputs.names.front()));
  std::string names;
  for (const std::string& name : inputs.names) names += (names.empty() ? "" : ", ") + QuoteFileName(DisplayName(name));
  Failure failure = inputs.budget.refusal("");
  failure.reason = names + ": " + failure.reason;
  return failure;
}

// The inputs kept as UTF-8 as one text, or, where they cannot be sorted
// so, each decoded.
std::optional<Utf8Text> Utf8Inputs(Inputs& inputs, const Options& options) {
  std::optional<Utf8Text> text = Utf8Text::of(inputs.utf8);
  if (text) return text;
  if (!inputs.budget.dropUtf8()) throw TooLargeToSort(inputs);
  const LocaleCodePages codePages = InputCodePages(options);
  for (std::size_t i = 0; i < inputs.utf8.size(); ++i)
    if (!inputs.utf8[i].empty()) inputs.texts[i] = DecodeKept(inputs.utf8[i], codePages);
  inputs.utf8.clear();
  return std::nullopt;
}

// Runs the sort; memory that runs out on the way is the inputs' refusal.
template <class Sorting>
auto Sorted(const Inputs& inputs, Sorting&& sorting) {
  try {
    return sorting();
  } catch (const OutOfMemory&) {
    throw TooLargeToSort(inputs);
  } catch (const std::bad_alloc&) {
    throw TooLargeToSort(inputs);
  }
}

EqualLines EqualLinesOf(const Options& options) {
  return options.windowOrder ? EqualLines::AsSorted : EqualLines::ByCodeUnits;
}

// The format of the result: the first input's, or the one the options ask
// for, in which case every input must be written in it exactly. An asked
// code page that the first input was read in keeps its UTF-8 signature.
FileFormat ResultFormat(const Options& options, const Inputs& inputs) {
  const FileFormat& first = inputs.texts.front().format;
  if (!options.outputFormat) return first;
  FileFormat format = SameFormat(first, *options.outputFormat) ? first : *options.outputFormat;
  for (std::size_t i = 0; i < inputs.texts.size(); ++i) {
    const LoadedText& input = inputs.texts[i];
    if (const auto unwritable = FirstUnwritable(input.text, input.format, inputs.encodings[i], format))
      throw Failure{"", QuoteFileName(DisplayName(inputs.names[i])) + ":" + std::to_string(unwritable->line) + ": " +
                            unwritable->reason};
  }
  return format;
}

// Drops every CR, in place, and gives the new length. In the sort's result
// every CR starts a CR LF, since lines hold no break characters. Without a
// branch: a CR comes every few characters.
std::size_t WithoutCr(char16_t* text, std::size_t size) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t c = text[i];
    text[kept] = c;
    kept += c != u'\r';
  }
  return kept;
}

// One text of all inputs; an input without a final break still ends its
// last line, so no two files' lines are joined.
std::u16string Joined(Inputs& inputs) {
  if (inputs.texts.size() == 1) return std::move(inputs.texts.front().text);
  std::size_t size = 0;
  for (const LoadedText& t : inputs.texts) size += t.text.size() + 2;
  std::u16string all;
  all.reserve(size);
  for (LoadedText& t : inputs.texts) {
    all += t.text;
    if (!t.text.empty() && !IsBreak<kListBreaks>(t.text.back())) all += u"\r\n";
    std::u16string().swap(t.text);
  }
  return all;
}

// Each input streams through the check, which stops at the first line out
// of order: 0 sorted, 1 not (said unless quiet); trouble is a Failure.
int Check(const Options& options) {
  std::vector<std::string> names = options.operands;
  if (names.empty()) names.push_back("-");
  const LocaleCodePages codePages = InputCodePages(options);
  OrderCheck check(options.order, EqualLinesOf(options));
  std::optional<Offence> offence;
  for (const std::string& name : names) {
    check.nextInput();
    StreamInput(name, codePages, [&](std::u16string_view piece) {
      offence = check.take(piece);
      if (offence && !options.quiet) {
        const std::string message =
            "kelvaro-sort: " +
            Format(offence->kind == Offence::kDuplicate ? Tr("%s:%s: duplicate: %s") : Tr("%s:%s: disorder: %s"),
                   {QuoteFileName(DisplayName(names[offence->input])), std::to_string(offence->line),
                    LineForMessage(offence->text, LocaleIsUtf8(), CurrentCodePages().charset)}) +
            "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
      }
      return !offence;
    });
    if (offence) return 1;
  }
  return 0;
}

// The report of the sorted lines, in the form the options ask for.
std::string ReportOf(const Options& options, const Inputs& inputs, std::span<const std::u16string_view> lines,
                     std::size_t linesRead, bool utf8) {
  // Only the window's order can keep copies that compare-equal lines part.
  // Text shows examples; all and JSON list every group.
  cli::Report r = MakeReport(lines, linesRead, options.windowOrder,
                             options.report == ReportForm::Text ? kExampleGroups : kAllGroups);
  for (std::size_t i = 0; i < inputs.names.size(); ++i)
    r.inputs.push_back({DisplayName(inputs.names[i]), inputs.encodings[i]});
  return options.report == ReportForm::Json ? ReportJson(r, lines)
                                            : ReportText(r, lines, utf8, options.report == ReportForm::All);
}

// Writes the result while the report is made on another thread, since
// both only read the sorted lines; the report is shown once the result is
// complete.
template <class MakeReportText, class Write>
void WriteWithReport(MakeReportText&& makeReportText, Write&& write) {
  std::string report;
  std::exception_ptr reportFailed;
  const auto makeReport = [&] {
    try {
      report = makeReportText();
    } catch (...) {
      reportFailed = std::current_exception();
    }
  };
  // Where no other thread is free, the report is made first, then the result.
  RunParts(2, [&](unsigned role) { role == 0 ? makeReport() : write(); });
  if (reportFailed) std::rethrow_exception(reportFailed);
  std::fwrite(report.data(), 1, report.size(), stderr);
}

// The line end asked for, else the first input's, else LF for a stream
// and CR LF for a file.
LineEnd ResultLineEnd(const Options& options, const Inputs& inputs) {
  if (options.lineEnd) return *options.lineEnd;
  if (inputs.firstLineEnd) return *inputs.firstLineEnd;
  return OutputIsFile(options.output) ? LineEnd::CrLf : LineEnd::Lf;
}

// UTF-8 inputs sorted on their own bytes, which go out as they are.
int SortUtf8(const Options& options, const Inputs& inputs, const Utf8Text& text, const FileFormat& format,
             LineEnd lineEnd) {
  const Utf8Lines sorted = Sorted(inputs, [&] {
    return SortUtf8Lines(text.view(), {.order = options.order, .equalLines = EqualLinesOf(options)});
  });
  WriteResult(options.output, Utf8ResultMark(format, sorted), sorted, lineEnd == LineEnd::Lf ? "\n" : "\r\n");
  return 0;
}

int Sort(const Options& options) {
  if (const auto budget = ExternalBudget(options)) {
    SortExternally(options, *budget);
    return 0;
  }
  Inputs inputs(options.check);
  try {
    ReadInputs(options, inputs);
  } catch (const OutgrownStream& outgrown) {
    SortExternally(options, HandOver(inputs, options, outgrown));
    return 0;
  }
  const std::optional<Utf8Text> utf8Text = Utf8Inputs(inputs, options);
  const LineEnd lineEnd = ResultLineEnd(options, inputs);
  const FileFormat format = ResultFormat(options, inputs);
  if (utf8Text) return SortUtf8(options, inputs, *utf8Text, format, lineEnd);
  const bool formatAsked = options.outputFormat.has_value();
  std::u16string text = Joined(inputs);
  const bool reporting = options.report != ReportForm::None;
  const std::size_t linesRead = reporting ? CountLines(text) : 0;
  const bool utf8 = reporting && LocaleIsUtf8();
  // In UTF-8 or UTF-16 the sorted lines go straight into the output's bytes.
  if (std::optional<PieceEncoder> encoder = PieceEncoder::forFormat(format, ReadBackPages(format, formatAsked))) {
    if (formatAsked) RequireFormat(encoder->format(), format);
    const SpannedLines sorted = Sorted(inputs, [&] {
      return SortLines(std::move(text), {.order = options.order, .equalLines = EqualLinesOf(options)});
    });
    // The sorted lines hold the text's units; the first of them starts the output.
    encoder->settle(
        TextSurvey(sorted.text, sorted.lines.empty() ? std::u16string_view() : sorted.line(0), TextThreads::all()));
    const auto write = [&] { WriteResult(options.output, sorted, lineEnd == LineEnd::Lf ? u"\n" : u"\r\n", *encoder); };
    if (!reporting) {
      write();
      return 0;
    }
    WriteWithReport(
        [&] {
          std::vector<std::u16string_view> lines(sorted.lines.size());
          for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = sorted.line(i);
          return ReportOf(options, inputs, lines, linesRead, utf8);
        },
        write);
    return 0;
  }
  // The list sorts in the decoded buffer itself rather than in a copy.
  std::u16string sorted = Sorted(
      inputs, [&] { return SortText(std::move(text), {.order = options.order, .equalLines = EqualLinesOf(options)}); });
  if (lineEnd == LineEnd::Lf) sorted.resize(WithoutCr(sorted.data(), sorted.size()));
  if (!reporting) {
    WriteResult(options.output, std::move(sorted), format, formatAsked);
    return 0;
  }
  WriteWithReport(
      [&] {
        const CrLfLines lines(sorted);
        return ReportOf(options, inputs, lines.view(), linesRead, utf8);
      },
      [&] { WriteResult(options.output, std::u16string_view(sorted), format, formatAsked); });
  return 0;
}

}  // namespace
}  // namespace kelvaro::cli

int main(int argc, char** argv) {
  using namespace kelvaro::cli;
  kelvaro::cli::Options options;
  ShareHeapsUnderAddressLimit();
  // Before the options, so that getopt's messages and the tool's own are in
  // the user's language.
  SetLocale();
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    std::fputs(Tr(error.hint), stderr);
    return 2;
  }
  if (options.help || options.version || options.listEncodings) {
    // The list is longer than stdout's buffer: a write may fail before the flush.
    const std::string text = options.help      ? std::string(Tr(kHelp))
                             : options.version ? std::string(kVersion) + Tr(kVersionNotice)
                                               : EncodingList();
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
      return PrintFailure(Failure{Tr("standard output"), kelvaro::SystemErrorText(errno)});
    return 0;
  }
  try {
    std::vector<std::string> files = options.operands;
    if (options.output) files.push_back(*options.output);
    WarnOfInterruptedSaves(files);
    return options.check ? Check(options) : Sort(options);
  } catch (const Failure& failure) {
    PrintFailure(failure);
  } catch (const std::bad_alloc&) {
    PrintFailure(Failure{"", kelvaro::SystemErrorText(ENOMEM)});
  } catch (const std::exception& e) {
    PrintFailure(Failure{"", e.what()});
  }
  // As sort(1): a check that could not be made is not a disorder.
  return options.check ? 2 : 1;
}
