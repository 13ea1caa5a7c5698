// Chunks of a dense file's objects written ahead on other threads come out
// as the object loop writes them one by one (as it does while a front end
// watches), damaged objects among them and the chunks around them too.
#include <gtest/gtest.h>

#include <functional>

#include "platform/platform.h"
#include "shared/protocol.h"
#include "tests/rotate/notify_listener.h"
#include "tests/rotate/rotate_fixtures.h"

using namespace rotatetest;

namespace {

constexpr int PAGES = 12000;  // 24,000 objects in more than 2 MB: read and written ahead

// Pages (every fifth already turned) each with its content stream; damage
// puts its marks into the content of page k.
std::string denseDocument(const std::function<std::string(int k, const std::string& plain)>& damage) {
  std::vector<Obj> objects = {catalog()};
  std::string kids;
  for (int k = 0; k < PAGES; ++k) kids += std::to_string(3 + 2 * k) + " 0 R ";
  objects.push_back(pageTree(kids, PAGES));
  const std::string data = "BT /F1 12 Tf 72 712 Td (" + std::string(90, 'q') + ") Tj ET";
  const std::string plain = "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  for (int k = 0; k < PAGES; ++k) {
    const int page = 3 + 2 * k;
    const std::string rotate = k % 5 == 0 ? " /Rotate 90" : "";
    objects.push_back({page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" + rotate + " /Contents " +
                                 std::to_string(page + 1) + " 0 R >>"});
    objects.push_back({page + 1, damage(k, plain)});
  }
  return sourcePdf(objects);
}

// The text of object n's header as sourcePdf writes it.
size_t headerOf(const std::string& text, int n) { return text.find("\n" + std::to_string(n) + " 0 obj\n") + 1; }

struct Outcome {
  int status;
  std::string output;
};

Outcome rotateOnce(const std::string& source, const std::vector<std::string>& tokens, bool watched) {
  RotateFolder folder;
  folder.write("in.pdf", source);
  Outcome run;
  if (watched) {
    NotifyListener listener(4242);
    run.status = rotate(folder.path("in.pdf"), folder.path("out.pdf"), tokens);
  } else {
    run.status = rotate(folder.path("in.pdf"), folder.path("out.pdf"), tokens);
  }
  run.output = readFile(folder.path("out.pdf"));
  return run;
}

TEST(WrittenAhead, SameBytesAsTheLoopWritesItself) {
  if (platform::processorCount() < 4) GTEST_SKIP() << "no threads to write ahead";
  const auto clean = [](int, const std::string& plain) { return plain; };
  std::string displaced = denseDocument(clean);
  // two objects a byte after where the table has them: found near their offsets
  for (int n : {5001, 15001}) displaced.replace(headerOf(displaced, n) - 1, 1, " ");
  std::string unended = denseDocument(clean);
  // an object without "endobj": it ends where the next one begins
  const size_t open = unended.find("endobj", headerOf(unended, 9000));
  unended.replace(open, 6, "      ");
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> tokens;
  } cases[] = {
      {"every page turned", denseDocument(clean), {"/r90"}},
      {"some pages turned", denseDocument(clean), {"/p2-", "/r180", "/p7000-7100", "/r90"}},
      {"lengths set right here and there",
       denseDocument([](int k, const std::string& plain) {
         if (k % 997 == 5) return plain.substr(0, plain.size() - 10);  // no "endstream"
         if (k % 1499 == 7) return "<< /Length 3 >>" + plain.substr(plain.find(">>") + 2);  // a length too short
         return plain;
       }),
       {"/r90"}},
      {"a string that never closes two thirds in",
       denseDocument([](int k, const std::string& plain) { return k == 8000 ? "(never closed " + plain : plain; }),
       {"/r270"}},
      {"objects beside their offsets", displaced, {"/r90"}},
      {"an object without endobj", unended, {"/r90"}},
  };
  for (const Case& c : cases) {
    const Outcome ahead = rotateOnce(c.source, c.tokens, false);
    const Outcome itself = rotateOnce(c.source, c.tokens, true);
    EXPECT_EQ(STATUS_COMPLETED, ahead.status) << c.name;
    EXPECT_EQ(itself.status, ahead.status) << c.name;
    EXPECT_FALSE(ahead.output.empty()) << c.name;
    EXPECT_TRUE(ahead.output == itself.output) << c.name;
  }
}

}  // namespace
