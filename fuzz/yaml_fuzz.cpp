// The YAML reader on a graph text, by both of its roads. Where the fast block-style reader accepts a
// text it must read the same document as yaml-cpp; the reader as a whole must accept what yaml-cpp
// accepts; and writing is a fixed point after one round: write(read(write(read(x)))) == write(read(x)).
#include "fuzz_support.h"

#include "Base/utf8.h"
#include "Engine/serializer/yaml_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace kelvo;
using namespace kelvo::engine;

namespace {

// Whether two trees are the same document: kinds, scalar texts and tags, where "?" and "!" (plain and
// quoted without a tag) count as one, since every reader resolves both to the same string.
std::string_view tagOf(YamlNode node) {
    const std::string_view tag = node.tag();
    return tag == "?" || tag == "!" ? std::string_view() : tag;
}

bool sameTree(YamlNode first, YamlNode second) {
    std::vector<std::pair<YamlNode, YamlNode>> pending{{first, second}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a.kind() != b.kind() || a.scalar() != b.scalar() || tagOf(a) != tagOf(b)) {
            return false;
        }
        YamlNode x = a.firstChild();
        YamlNode y = b.firstChild();
        for (; x.isDefined() && y.isDefined(); x = x.nextSibling(), y = y.nextSibling()) {
            pending.emplace_back(x, y);
        }
        if (x.isDefined() || y.isDefined()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The reader makes text valid UTF-8 before either road sees it; compare the roads on that text.
    const std::string valid = validUtf8(text);

    const YamlLoadResult slow = loadYamlWithYamlCpp(valid);
    YamlDocument fast;
    // The fast road reads block style deeper than yaml-cpp goes (as deep as the writer writes).
    bool beyondYamlCpp = false;
    if (loadYamlFast(valid, fast)) {
        beyondYamlCpp = yamlDepth(fast.root()) > kYamlMaxDepth;
        fuzz::check(slow.ok() || beyondYamlCpp,
                    "the fast reader accepts a text that yaml-cpp refuses: " + slow.error);
        fuzz::check(beyondYamlCpp || sameTree(fast.root(), slow.document.root()),
                    "the fast reader and yaml-cpp read different documents");
    }

    const YamlLoadResult loaded = loadYaml(text);
    fuzz::check(loaded.ok() == slow.ok() || beyondYamlCpp,
                "the reader and yaml-cpp disagree on whether the text is YAML");
    if (!loaded.ok()) {
        return 0;
    }
    fuzz::check(!slow.ok() || sameTree(loaded.document.root(), slow.document.root()),
                "the reader and yaml-cpp read different documents");

    const YamlText written = emitYaml(loaded.document);
    fuzz::check(isValidUtf8(written.text()), "written YAML is not valid UTF-8");
    const YamlLoadResult reread = loadYaml(written.text());
    // Beyond yaml-cpp's depth only what the fast road reads comes back (the composition writer checks that).
    fuzz::check(reread.ok() || yamlDepth(loaded.document.root()) > kYamlMaxDepth,
                "written YAML does not read back: " + reread.error);
    if (!reread.ok()) {
        return 0;
    }
    fuzz::check(emitYaml(reread.document).bytes == written.bytes, "written YAML changes on a second round");
    return 0;
}
