// Enumeration of the installed families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fonts/FontAliases.h"
#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// Collects the enumerated entries by UTF-8 family name. With no face given, a repeated name is a
// failure; with a face given, its styles share one name and the first entry is kept.
std::map<std::string, TEnumLogFont> Families(uint8_t charSet = DEFAULT_CHARSET, std::u16string face = {}) {
    TDeviceContext dc;
    TLogFont filter;
    filter.lfCharSet = charSet;
    filter.lfFaceName = face;
    std::map<std::string, TEnumLogFont> result;
    EnumFontFamiliesEx(dc, filter, [&](const TEnumLogFont& font, uint32_t type) {
        EXPECT_EQ(type, TRUETYPE_FONTTYPE);
        std::string name = Utf16ToUtf8(font.elfLogFont.lfFaceName);
        EXPECT_TRUE(result.emplace(name, font).second || !face.empty()) << "reported twice: " << name;
        // A nonzero result keeps the enumeration going.
        return 1;
    });
    return result;
}

TEST(FontEnum, EveryNameOfEveryTrueTypeFamilyOnce) {
    // A family with names in several languages is listed under each of them, as the first three
    // names show.
    auto families = Families();
    for (const char* name :
         {"WenQuanYi Zen Hei", "文泉驿正黑", "文泉驛正黑", "WenQuanYi Zen Hei Mono", "AR PL UMing CN", "AR PL UMing TW",
          "AR PL UKai CN", "Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans", "DejaVu Sans Mono"})
        EXPECT_EQ(families.count(name), 1u) << name;
    // CFF and Type 1 fonts are never offered.
    for (const char* name :
         {"Nimbus Sans", "Nimbus Roman", "C059", "P052", "URW Bookman", "Z003", "Standard Symbols PS"})
        EXPECT_EQ(families.count(name), 0u) << name;
}

// Every family offered realises on a TrueType face of that family; an
// alias on its target.
TEST(FontEnum, EveryOfferedNameRealisesOnItself) {
    // The unfiltered list also serves as the record of what is installed when alias targets are
    // looked up below.
    const auto families = Families();
    for (const auto& [name, font] : families) {
        SCOPED_TRACE(name);
        TDeviceContext dc;
        TLogFont lf;
        lf.lfHeight = -1000;
        // Weight and slant are taken from the entry, so the request matches a face the family has.
        lf.lfWeight = font.elfLogFont.lfWeight;
        lf.lfItalic = font.elfLogFont.lfItalic;
        lf.lfFaceName = font.elfLogFont.lfFaceName;
        HFONT handle = CreateFontIndirect(lf);
        SelectObject(dc, handle);
        // An alias realises on its first installed target.
        const TFontAlias* alias = FindFontAlias(lf.lfFaceName);
        std::string expected = name;
        if (alias) {
            // Targets are tried in order. For 宋体 that is "Noto Serif CJK SC" and then "AR PL UMing
            // CN"; if the list lacks the first, the second is the name expected.
            auto installed = std::find_if(alias->Targets.begin(), alias->Targets.end(),
                                          [&](const std::string& t) { return families.count(t) > 0; });
            ASSERT_NE(installed, alias->Targets.end());
            expected = *installed;
        }
        EXPECT_EQ(Utf16ToUtf8(GetTextFace(dc)), expected);
        const bool glyf = GetFontData(dc, FontTableTag("glyf"), 0, nullptr, 0) != GDI_ERROR;
        const bool cff = GetFontData(dc, FontTableTag("CFF "), 0, nullptr, 0) != GDI_ERROR;
        // Either kind of outline will do here; what matters is that the realised face has one of
        // them.
        EXPECT_TRUE(glyf || cff);
        // The stock font takes the place of the test font, which can then be deleted; the deletion
        // is expected to succeed for every name.
        SelectObject(dc, GetStockFont());
        EXPECT_TRUE(DeleteObject(handle));
    }
}

// An alias appears in the list like a family of its own.
TEST(FontEnum, AliasesOfInstalledTargets) {
    auto families = Families();
    for (const char* name :
         {"宋体", "SimSun", "新宋体", "仿宋", "黑体", "SimHei", "微软雅黑", "楷体", "標楷體", "MingLiU", "Arial",
          "Helvetica", "Times New Roman", "Courier New", "Tahoma", "Arial Unicode MS"})
        EXPECT_EQ(families.count(name), 1u) << name;
    // The entry carries the alias, not the name of the target behind it.
    EXPECT_EQ(Utf16ToUtf8(families.at("Arial").elfLogFont.lfFaceName), "Arial");
    // With the default character set as filter even a Chinese family is reported as ANSI; asking
    // for GB2312 changes the value, as the next test shows.
    EXPECT_EQ(families.at("黑体").elfLogFont.lfCharSet, ANSI_CHARSET);
}

// A character set in the filter does two things: it leaves out families that do not cover it, and
// it is written into the entries that remain. Aliases follow their targets, so Arial drops out
// together with Liberation Sans.
TEST(FontEnum, CharacterSetFilter) {
    auto chinese = Families(GB2312_CHARSET);
    EXPECT_EQ(chinese.count("WenQuanYi Zen Hei"), 1u);
    EXPECT_EQ(chinese.count("黑体"), 1u);
    EXPECT_EQ(chinese.count("Liberation Sans"), 0u);
    EXPECT_EQ(chinese.count("Arial"), 0u);
    for (const auto& [name, font] : chinese) {
        EXPECT_EQ(font.elfLogFont.lfCharSet, GB2312_CHARSET) << name;
        EXPECT_EQ(Utf16ToUtf8(font.elfScript), "CHINESE_GB2312");
    }
}

// With a face name in the filter the enumeration gives one entry per style instead of one per
// family.
TEST(FontEnum, FacesOfOneFamily) {
    TDeviceContext dc;
    TLogFont filter;
    filter.lfCharSet = DEFAULT_CHARSET;
    filter.lfFaceName = u"Arial";
    auto faces = EnumFontFamiliesEx(dc, filter);
    ASSERT_EQ(faces.size(), 4u);
    // Comparing as a set leaves the order of the faces open, while the count checked above rules
    // out duplicates.
    std::set<std::pair<int32_t, int>> styles;
    for (const TEnumLogFont& f : faces) {
        EXPECT_EQ(Utf16ToUtf8(f.elfLogFont.lfFaceName), "Arial");
        styles.insert({f.elfLogFont.lfWeight, f.elfLogFont.lfItalic});
    }
    EXPECT_EQ(styles, (std::set<std::pair<int32_t, int>>{{400, 0}, {400, 1}, {700, 0}, {700, 1}}));

    // Asking by name does not bring back a family that the full list leaves out.
    filter.lfFaceName = u"Nimbus Sans";
    EXPECT_TRUE(EnumFontFamiliesEx(dc, filter).empty());
}

// The enumeration stops at the first 0 and returns the callback's last value. Here the callback
// gives 7, 7 and 0, so it runs three times and the result is 0; any nonzero value means go on.
TEST(FontEnum, CallbackEndsTheEnumeration) {
    TDeviceContext dc;
    TLogFont filter;
    filter.lfCharSet = DEFAULT_CHARSET;
    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesEx(dc, filter, [&](const TEnumLogFont&, uint32_t) { return ++calls == 3 ? 0 : 7; }), 0);
    EXPECT_EQ(calls, 3);
}

// The order of the targets is part of the contract, because the first installed one is used.
// Simplified and traditional names lead to different regional faces, and the English and Chinese
// names of one font must share the same list.
TEST(FontAliases, NotoCjkFirstThenTheGlyfStandIns) {
    const std::vector<std::string> song{"Noto Serif CJK SC", "AR PL UMing CN"};
    const std::vector<std::string> ming{"Noto Serif CJK TC", "AR PL UMing TW"};
    const std::vector<std::string> hei{"Noto Sans CJK SC", "WenQuanYi Zen Hei"};
    const std::vector<std::string> heiTW{"Noto Sans CJK TC", "WenQuanYi Zen Hei"};
    const std::vector<std::string> kai{"AR PL UKai CN"};
    const struct {
        const char16_t* Name;
        const std::vector<std::string>& Targets;
    } cases[] = {
        {u"SimSun", song},
        {u"宋体", song},
        {u"NSimSun", song},
        {u"新宋体", song},
        {u"FangSong", song},
        {u"仿宋", song},
        {u"MingLiU", ming},
        {u"新細明體", ming},
        {u"SimHei", hei},
        {u"黑体", hei},
        {u"Microsoft YaHei", hei},
        {u"微软雅黑", hei},
        {u"DengXian", hei},
        {u"等线", hei},
        {u"Microsoft JhengHei", heiTW},
        {u"微軟正黑體", heiTW},
        {u"KaiTi", kai},
        {u"楷体", kai},
    };
    // The null check ends the test at the first unknown name, before the alias is dereferenced.
    for (const auto& c : cases) {
        const TFontAlias* alias = FindFontAlias(c.Name);
        ASSERT_NE(alias, nullptr) << Utf16ToUtf8(c.Name);
        EXPECT_EQ(alias->Targets, c.Targets) << Utf16ToUtf8(c.Name);
    }
}

// What a family entry tells, for comparing two enumerations.
std::string Described(const TEnumLogFont& e) {
    // One line of text per entry makes a failed comparison readable. The face name comes first,
    // followed by a bar, which the search for Arial Unicode MS below relies on.
    const TLogFont& lf = e.elfLogFont;
    return Utf16ToUtf8(lf.lfFaceName) + " | " + std::to_string(lf.lfWeight) + " " + std::to_string(lf.lfItalic) + " " +
           std::to_string(lf.lfCharSet) + " " + std::to_string(lf.lfPitchAndFamily) + " | " +
           Utf16ToUtf8(e.elfFullName) + " | " + Utf16ToUtf8(e.elfStyle) + " | " + Utf16ToUtf8(e.elfScript);
}

// Keeps the order of the entries, so comparing two results compares their order too.
std::vector<std::string> Described(const std::vector<TEnumLogFont>& entries) {
    std::vector<std::string> out;
    for (const TEnumLogFont& e : entries) out.push_back(Described(e));
    return out;
}

// The families holding a word, asked before the whole list is made (each
// test runs in a process of its own) and after, are the whole list's
// families holding it, in its order: aliases (Arial Unicode MS) included,
// with the face of their target.
TEST(FontEnum, FamiliesHoldingAWordAreThoseOfTheWholeList) {
    // The checks at the end use positions in this list: "unicode" is at 0, the empty word at 6 and
    // the name nobody has is last.
    const char* const words[] = {"unicode", "UNICODE", "Sans", "mono", "宋体", "文泉驿", "", "No Such Family"};
    TDeviceContext dc;
    TLogFont filter;
    filter.lfCharSet = DEFAULT_CHARSET;
    std::vector<std::vector<std::string>> early;
    // These calls have to stay ahead of the full enumeration below; otherwise both rounds would
    // run with the whole list already made.
    for (const char* word : words) early.push_back(Described(EnumFontFamiliesHolding(dc, filter, word)));
    const std::vector<TEnumLogFont> all = EnumFontFamiliesEx(dc, filter);
    for (size_t i = 0; i < std::size(words); ++i) {
        SCOPED_TRACE(words[i]);
        std::vector<std::string> expected;
        for (const TEnumLogFont& e : all) {
            std::string name = Utf16ToUtf8(e.elfLogFont.lfFaceName);
            // Both sides are lowered before the search. The cast keeps the bytes of UTF-8 names
            // from reaching tolower as negative values, which it does not accept.
            std::string lower = name, word = words[i];
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char c) { return char(std::tolower(uint8_t(c))); });
            std::transform(word.begin(), word.end(), word.begin(),
                           [](char c) { return char(std::tolower(uint8_t(c))); });
            if (lower.find(word) != std::string::npos) expected.push_back(Described(e));
        }
        EXPECT_EQ(early[i], expected);
        // The same question after the full enumeration must give the same answer as before it.
        EXPECT_EQ(Described(EnumFontFamiliesHolding(dc, filter, words[i])), expected);
    }
    // Equal lists could both lack the alias, so its presence is checked separately.
    EXPECT_NE(std::find_if(early[0].begin(), early[0].end(),
                           [](const std::string& d) { return d.rfind("Arial Unicode MS |", 0) == 0; }),
              early[0].end());
    // The empty word is found in every name, so it brings back the whole list.
    EXPECT_EQ(early[6].size(), all.size());
    EXPECT_TRUE(early.back().empty());
}

TEST(FontAliases, NamesCompareWithoutAsciiCase) {
    ASSERT_NE(FindFontAlias(u"simsun"), nullptr);
    // Comparing the pointers shows that both spellings find the very same entry, not just one with
    // equal targets.
    EXPECT_EQ(FindFontAlias(u"SIMSUN"), FindFontAlias(u"SimSun"));
    EXPECT_EQ(FindFontAlias(u"SimSun"), FindFontAlias(u"simsun"));
    // For the Chinese and the English name only the first target is compared, so they may be
    // separate entries.
    EXPECT_EQ(FindFontAlias(u"宋体")->Targets.at(0), FindFontAlias(u"SimSun")->Targets.at(0));
    EXPECT_EQ(FindFontAlias(u"arial unicode ms")->Targets,
              (std::vector<std::string>{"WenQuanYi Zen Hei", "Droid Sans Fallback"}));
    EXPECT_EQ(FindFontAlias(u"宋體"), nullptr);  // not the simplified name
    // Apart from ASCII case the match is exact: a trailing blank is enough to miss.
    EXPECT_EQ(FindFontAlias(u"SimSun "), nullptr);
    // An installed family that is no alias gives null, so callers must be ready for that and use
    // the name as it is.
    EXPECT_EQ(FindFontAlias(u"Liberation Sans"), nullptr);
    EXPECT_EQ(FindFontAlias(u""), nullptr);
}

}  // namespace
}  // namespace qel
