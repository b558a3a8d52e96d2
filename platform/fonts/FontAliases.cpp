/*
 * Maps Windows font family names to ordered lists of installed families, and finds the entry for a
 * name by a linear scan. The table is built on the first call of FontAliases and kept for the rest
 * of the process, so the pointers FindFontAlias returns into it stay good.
 */
#include "platform/fonts/FontAliases.h"

namespace qel {

namespace {

// Only A to Z move, by 32; a character such as 宋 comes back as it is.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    // Equal lengths are what keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::vector<TFontAlias> MakeAliases() {
    // Noto CJK (CFF outlines) where installed, else the glyf stand-ins.
    const std::vector<std::string> songCN{"Noto Serif CJK SC", "AR PL UMing CN"};
    const std::vector<std::string> mingTW{"Noto Serif CJK TC", "AR PL UMing TW"};
    const std::vector<std::string> heiCN{"Noto Sans CJK SC", "WenQuanYi Zen Hei"};
    const std::vector<std::string> heiTW{"Noto Sans CJK TC", "WenQuanYi Zen Hei"};
    // No Noto face is a Kai; the regular script stays on AR PL UKai.
    const std::vector<std::string> ukaiCN{"AR PL UKai CN"};
    const std::vector<std::string> ukaiTW{"AR PL UKai TW"};
    const std::vector<std::string> sans{"Liberation Sans"};
    const std::vector<std::string> serif{"Liberation Serif"};
    const std::vector<std::string> mono{"Liberation Mono"};
    const std::vector<std::string> dejaVu{"DejaVu Sans"};
    // The names are views of string literals, which live as long as the program; a name built at
    // run time would need storage of its own. Each row holds its own copy of the target list.
    return {
        {u"SimSun", songCN},
        {u"宋体", songCN},
        {u"NSimSun", songCN},
        {u"新宋体", songCN},
        {u"FangSong", songCN},
        {u"仿宋", songCN},
        {u"MingLiU", mingTW},
        {u"細明體", mingTW},
        {u"PMingLiU", mingTW},
        {u"新細明體", mingTW},
        {u"SimHei", heiCN},
        {u"黑体", heiCN},
        {u"Microsoft YaHei", heiCN},
        {u"微软雅黑", heiCN},
        {u"Microsoft JhengHei", heiTW},
        {u"微軟正黑體", heiTW},
        {u"DengXian", heiCN},
        {u"等线", heiCN},
        {u"KaiTi", ukaiCN},
        {u"楷体", ukaiCN},
        {u"KaiTi_GB2312", ukaiCN},
        {u"楷体_GB2312", ukaiCN},
        {u"DFKai-SB", ukaiTW},
        {u"標楷體", ukaiTW},
        {u"Arial", sans},
        {u"Helvetica", sans},
        {u"Times New Roman", serif},
        {u"Courier New", mono},
        {u"Tahoma", dejaVu},
        {u"Verdana", dejaVu},
        {u"Segoe UI", dejaVu},
        {u"MS Sans Serif", dejaVu},
        {u"Arial Unicode MS", {"WenQuanYi Zen Hei", "Droid Sans Fallback"}},
    };
}

}  // namespace

const std::vector<TFontAlias>& FontAliases() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::vector<TFontAlias> aliases = MakeAliases();
    return aliases;
}

const TFontAlias* FindFontAlias(std::u16string_view name) {
    for (const TFontAlias& alias : FontAliases())
        if (SameName(alias.Name, name)) return &alias;
    return nullptr;
}

}  // namespace qel
