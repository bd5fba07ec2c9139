#include "lib/desktop/font_families.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>

#include "lib/text/utf8.hpp"

namespace kestro::fonts {

namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetFree {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;

// The installed fonts matching `pattern`, with their family names only.
Result<FontSet> list_families(FcPattern* pattern) {
    // Fonts installed since the last call count too: the page's refresh button relies on it.
    // (fontconfig's own up-to-date call looks again only every 30 seconds.)
    if (!FcConfigUptoDate(nullptr) && !FcInitReinitialize()) {
        return fail("the font configuration could not be loaded");
    }
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!objects) return fail("out of memory while listing fonts");
    FontSet fonts(FcFontList(nullptr, pattern, objects.get()));
    if (!fonts) return fail("the installed fonts could not be listed");
    return fonts;
}

}  // namespace

Result<std::vector<std::string>> installed_families() {
    Pattern all(FcPatternCreate());
    if (!all) return fail("out of memory while listing fonts");
    auto fonts = list_families(all.get());
    if (!fonts) return Error{fonts.error()};
    std::vector<std::string> families;
    std::set<std::string, std::less<>> seen;
    for (int i = 0; i < fonts.value()->nfont; ++i) {
        FcChar8* name = nullptr;
        for (int n = 0;
             FcPatternGetString(fonts.value()->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
             ++n) {
            const std::string_view text(reinterpret_cast<const char*>(name));
            // A name that is not text could not travel in the reply, and no one could type it.
            if (text.empty() || !utf8::is_valid(text) || seen.contains(text)) continue;
            seen.emplace(text);
            families.emplace_back(text);
        }
    }
    return families;
}

Result<bool> has_family(std::string_view family) {
    // An empty or broken name is no font; fontconfig must not see a name cut short at a NUL.
    if (family.empty() || family.find('\0') != std::string_view::npos || !utf8::is_valid(family)) {
        return false;
    }
    Pattern pattern(FcPatternCreate());
    const std::string name(family);
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY,
                                        reinterpret_cast<const FcChar8*>(name.c_str()))) {
        return fail("out of memory while looking for a font");
    }
    auto fonts = list_families(pattern.get());
    if (!fonts) return Error{fonts.error()};
    return fonts.value()->nfont > 0;
}

void register_font_operations(CommandTable& table) {
    table.serve(
        protocol::operation::kFontFamilies, [](const nlohmann::json&, const Responder& reply) {
            auto families = installed_families();
            reply(families ? Reply(nlohmann::json(families.value())) : Error{families.error()});
        });
    table.serve(protocol::operation::kFontHasFamily,
                [](const nlohmann::json& args, const Responder& reply) {
                    auto found = has_family(args.at("family").get_ref<const std::string&>());
                    reply(found ? Reply(found.value()) : Error{found.error()});
                });
}

}  // namespace kestro::fonts
