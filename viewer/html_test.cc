#include "viewer/html.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace vostrel {
namespace {

// The content of the page's sections, in order: the label and the text between <pre> and
// </pre>.
std::vector<std::pair<std::string, std::string>> sections(const std::string& page) {
  std::vector<std::pair<std::string, std::string>> found;
  const std::string open = "<section aria-label=\"";
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    const size_t label_end = page.find('"', at + open.size());
    const size_t pre = page.find("<pre>", label_end);
    const size_t pre_end = page.find("</pre></section>", pre);
    found.emplace_back(page.substr(at + open.size(), label_end - at - open.size()),
                       page.substr(pre + 5, pre_end - pre - 5));
  }
  return found;
}

std::string blanks(size_t n) {
  return std::string(n, ' ');
}

TEST(HtmlPage, OneLabelledSectionForEachScreen) {
  const std::string page = html_page("one@PAUSE@@CLS@two\nlines@PAUSE@@CLS@three", "Board");
  const auto found = sections(page);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].first, "screen 1 of 3");
  EXPECT_EQ(found[1].first, "screen 2 of 3");
  EXPECT_EQ(found[2].first, "screen 3 of 3");
  // Every row has its 80 cells; rows end at a line end, not after the last one.
  EXPECT_EQ(found[0].second, "one" + blanks(77));
  EXPECT_EQ(found[1].second, "two" + blanks(77) + "\nlines" + blanks(75));
  EXPECT_EQ(found[2].second, "three" + blanks(75));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n", 0), 0u);
  EXPECT_NE(page.find("<title>Board</title>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
}

TEST(HtmlPage, ColoursAreClassesAndTheDefaultNeedsNone) {
  // Yellow on blue, then bright white on a bright red background, then light grey on black.
  const auto found = sections(html_page("@1E@ab@CF@c@07@d", ""));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].second,
            "<span class=\"f14 b1\">ab</span><span class=\"f15 b12\">c</span>d" + blanks(76));
}

TEST(HtmlPage, ThePaletteOfThePictures) {
  const std::string page = html_page("x", "");
  // The VGA text mode's colours, backgrounds 8 to 15 bright as the pictures draw them.
  const char* const expected[] = {
      ".f0{color:#000000}",       ".b1{background:#0000aa}",  ".f6{color:#aa5500}",
      ".b7{background:#aaaaaa}",  ".f8{color:#555555}",       ".b9{background:#5555ff}",
      ".f11{color:#55ffff}",      ".b12{background:#ff5555}", ".f14{color:#ffff55}",
      ".b15{background:#ffffff}",
  };
  for (const char* rule : expected) EXPECT_NE(page.find(rule), std::string::npos) << rule;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);  // nothing fetched from elsewhere
  EXPECT_EQ(page.find("url("), std::string::npos);
}

TEST(HtmlPage, EveryByteIsTextAndNothingIsMarkup) {
  const auto found =
      sections(html_page(std::string("<b>&amp;\"\x01\x1b\x7f\xc9\xff\0", 15), "</title>&<x>\""));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].second, "&lt;b&gt;&amp;amp;\"☺←⌂╔\u00a0\u2007" + blanks(65));
  const std::string page = html_page("", "</title>&<x>\"");
  EXPECT_NE(page.find("<title>&lt;/title&gt;&amp;&lt;x&gt;\"</title>"), std::string::npos);
  EXPECT_TRUE(sections(page).empty());
}

TEST(HtmlPage, ALinkToTheTrendPageOnlyWhenAsked) {
  const std::string plain = html_page("x", "Board");
  EXPECT_EQ(plain.find("<nav"), std::string::npos);
  EXPECT_EQ(plain.find("nav{"), std::string::npos);
  EXPECT_NE(plain.find("</head>\n<body>\n<main>\n"), std::string::npos);
  const std::string linked = html_page("x", "Board", "trend.html");
  EXPECT_NE(linked.find("<body>\n<nav><a href=\"trend.html\">Statistics over time</a></nav>\n"
                        "<main>\n<section"),
            std::string::npos);
  // Otherwise the same page.
  std::string without = linked;
  without.erase(without.find("<nav>"), without.find("<main>") - without.find("<nav>"));
  without.erase(without.find("nav{"), without.find("</style>") - without.find("nav{"));
  EXPECT_EQ(without, plain);
  // The URL as given, nothing of it markup.
  EXPECT_NE(
      html_page("x", "", "a\"><script>&b c").find("<a href=\"a%22&gt;&lt;script&gt;&amp;b%20c\">"),
      std::string::npos);
}

TEST(HtmlPage, TheScreensFitTheWindowAndGrowNoLargerThanBefore) {
  const std::string page = html_page("x", "");
  // 80 cells of 0.6 em fit 48.5 ems of the section's width; never more than the 1rem of old,
  // which a browser without container units keeps (and scrolls the section sideways).
  EXPECT_NE(page.find("section{margin:0 0 1em;overflow-x:auto;container-type:inline-size}"),
            std::string::npos);
  EXPECT_NE(page.find("font-size:1rem;font-size:min(1rem,calc(100cqi / 48.5));"),
            std::string::npos);
}

TEST(HtmlPage, AnEmptyScreenIsOneBlankRow) {
  const auto found = sections(html_page("@PAUSE@", ""));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].second, blanks(80));
}

TEST(HtmlPage, OnlyTheRowsOfTheScreenThatShowAnything) {
  // A blank on a blue background shows; the empty rows below the last one do not count.
  const auto found = sections(html_page("a\n\n@10@ \n@07@\n\n@PAUSE@", ""));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].second,
            "a" + blanks(79) + "\n" + blanks(80) + "\n<span class=\"f0 b1\"> </span>" + blanks(79));
}

// A screen of 25 rows of 80 cells, each cell in colours of its own: the largest section.
std::string motley_screen() {
  std::string text = "@CLS@";
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      char code[8];
      std::snprintf(code, sizeof code, "@%X%X@&", (r + c) % 16, (r + c + 1) % 16);
      text += code;
    }
  }
  return text + "@PAUSE@";
}

TEST(HtmlPage, HandedOnInPiecesOfAboutAScreen) {
  std::string text;
  for (int s = 0; s < 40; ++s) text += motley_screen();
  std::vector<std::string> blocks;
  ASSERT_TRUE(write_html_page(text, "Board", [&](std::string_view block) {
    blocks.emplace_back(block);
    return true;
  }));
  // A section: for each cell a span of 24 bytes with its glyph ("&amp;") and its end.
  const size_t section = 25 * 80 * (24 + 5 + 7) + 100;
  std::string whole;
  for (const std::string& block : blocks) {
    EXPECT_LE(block.size(), BlockWriter::kBlockSize + section);
    whole += block;
  }
  EXPECT_GT(blocks.size(), 10u);
  EXPECT_EQ(whole, html_page(text, "Board"));
  EXPECT_EQ(sections(whole).size(), 40u);
  EXPECT_EQ(sections(whole)[39].first, "screen 40 of 40");
}

TEST(HtmlPage, ASinkThatRefusesIsAskedForNothingMore) {
  std::string text;
  for (int s = 0; s < 40; ++s) text += motley_screen();
  int asked = 0;
  EXPECT_FALSE(write_html_page(text, "", [&](std::string_view) {
    ++asked;
    return false;
  }));
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace vostrel
