/*
 * Reads a manifest in two layouts into one Manifest. The version, notes and date come from the top
 * level; the url and signature come from the target's entry or, without "platforms", from the top
 * level too. Each text passes through text_member, which checks presence and type but not content,
 * and the first fault ends the parse.
 */
#include "lib/update/update_manifest.hpp"

#include "lib/store/json_input.hpp"

namespace kestro::update_manifest {

namespace {

// A member that must be text; `where` names its place for the error.
Result<std::string> text_member(const nlohmann::json& object, const char* key,
                                const std::string& where, bool required) {
    const auto found = object.find(key);
    // A null member counts as absent. An optional one then gives empty text, while a member of
    // another type is an error even when optional.
    if (found == object.end() || found->is_null()) {
        if (required)
            return fail("the update manifest has no \"" + std::string(key) + "\"" + where);
        return std::string();
    }
    if (!found->is_string()) {
        return fail("the update manifest's \"" + std::string(key) + "\"" + where + " is not text");
    }
    return found->get<std::string>();
}

}  // namespace

std::string_view running_target() {
#if defined(__x86_64__)
    // Must equal the key under "platforms" in the manifest. Another processor needs a branch here
    // and a kMachine in self_install.cpp.
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
#error "no update target for this processor"
#endif
}

Result<Manifest> parse(std::string_view text, std::string_view target) {
    auto parsed = json_input::parse(text, 10'000);
    if (!parsed) return fail("the update manifest is not valid JSON: " + parsed.error());
    const auto& json = parsed.value();
    if (!json.is_object()) return fail("the update manifest is not a JSON object");
    Manifest manifest;
    // Keeps the whole document, including members not read here and entries for other targets.
    manifest.raw = json;
    for (auto [field, key, required] : {std::tuple{&manifest.version, "version", true},
                                        std::tuple{&manifest.notes, "notes", false},
                                        std::tuple{&manifest.pub_date, "pub_date", false}}) {
        auto value = text_member(json, key, "", required);
        if (!value) return Error{value.error()};
        *field = std::move(value.value());
    }
    // Points into parsed, which lives until the return; it moves to the target's entry below when
    // there is one.
    const nlohmann::json* entry = &json;
    std::string where;
    const auto missing = [&] {
        return fail("the update manifest has no entry for the target " + std::string(target));
    };
    // Once "platforms" is present, the top-level url is not a fallback: a null there, or a missing
    // target, is an error.
    if (const auto platforms = json.find("platforms"); platforms == json.end()) {
        // With a url but no signature at the top level, the loop below reports the missing
        // signature by name.
        if (!json.contains("url")) return missing();
    } else {
        if (!platforms->is_object()) {
            return fail("the update manifest's \"platforms\" is not an object");
        }
        const auto found = platforms->find(std::string(target));
        if (found == platforms->end()) return missing();
        if (!found->is_object()) {
            return fail("the update manifest's entry for " + std::string(target) +
                        " is not an object");
        }
        entry = &*found;
        where = " for " + std::string(target);
    }
    // Both are required in either layout. where completes the error, as in: has no "url" for
    // linux-x86_64.
    for (auto [field, key] :
         {std::pair{&manifest.url, "url"}, std::pair{&manifest.signature, "signature"}}) {
        auto value = text_member(*entry, key, where, true);
        if (!value) return Error{value.error()};
        *field = std::move(value.value());
    }
    return manifest;
}

}  // namespace kestro::update_manifest
