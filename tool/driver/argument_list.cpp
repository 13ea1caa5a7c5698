/*
 * Gathers the command line and option files into one list and sorts its entries into PDF names,
 * switches and an output place. The texts lie end to end in one block, each with a closing zero,
 * and a table of offsets says where they start. obtainArgumentList must run first, then the
 * gathering functions, and testArguments last on the finished list. Some switches set shared flags
 * as they are met, so of /us and /jp the last one counts, and flags set before a refusal stay set.
 */
#include "tool/driver/argument_list.h"

#include <cstring>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "shared/protocol.h"
#include "tool/driver/earlier_output.h"
#include "tool/driver/messages.h"
#include "tool/driver/option_file.h"
#include "tool/driver/page_warnings.h"
#include "tool/driver/standard_streams.h"
#include "tool/link/run_flags.h"
#include "tool/rotate/page_list.h"

namespace {

const size_t kInitialTextBlock = 32768;
const size_t kInitialOffsets = 128;
// Room kept free beyond the argument being added; appendArgument grows a block as soon as less
// would be left.
const size_t kTextReserve = 3277;
const size_t kOffsetReserve = 13;

// The text must match exactly: 090, 450 and the empty text of a bare /r are refused.
bool isAngle(const char* angle) {
  return std::strcmp(angle, "0") == 0 || std::strcmp(angle, "90") == 0 || std::strcmp(angle, "180") == 0 ||
         std::strcmp(angle, "270") == 0;
}

bool stopAtFirst(void*, const char*) { return false; }

// Only whether something is found counts; a result of 0 or less is taken as nothing.
bool matchesSomething(const char* pattern) { return platform::searchDirectory(pattern, stopAtFirst, nullptr) > 0; }

bool fitsPlatform(const char* text) { return fitsPathLimit(text, std::strlen(text)); }

// A failure of the test pass, with the argument it concerns and why.
int refuse(int status, const char* text, Reason reason) {
  noteRunReason(status, text, reason);
  return status;
}

// One switch of the table; answers a status code.
int testSwitch(const char* text, TestedArguments* tested) {
  // long options other than the help and version of the entry are slips, not switches to ignore
  if (text[0] == '-' && text[1] == '-') return refuse(STATUS_BAD_PARAMETER, text, REASON_UNKNOWN_OPTION);
  // The letter picks the case and the case checks the rest, so /nx is refused while an unknown
  // letter such as /z is ignored.
  switch (text[1]) {
    case 'u':
    case 'U':
      if (text[2] == 0) {  // "/u" turns the chosen pages upright, in place of an angle
        // Counted like an angle, so that testArguments doesn't ask for /r as well.
        ++tested->angleSwitches;
        return STATUS_COMPLETED;
      }
      if (!equalsIgnoringCase(text + 1, "us")) return refuse(STATUS_BAD_PARAMETER, text, REASON_BAD_SWITCH);
      japaneseMessages = false;
      return STATUS_COMPLETED;
    case 'j':
    case 'J':
      if (!equalsIgnoringCase(text + 1, "jp")) return refuse(STATUS_BAD_PARAMETER, text, REASON_BAD_SWITCH);
      japaneseMessages = true;
      return STATUS_COMPLETED;
    case 'n':
    case 'N':
      if (text[2] != 0) return refuse(STATUS_BAD_PARAMETER, text, REASON_BAD_SWITCH);
      displayFlag = false;
      return STATUS_COMPLETED;
    case 'i':
    case 'I':
      if (text[2] != 0) return refuse(STATUS_BAD_PARAMETER, text, REASON_BAD_SWITCH);
      updateSwitch = true;
      return STATUS_COMPLETED;
    case 'e':
    case 'E':
      if (text[2] != 0) return refuse(STATUS_BAD_PARAMETER, text, REASON_BAD_SWITCH);
      keepEncryption = true;
      return STATUS_COMPLETED;
    case 'p':
    case 'P':
      if (!isPageListText(text + 2)) return refuse(STATUS_BAD_PARAMETER, text, REASON_BAD_PAGE_LIST);
      warnOfDoubtfulPages(text);
      return STATUS_COMPLETED;
    case 'r':
    case 'R':
    case 'a':
    case 'A':
      // A wrong angle has a status of its own. The forms /r-90 and /r+90 don't reach this test,
      // because appendArgument has already rewritten them.
      if (!isAngle(text + 2)) return refuse(STATUS_BAD_ANGLE, text, REASON_ACCEPTED_ANGLES);
      ++tested->angleSwitches;
      return STATUS_COMPLETED;
    case 'l':
    case 'L':
      if (text[2] != 0) return refuse(STATUS_BAD_PARAMETER, text, REASON_BAD_SWITCH);
      tested->listPages = true;
      return STATUS_COMPLETED;
    default:
      return STATUS_COMPLETED;  // not a switch of the tool: ignored
  }
}

int appendTokens(ArgumentList* list, OptionFile* optionFile, const char* path) {
  ByteBuffer token;
  for (;;) {
    // The two named results are tested before the sign; any other negative length becomes
    // STATUS_ERROR with no reason noted.
    long length = readOptionToken(optionFile, &token);
    if (length == TOKEN_NONE) return STATUS_COMPLETED;
    if (length == TOKEN_TOO_LONG) return refuse(STATUS_BAD_PARAMETER, path, REASON_TOO_LONG);
    if (length < 0) return STATUS_ERROR;
    if (!appendArgument(list, reinterpret_cast<const char*>(token.data()), static_cast<size_t>(length)))
      return STATUS_ERROR;
  }
}

}  // namespace

// Only text is folded, and only A to Z, so lowerWord must be given in lower case. Both must end
// together: "us" doesn't match "usa".
bool equalsIgnoringCase(const char* text, const char* lowerWord) {
  for (; *text && *lowerWord; ++text, ++lowerWord) {
    char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *lowerWord) return false;
  }
  return *text == 0 && *lowerWord == 0;
}

bool obtainArgumentList(ArgumentList* list) {
  if (!list->text.allocate(kInitialTextBlock)) return false;
  if (!list->offsets.allocate(kInitialOffsets, 0)) {
    list->text.release();
    return false;
  }
  list->count = 0;
  // offsets[count] is the place where the next text goes, so the table holds one entry more than
  // there are arguments, and 0 for an empty list.
  list->offsets[0] = 0;
  return true;
}

bool appendArgument(ArgumentList* list, const char* text, size_t length) {
  // "/r-90" and "/r+90", as other tools take them, are the angles 270 and 90
  char angle[6];
  // The length test comes first because it keeps the reads up to text[4] within the argument. It
  // also limits the rewriting to exactly 90: /r+180 is stored unchanged and refused later by
  // isAngle.
  if (length == 5 && (text[1] == 'r' || text[1] == 'R' || text[1] == 'a' || text[1] == 'A') && (text[2] == '-' || text[2] == '+') && text[3] == '9' &&
      text[4] == '0' && isSwitchText(text)) {
    const char* turn = text[2] == '-' ? "270" : "90";
    // The mark and the letter are kept as typed: -A-90 becomes -A270, which with its closing zero
    // fills the six bytes of angle.
    std::memcpy(angle, text, 2);
    std::memcpy(angle + 2, turn, std::strlen(turn) + 1);
    text = angle;
    length = std::strlen(angle);
  }
  size_t start = static_cast<size_t>(list->offsets[list->count]);
  // offsets are int32: the whole list stays below 2 GB
  if (static_cast<uint64_t>(start) + length + 1 + kTextReserve > static_cast<uint64_t>(INT32_MAX)) return false;
  // The first block of 32768 bytes grows once the text would pass 32768 - 3277 = 29491 bytes. A
  // very long argument may take several turns.
  while (start + length + 1 + kTextReserve > list->text.size())
    if (!list->text.grow(list->text.size())) return false;
  while (list->offsets.count() < static_cast<size_t>(list->count) + kOffsetReserve)
    if (!list->offsets.grow(list->offsets.count(), 0)) return false;
  std::memcpy(list->text.data() + start, text, length);
  list->text.data()[start + length] = 0;
  ++list->count;
  // Keeps offsets[count] at the first free byte: after /r90 stored at 0 it is 5.
  list->offsets[list->count] = static_cast<int32_t>(start + length + 1);
  return true;
}

int gatherCommandLine(ArgumentList* list, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // Any other argument is tried as an option file first, and its tokens take its place in the
    // order. If it can't be opened, it is added as it stands, for instance as an output folder.
    // Tokens are not opened in turn, so option files don't nest.
    if (!isPdfName(argument) && !isSwitchText(argument)) {
      OptionFile optionFile;
      if (openOptionFile(argument, &optionFile)) {
        int status = appendTokens(list, &optionFile, argument);
        if (status != STATUS_COMPLETED) return status;
        continue;
      }
    }
    if (!appendArgument(list, argument, std::strlen(argument))) return STATUS_ERROR;
  }
  return STATUS_COMPLETED;
}

int gatherOptionFile(ArgumentList* list, const char* path) {
  OptionFile optionFile;
  // Here the file was asked for as an option file, so failing to open it is an error, unlike in
  // gatherCommandLine.
  if (!openOptionFile(path, &optionFile)) return STATUS_NO_OPTION_FILE;
  return appendTokens(list, &optionFile, path);
}

bool isPdfName(const char* text) {
  size_t length = std::strlen(text);
  // The length test keeps the pointer from going before the start of a short text. A bare ".pdf"
  // passes.
  return length >= 4 && equalsIgnoringCase(text + length - 4, ".pdf");
}

bool isSwitchText(const char* text) {
  if (text[0] != '-' && text[0] != '/') return false;
  // no switch holds a separator: "/no/such/folder" is a path, even when it names nothing
  if (text[0] == '/' && platform::pathSeparator() == '/' && std::strchr(text + 1, '/')) return false;
  // "/" begins an absolute path only where it is the separator
  bool mayBePath = text[0] == '-' || platform::pathSeparator() == '/';
  // A text that may be a path is a switch only when pathKind answers below 0. Where "/" is not the
  // separator, a text starting with it is a switch without that question.
  return !(mayBePath && platform::pathKind(text) >= 0);
}

int testArguments(const ArgumentList& list, TestedArguments* tested) {
  // No more than one switch per argument can turn up; the extra entry keeps the request above zero
  // for an empty list.
  if (!tested->switchOffsets.allocate(static_cast<size_t>(list.count) + 1, 0)) return STATUS_ERROR;
  tested->switchCount = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const char* text = list.at(i);
    // Tested ahead of the switches, because "-" also begins like one.
    if (isStandardStreamName(text)) {
      // "-" takes the place of a PDF name: the source first, then the output
      ++tested->pdfNames;
      if (!tested->sourceName) {
        tested->sourceName = text;
        tested->sourceIsStandardInput = true;
      } else if (!tested->outputSlot) {
        tested->outputSlot = text;
        tested->outputSlotIsName = true;
        tested->outputIsStandardOutput = true;
        ++tested->slotArguments;
      } else {
        return refuse(STATUS_BAD_PARAMETER, text, REASON_SECOND_OUTPUT);
      }
    } else if (isPdfName(text)) {
      ++tested->pdfNames;
      // Standard stream names are counted in pdfNames too, so after "-" as the source the first
      // real PDF name is the second one and becomes the output.
      if (tested->pdfNames == 1) {
        if (!fitsPlatform(text)) return refuse(STATUS_BAD_PARAMETER, text, REASON_TOO_LONG);
        if (!matchesSomething(text)) return refuse(STATUS_NO_SOURCE, text, REASON_NO_SUCH_FILE);
        tested->sourceName = text;
      } else if (tested->pdfNames == 2 && !tested->outputSlot) {
        if (!fitsPlatform(text)) return refuse(STATUS_BAD_PARAMETER, text, REASON_TOO_LONG);
        if (!mayBeReplacedAsOutput(tested->sourceName, text))
          return refuse(STATUS_BAD_PARAMETER, text, REASON_EXISTING_NOT_OUTPUT);
        tested->outputSlot = text;
        tested->outputSlotIsName = true;
        ++tested->slotArguments;
      } else {
        // With the folder out, "a.pdf out b.pdf" names a second output, while "a.pdf b.pdf c.pdf"
        // names a third PDF.
        return refuse(STATUS_BAD_PARAMETER, text, tested->pdfNames == 2 ? REASON_SECOND_OUTPUT : REASON_THIRD_PDF);
      }
    } else if (isSwitchText(text)) {
      int status = testSwitch(text, tested);
      if (status != STATUS_COMPLETED) return status;
      // Only the offset is noted, in the order given; the text itself stays in the list's block.
      tested->switchOffsets[static_cast<size_t>(tested->switchCount++)] = list.offsets[i];
    } else {
      // What is neither PDF name nor switch is the output place. It must exist, and it may come
      // before the source name.
      if (tested->outputSlot) return refuse(STATUS_BAD_PARAMETER, text, REASON_SECOND_OUTPUT);
      if (!fitsPlatform(text)) return refuse(STATUS_BAD_PARAMETER, text, REASON_TOO_LONG);
      if (!matchesSomething(text)) return refuse(STATUS_NO_FOLDER, text, REASON_NO_SUCH_FILE);
      tested->outputSlot = text;
      tested->outputSlotIsName = false;
      ++tested->slotArguments;
    }
  }
  // No argument given is to blame, so a sample name stands in the message.
  if (tested->pdfNames == 0) return refuse(STATUS_BAD_PARAMETER, "XXX.pdf", REASON_NO_SOURCE_NAMED);
  // standard input has no name to make an output name of
  if (tested->sourceIsStandardInput && !tested->listPages &&
      (!tested->outputSlotIsName || std::strpbrk(tested->outputSlot, "*?")))
    return refuse(STATUS_BAD_PARAMETER, tested->sourceName, REASON_STDIN_NEEDS_OUTPUT);
  // the report needs no angle: it shows what the pages are and what the angles given would make them
  if (tested->angleSwitches == 0 && !tested->listPages) return refuse(STATUS_BAD_PARAMETER, "/r", REASON_NO_ANGLE);
  return STATUS_COMPLETED;
}
