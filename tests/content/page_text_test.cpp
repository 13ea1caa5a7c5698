// A page's verdict from its streams and forms: the thresholds, forms that
// paint themselves or each other, and contents that do not read.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/pdfread/pdf_builder.h"
#include "tool/content/page_text.h"
#include "tool/pdfread/page_tree.h"
#include "tool/pdfread/source_image.h"
#include "tool/pdfread/xref_reader.h"

namespace {

std::string streamObject(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// Sideways text: n glyphs whose tops point left.
std::string leftText(int glyphs) { return "BT /F1 12 Tf 0 1 -1 0 300 100 Tm (" + std::string(size_t(glyphs), 'x') + ") Tj ET\n"; }

struct Read {
  SourceImage image;
  XrefTable table;
  TrailerRefs refs;
  PageList pages;
  Array<PageText> texts;
};

// One page with the contents given, the resources of object 5, and further objects from 6 on.
void readPage(const std::string& contents, const std::map<int, std::string>& more, Read* r) {
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 5 0 R >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
      {4, contents},
      {5, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Fm 6 0 R /Gm 7 0 R >> >>"}};
  for (const auto& o : more) objects[o.first] = o.second;
  std::string bytes = buildPdf(objects);
  ASSERT_TRUE(loadSourceImageFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r->image));
  ASSERT_TRUE(readCrossReference(r->image, &r->table, &r->refs));
  ASSERT_GT(walkPageTree(r->image, r->refs.rootNumber, r->table, &r->pages), 0);
  ASSERT_TRUE(readDocumentText(r->image, r->table, r->pages, &r->texts));
}

TEST(PageText, VerdictNeedsEnoughGlyphsAndAgreement) {
  struct Case {
    const char* name;
    std::string contents;
    uint8_t verdict;
    int64_t glyphs;
  } cases[] = {
      {"enough sideways glyphs", streamObject(leftText(MIN_UPRIGHT_GLYPHS)), TEXT_CLEAR, MIN_UPRIGHT_GLYPHS},
      {"one glyph too few", streamObject(leftText(MIN_UPRIGHT_GLYPHS - 1)), TEXT_TOO_LITTLE, MIN_UPRIGHT_GLYPHS - 1},
      {"ninety percent agree", streamObject(leftText(90) + "BT (" + std::string(10, 'y') + ") Tj ET"), TEXT_CLEAR, 100},
      {"just below ninety percent", streamObject(leftText(89) + "BT (" + std::string(11, 'y') + ") Tj ET"), TEXT_MIXED,
       100},
      {"no text at all", streamObject("0 0 m 100 100 l S"), TEXT_NONE, 0},
      {"broken syntax leaves the page", streamObject(leftText(40) + "BT (open"), TEXT_NONE, 0},
      {"undecodable stream counts no text", streamObject(leftText(40), " /Filter /FlateDecode"), TEXT_NONE, 0},
      {"contents that are no stream", "<< /Type /Font >>", TEXT_NONE, 0},
  };
  for (const Case& c : cases) {
    Read r;
    readPage(c.contents, {}, &r);
    EXPECT_EQ(r.texts[0].verdict, c.verdict) << c.name;
    EXPECT_EQ(r.texts[0].glyphs, c.glyphs) << c.name;
  }
}

TEST(PageText, OnlyTextOnTheShownPartOfThePageCounts) {
  struct Case {
    const char* name;
    std::string page;  // the page's boxes
    int64_t glyphs;
  } cases[] = {
      {"on the media box", "/MediaBox [0 0 612 792]", 40},
      {"beyond a small media box", "/MediaBox [0 0 100 100]", 0},
      {"beyond the crop box", "/MediaBox [0 0 612 792] /CropBox [0 0 200 200]", 0},
      {"crop box meeting the media box nowhere", "/MediaBox [0 0 200 200] /CropBox [200 200 900 900]", 0},
      {"media box written backwards", "/MediaBox [612 792 0 0]", 40},
      {"media box that does not read", "/MediaBox [0 0 x 9]", 40},
  };
  for (const Case& c : cases) {
    Read r;
    readPage(streamObject(leftText(40)), {{3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + c.page + " >>"}}, &r);
    EXPECT_EQ(r.texts[0].glyphs, c.glyphs) << c.name;
  }
}

TEST(PageText, FormsAreReadNestedWithinTheirBounds) {
  const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 10 10]";
  {  // a form inside a form, each turning a quarter: the text's top ends up pointing down
    Read r;
    readPage(streamObject("/Fm Do"),
             {{6, streamObject("/Gm Do", form + " /Matrix [0 1 -1 0 0 0]")},
              {7, streamObject("BT (" + std::string(40, 'z') + ") Tj ET", form + " /Matrix [0 1 -1 0 0 0]")}},
             &r);
    EXPECT_EQ(r.texts[0].verdict, TEXT_CLEAR);
    EXPECT_EQ(r.texts[0].upQuarter, QUARTER_DOWN);
    EXPECT_EQ(r.texts[0].glyphs, 40);
  }
  {  // a form that paints itself twice: read to the depth bound, never without end
    Read r;
    readPage(streamObject("/Fm Do"), {{6, streamObject(leftText(1) + "/Fm Do /Fm Do", form)}}, &r);
    EXPECT_EQ(r.texts[0].glyphs, (int64_t(1) << MAX_FORM_DEPTH) - 1);
  }
  {  // one form painted over and over counts each time, up to the bound of forms a page
    std::string many;
    for (int64_t k = 0; k < MAX_FORMS_PER_PAGE + 100; ++k) many += "/Fm Do\n";
    Read r;
    readPage(streamObject(many), {{6, streamObject(leftText(1), form)}}, &r);
    EXPECT_EQ(r.texts[0].glyphs, MAX_FORMS_PER_PAGE);
  }
  {  // an image or a missing name shows no text
    Read r;
    readPage(streamObject("/Fm Do /Nothing Do /Gm Do " + leftText(30)),
             {{6, streamObject("BT (abc) Tj ET", " /Subtype /Image /Width 1 /Height 1")}, {7, "<< /Subtype /Form >>"}},
             &r);
    EXPECT_EQ(r.texts[0].glyphs, 30);
  }
}

}  // namespace
